#include "platform/DnsSdAnnouncer.h"

#include "platform/OwnedHandles.h"
#include "platform/SystemError.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace kobix::platform {

namespace {

using TClock = std::chrono::steady_clock;

// While Avahi cannot be reached over the system bus (no bus, or one that refuses us), a new try
// comes after a second, then after twice as long each time up to half a minute: a machine without
// a bus pays one failed connect every half minute.
constexpr std::chrono::milliseconds FirstRetry{1000};
constexpr std::chrono::milliseconds LongestRetry{30000};
// Avahi's next proposals, one after another, while each is taken by another service of this
// machine (Avahi says so at once): bounded, so that no daemon can keep the thread renaming.
constexpr int MaxRenames = 50;

std::string Quoted(const std::string& AText) { return "\"" + AText + "\""; }

struct TPollFree {
  void operator()(AvahiSimplePoll* APoll) const { avahi_simple_poll_free(APoll); }
};

struct TStringListFree {
  void operator()(AvahiStringList* AList) const { avahi_string_list_free(AList); }
};
using TOwnedStringList = std::unique_ptr<AvahiStringList, TStringListFree>;

// The TXT entries as Avahi's list, in their order (Avahi puts each added entry in front).
TOwnedStringList TxtList(const std::vector<std::string>& AEntries) {
  AvahiStringList* list = nullptr;
  for (const std::string& entry : AEntries) list = avahi_string_list_add(list, entry.c_str());
  return TOwnedStringList(avahi_string_list_reverse(list));
}

// Avahi tells its host name as a DNS label in text, with "\DDD" escapes for every byte that is not
// printable ASCII (a Korean name among them); the service's name is made from the name itself.
std::string UnescapedLabel(const char* AText) {
  char label[AVAHI_LABEL_MAX] = {};
  const char* cursor = AText;
  if (!avahi_unescape_label(&cursor, label, sizeof label)) return AText;
  return label;
}

}  // namespace

// Avahi's client runs on a main loop of its own here, Avahi's simple poll, iterated by this
// thread rather than by Avahi's threaded poll: between two iterations nothing of Avahi is in use,
// so the thread takes the owner's requests and hands on its reports there without holding any
// lock. With the threaded poll every callback, and so every report, runs under Avahi's lock, which
// the owner would take for each request: an owner holding a lock that a report's listener waits
// for (the daemon holds its printer while it starts the server) would then wait for ever. The
// owner wakes the loop through an eventfd that the loop watches instead.
class TDnsSdAnnouncer::TWorker {
 public:
  TWorker(TNameOf ANameOf, TReport AReport)
      : FNameOf(std::move(ANameOf)),
        FReport(std::move(AReport)),
        FWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        FPoll(avahi_simple_poll_new()) {
    if (!FWake.Valid()) ThrowSystemError("eventfd");
    if (!FPoll) ThrowSystemError("avahi_simple_poll_new");
    const AvahiPoll* api = avahi_simple_poll_get(FPoll.get());
    FWakeWatch = api->watch_new(api, FWake.Get(), AVAHI_WATCH_IN, Woken, this);
    if (!FWakeWatch) ThrowSystemError("avahi watch", ENOMEM);
    FThread = std::thread([this] { Run(); });
  }

  ~TWorker() {
    {
      const std::lock_guard lock(FLock);
      FStop = true;
    }
    Wake();
    FThread.join();
    // The thread has ended, its connection closed: what is left is this thread's now.
    const AvahiPoll* api = avahi_simple_poll_get(FPoll.get());
    api->watch_free(FWakeWatch);
  }

  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  void Want(std::optional<TDnsSdService> AService) {
    {
      const std::lock_guard lock(FLock);
      FWanted = std::move(AService);
    }
    Wake();
  }

