// The host and the announcement on the network: with Announce off nothing connects to the system
// bus, whatever the server does; with it on, the running server is announced, here on a bus that
// hangs up on everyone: it keeps serving, and one line of the log says why it is not announced,
// however often the bus is tried again.

#include "host/ServerHost.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/Eventually.h"
#include "common/FtpTestClient.h"
#include "common/ScopedVariable.h"
#include "common/TempTree.h"

namespace kobix::host {
namespace {

using test::Eventually;

// A Unix socket that takes every connection and closes it at once, counting them: a system bus
// that is there but lets no one in.
class THangUpBus {
 public:
  explicit THangUpBus(const std::string& APath) : FPath(APath) {
    FListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, APath.c_str(), sizeof address.sun_path - 1);
    if (FListener < 0 || bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(FListener, 8) != 0 || pipe(FStop) != 0)
      throw std::runtime_error("the test's bus socket");
    FThread = std::thread([this] { Serve(); });
  }
  ~THangUpBus() {
    close(FStop[1]);
    FThread.join();
    close(FStop[0]);
    close(FListener);
  }
  THangUpBus(const THangUpBus&) = delete;
  THangUpBus& operator=(const THangUpBus&) = delete;

  std::string Address() const { return "unix:path=" + FPath; }
  int Accepted() const { return FAccepted; }

 private:
  void Serve() {
    for (;;) {
      pollfd waits[] = {{FListener, POLLIN, 0}, {FStop[0], POLLIN, 0}};
      if (poll(waits, 2, -1) < 0 || waits[1].revents != 0) return;
      const int connection = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      close(connection);
      ++FAccepted;
    }
  }

  std::string FPath;
  int FListener = -1;
  int FStop[2] = {-1, -1};
  std::atomic<int> FAccepted = 0;
  std::thread FThread;
};

class ServerHostAnnounceTest : public ::testing::Test {
 protected:
  ServerHostAnnounceTest() {
    FTree.MakeFolder("a");
    FPreference.FPort = 0;
    FPreference.FUsername = "u";
    FPreference.FPassword = "p";
    FPreference.FDirList = {{"A", FTree.Path("a")}};
    FHost.OnLogEntry = [this](const log::TLogItemRef& AItem) {
      if (AItem->GetLog().rfind("DNS-SD", 0) != 0) return;
      std::lock_guard lock(FLock);
      FLogged.push_back(AItem->GetLog());
    };
    FHost.OnStatus = [this](const std::string& AText) {
      std::lock_guard lock(FLock);
      FTold.push_back(AText);
    };
  }

  std::vector<std::string> Logged() {
    std::lock_guard lock(FLock);
    return FLogged;
  }
  std::vector<std::string> Told() {
    std::lock_guard lock(FLock);
    return FTold;
  }
  void Serves() {
    const auto client = test::TFtpTestClient::LoggedIn(FHost.BoundPort(), "u", "p");
    EXPECT_EQ(client->Command("CWD /A").Code, 250);
  }

  test::TTempTree FTree;
  THangUpBus FBus{FTree.Path("bus")};
  test::TScopedVariable FBusAddress{"DBUS_SYSTEM_BUS_ADDRESS", FBus.Address()};
  settings::TPreference FPreference;
  std::mutex FLock;  // guards the two lists, filled on the announcer's thread
  std::vector<std::string> FLogged, FTold;
  TServerHost FHost;  // last: its announcer and its sessions end before what they use
};

TEST_F(ServerHostAnnounceTest, OffConnectsToNothingAndOnTellsOnceWhyItIsNotAnnounced) {
  ASSERT_TRUE(FHost.Start(FPreference));
  Serves();
  FHost.ApplySettings(FPreference);
  FHost.Stop();
  ASSERT_TRUE(FHost.Start(FPreference));
  FHost.Stop();
  EXPECT_EQ(FBus.Accepted(), 0);
  EXPECT_TRUE(Logged().empty());

  FPreference.FAnnounce = true;
  ASSERT_TRUE(FHost.Start(FPreference));
  ASSERT_TRUE(Eventually([&] { return !Logged().empty(); }));
  EXPECT_GE(FBus.Accepted(), 1);
  Serves();
  const std::string line = Logged().front();
  EXPECT_EQ(line.rfind("DNS-SD: Avahi cannot be reached (D-Bus system bus: ", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with("); the server is not announced on the network until it can be.")) << line;
  // The bus is tried again a second later, without another line.
  ASSERT_TRUE(Eventually([&] { return FBus.Accepted() >= 2; }));
  FHost.ApplySettings(FPreference);
  Serves();
  EXPECT_EQ(Logged(), std::vector<std::string>{line});
  EXPECT_EQ(Told(), Logged());

  // Switched off while running: the announcer goes, and the server stays.
  FPreference.FAnnounce = false;
  FHost.ApplySettings(FPreference);
  Serves();
  FHost.Stop();
  EXPECT_EQ(Logged(), std::vector<std::string>{line});
}

}  // namespace
}  // namespace kobix::host