 private:
  void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(FWake.Get(), &one, sizeof one);  // a full counter wakes too
  }

  static void Woken(AvahiWatch*, int AHandle, AvahiWatchEvent, void*) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = read(AHandle, &count, sizeof count);
  }

  // The loop: take the request, bring Avahi in line with it, hand on the reports, then wait for
  // Avahi, the owner or the next try at connecting. A request made while the loop works leaves the
  // eventfd readable, so the next wait returns at once. Its end closes the connection here too:
  // Avahi's client and the D-Bus connection under it are used on this thread alone.
  void Run() {
    Loop();
    Disconnect();  // frees the entry group too: the service is taken back
  }

  void Loop() {
    for (;;) {
      std::optional<TDnsSdService> wanted;
      {
        const std::lock_guard lock(FLock);
        if (FStop) return;
        wanted = FWanted;
      }
      Step(wanted);
      Deliver();
      int wait = -1;
      if (!FClient) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FNextConnect - TClock::now());
        wait = static_cast<int>(std::clamp(left.count() + 1, std::chrono::milliseconds::rep{0}, LongestRetry.count()));
      }
      if (avahi_simple_poll_iterate(FPoll.get(), wait) != 0) {
        // Only a failing poll() itself gets here (no memory): nothing more can be announced.
        Report("the announcement has stopped: the wait for Avahi failed; the server keeps serving.");
        Deliver();
        return;
      }
    }
  }

  void Step(const std::optional<TDnsSdService>& AWanted) {
    if (FClientFailed) {
      // The daemon or the bus went away: this client is spent. A new one waits for the daemon by
      // itself (AVAHI_CLIENT_NO_FAIL) while the bus is there, and is tried again while it is not.
      if (AWanted)
        TellAway("the Avahi daemon has gone; the server keeps serving and is announced again when Avahi is back.");
      Disconnect();
      Connect();
    }
    if (!FClient && TClock::now() >= FNextConnect) Connect();
    if (!AWanted) {
      Unpublish();
      FToldAway = false;
      FRefused.reset();
      return;
    }
    if (!FClient) {
      TellAway("Avahi cannot be reached (" + FConnectError +
               "); the server is not announced on the network until it can be.");
      return;
    }
    if (FClientState == AVAHI_CLIENT_S_RUNNING) {
      Publish(*AWanted);
      return;
    }
    // Waiting for a daemon, or for the daemon to establish its host name (a new one, or another
    // after a collision): the service is announced again once it runs.
    Unpublish();
    FRefused.reset();
    if (FClientState == AVAHI_CLIENT_CONNECTING)
      TellAway(FMetAvahi
                   ? "the Avahi daemon has gone; the server keeps serving and is announced again when Avahi is back."
                   : "no Avahi daemon is running; the server is announced on the network once one starts.");
  }

  void Connect() {
    int error = AVAHI_OK;
    FClientFailed = false;
    FClientState = AVAHI_CLIENT_CONNECTING;
    FClient = avahi_client_new(avahi_simple_poll_get(FPoll.get()), AVAHI_CLIENT_NO_FAIL, ClientChanged, this, &error);
    FClientFailed = false;  // a failure inside avahi_client_new is its result
    if (FClient) {
      FRetry = FirstRetry;
      return;
    }
    // Waiting for the daemon is the new client's work: a failure here is the bus's. Avahi names
    // a bus that is not there "Daemon not running".
    FConnectError = error == AVAHI_ERR_NO_DAEMON ? std::string("no D-Bus system bus is running")
                                                 : std::string("D-Bus system bus: ") + avahi_strerror(error);
    FNextConnect = TClock::now() + FRetry;
    FRetry = std::min(FRetry * 2, LongestRetry);
  }

  void Disconnect() {
    if (FClient) avahi_client_free(FClient);  // frees its entry group too
    FClient = nullptr;
    FGroup = nullptr;
    FPublished.reset();
    FBaseName.clear();
    FClientFailed = false;
    FRefused.reset();  // the next daemon may take it
  }

  void Publish(const TDnsSdService& AService) {
    const char* hostName = avahi_client_get_host_name(FClient);
    if (!hostName) {
      // A connection that has just closed: its failure comes with the next turn of the loop.
      if (avahi_client_errno(FClient) != AVAHI_ERR_BAD_STATE) Refuse(AService, avahi_client_errno(FClient));
      return;
    }
    if (const std::string base = FNameOf(UnescapedLabel(hostName)); base != FBaseName) {
      // A new host name: the service is announced anew under the name made from it.
      Unpublish();
      FBaseName = base;
      FName = base;
    }
    if (FGroupCollision) {
      // Another machine announces a service of this name: the next name Avahi proposes.
      Unpublish();
      Rename();
    }
    if (FGroupFailed) {
      Refuse(AService, FGroupError);
      return;
    }
    if (FRefused && FRefused->first == AService && FRefused->second == FName) return;  // not asked again
    if (FGroup && FPublished) {
      if (*FPublished == AService) return;
      if (FPublished->Type == AService.Type && FPublished->Port == AService.Port && UpdateTxt(AService)) {
        FPublished = AService;
        return;
      }
    }
    Register(AService);
  }

  void Register(const TDnsSdService& AService) {
    Unpublish();
    FGroup = avahi_entry_group_new(FClient, GroupChanged, this);
    if (!FGroup) {
      Refuse(AService, avahi_client_errno(FClient));
      return;
    }
    const TOwnedStringList txt = TxtList(AService.Txt);
    int result = AVAHI_OK;
    for (int renames = 0;; ++renames) {
      result = avahi_entry_group_add_service_strlst(FGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                    FName.c_str(), AService.Type.c_str(), nullptr, nullptr,
                                                    AService.Port, txt.get());
      if (result != AVAHI_ERR_COLLISION || renames == MaxRenames) break;
      avahi_entry_group_reset(FGroup);
      Rename();
    }
    if (result == AVAHI_OK) result = avahi_entry_group_commit(FGroup);
    if (result != AVAHI_OK) {
      Refuse(AService, result);
      return;
    }
    FPublished = AService;
  }

  bool UpdateTxt(const TDnsSdService& AService) {
    const TOwnedStringList txt = TxtList(AService.Txt);
    return avahi_entry_group_update_service_txt_strlst(FGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                       AvahiPublishFlags(0), FName.c_str(), AService.Type.c_str(),
                                                       nullptr, txt.get()) == AVAHI_OK;
  }

  void Unpublish() {
    if (FGroup) avahi_entry_group_free(FGroup);
    FGroup = nullptr;
    FPublished.reset();
    FGroupCollision = false;
    FGroupFailed = false;
  }

  void Rename() {
    char* next = avahi_alternative_service_name(FName.c_str());
    if (!next) return;
    Report("the name " + Quoted(FName) + " is taken on the network; trying " + Quoted(next) + ".");
    FName = next;
    avahi_free(next);
  }

  // Avahi refused the service (a name, type or TXT record it does not take, publishing switched
  // off, no memory): said once, and not asked again until the service, its name or the
  // connection changes.
  void Refuse(const TDnsSdService& AService, int AError) {
    Unpublish();
    Report("Avahi refused to announce " + Quoted(FName) + " (" + avahi_strerror(AError) +
           "); the server keeps serving without the announcement.");
    FRefused = {AService, FName};
    FToldAway = false;  // the latest news: a daemon that goes now is news again
  }

  // Why the server is not announced, said once until it is announced again or withdrawn.
  void TellAway(const std::string& AText) {
    if (FToldAway) return;
    FToldAway = true;
    Report(AText);
  }

  void Report(const std::string& AText) { FReports.push_back("DNS-SD: " + AText); }

  void Deliver() {
    std::vector<std::string> reports;
    reports.swap(FReports);
    for (const std::string& report : reports) FReport(report);
  }

  static void ClientChanged(AvahiClient*, AvahiClientState AState, void* AWorker) {
    auto& self = *static_cast<TWorker*>(AWorker);
    self.FClientState = AState;
    if (AState == AVAHI_CLIENT_S_RUNNING) self.FMetAvahi = true;
    if (AState == AVAHI_CLIENT_FAILURE) self.FClientFailed = true;
  }

  static void GroupChanged(AvahiEntryGroup* AGroup, AvahiEntryGroupState AState, void* AWorker) {
    auto& self = *static_cast<TWorker*>(AWorker);
    if (AGroup != self.FGroup) return;  // still being made, or a former one
    switch (AState) {
      case AVAHI_ENTRY_GROUP_ESTABLISHED:
        self.FToldAway = false;
        if (self.FPublished)
          self.Report("the server is announced on the network as " + Quoted(self.FName) + " (" + self.FPublished->Type +
                      ", port " + std::to_string(self.FPublished->Port) + ").");
        break;
      case AVAHI_ENTRY_GROUP_COLLISION: self.FGroupCollision = true; break;
      case AVAHI_ENTRY_GROUP_FAILURE:
        self.FGroupFailed = true;
        self.FGroupError = avahi_client_errno(avahi_entry_group_get_client(AGroup));
        break;
      default: break;
    }
  }

  const TNameOf FNameOf;
  const TReport FReport;

  // Between the owner and the thread.
  std::mutex FLock;  // guards FWanted and FStop
  std::optional<TDnsSdService> FWanted;
  bool FStop = false;
  TOwnedDescriptor FWake;  // an eventfd: the owner adds to it, the loop's watch empties it

  // The thread's own, from its start to its end (the owner's before and after).
  std::unique_ptr<AvahiSimplePoll, TPollFree> FPoll;
  AvahiWatch* FWakeWatch = nullptr;
  AvahiClient* FClient = nullptr;
  AvahiClientState FClientState = AVAHI_CLIENT_CONNECTING;
  bool FClientFailed = false;
  bool FMetAvahi = false;  // a client of this announcer has seen the daemon run
  std::string FConnectError;
  TClock::time_point FNextConnect{};
  std::chrono::milliseconds FRetry = FirstRetry;
  AvahiEntryGroup* FGroup = nullptr;
  std::optional<TDnsSdService> FPublished;  // what FGroup holds, under FName
  bool FGroupCollision = false;
  bool FGroupFailed = false;
  int FGroupError = AVAHI_OK;
  std::optional<std::pair<TDnsSdService, std::string>> FRefused;
  std::string FBaseName;  // the name made from the host name
  std::string FName;      // the name in use: FBaseName, or Avahi's proposal after a collision
  bool FToldAway = false;
  std::vector<std::string> FReports;

  std::thread FThread;  // last: started when everything it uses exists
};

TDnsSdAnnouncer::TDnsSdAnnouncer(TNameOf ANameOf, TReport AReport)
    : FWorker(std::make_unique<TWorker>(std::move(ANameOf), std::move(AReport))) {}

TDnsSdAnnouncer::~TDnsSdAnnouncer() = default;

void TDnsSdAnnouncer::Announce(const TDnsSdService& AService) { FWorker->Want(AService); }

void TDnsSdAnnouncer::Withdraw() { FWorker->Want(std::nullopt); }

}  // namespace kobix::platform
