#include "ftp/server/CustomTCPServer.h"

#include "ftp/server/Errors.h"

#include <algorithm>
#include <cerrno>

namespace kobix::ftp {

namespace {

// The in-use case keeps its well-known text; any other cause is named as the host names it.
std::string BindErrorText(const std::system_error& AError) {
  if (AError.code().value() == EADDRINUSE) return "Could not bind socket. Address and port are already in use.";
  return "Could not bind socket. " + platform::SystemErrorText(AError.code().value()) + ".";
}

// The host is out of descriptors or memory for a new connection.
bool OutOfResources(const std::exception& AError) {
  const auto* error = dynamic_cast<const std::system_error*>(&AError);
  if (!error) return false;
  const int code = error->code().value();
  return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

// The pause of the listener after such a failure.
constexpr int AcceptBackOffMs = 100;

}  // namespace

TIdContext::TIdContext(TIdCustomTCPServer& AServer, platform::TSocket ASocket)
    : FServer(AServer),
      FStopWaker(AServer.SessionStopWaker()),
      FConnection(std::make_unique<TIdTCPConnection>(std::move(ASocket), FStopWaker.get())) {}

TIdContext::~TIdContext() = default;

bool TIdContext::SleepUnlessStopped(int AMilliseconds) const {
  return platform::WaitReadable(FStopWaker->Handle(), nullptr, AMilliseconds) == platform::TWaitResult::Timeout;
}

TIdCustomTCPServer::TIdCustomTCPServer() = default;

TIdCustomTCPServer::~TIdCustomTCPServer() { SetActive(false); }

void TIdCustomTCPServer::SetActive(bool AValue) {
  if (AValue == FActive) return;
  if (AValue)
    Start();
  else
    Stop();
}

std::shared_ptr<const platform::TWaker> TIdCustomTCPServer::SessionStopWaker() {
  std::lock_guard lock(FSessionWakerLock);
  if (!FSessionWaker) FSessionWaker = std::make_shared<platform::TWaker>();
  return FSessionWaker;
}

void TIdCustomTCPServer::Start() {
  if (!FStartedOnce) {
    Startup();
    FStartedOnce = true;
  }
  if (FBindings.empty()) {
    FBindings.push_back({"", DefaultPort, platform::TIPVersion::IPv4});
    if (platform::IPv6Supported()) FBindings.push_back({"", DefaultPort, platform::TIPVersion::IPv6});
  }
  // On this host the address-reuse option only lets a new listener bind while connections of an
  // earlier one linger in TIME_WAIT; a port another live listener holds is still refused. Without it
  // a stop and start would fail with "in use" for a minute after any client, so the host-dependent
  // default takes it.
  const bool reuseAddress = ReuseSocket != rsFalse;
  try {
    // A binding after the first that asks for any port takes the port the first one got, so that
    // an IPv4 and an IPv6 listener share one port number.
    for (const auto& binding : FBindings) {
      const uint16_t port =
          binding.Port == 0 && !FListeners.empty() ? FListeners.front().LocalAddress().Port : binding.Port;
      FListeners.push_back(platform::TSocket::Listen(binding.IP, port, ListenQueue, reuseAddress, binding.IPVersion));
    }
  } catch (const std::system_error& e) {
    FListeners.clear();
    throw EListenError(platform::ListenFailureOf(e), BindErrorText(e));
  }
  FBoundPort = FListeners.front().LocalAddress().Port;
  FListenerWaker = std::make_unique<platform::TWaker>();
  {
    std::lock_guard lock(FSessionWakerLock);
    FSessionWaker = std::make_shared<platform::TWaker>();
  }
  {
    std::lock_guard lock(FThreadsLock);
    FThreadsStopping = false;
    try {
      StartSessionThread(nullptr);
    } catch (const std::system_error&) {
      // No idle thread for now: the first session starts one of its own.
    }
  }
  for (auto& listener : FListeners) FListenerThreads.emplace_back(&TIdCustomTCPServer::ListenerRun, this, &listener);
  FActive = true;
}

void TIdCustomTCPServer::Stop() {
  FActive = false;
  FListenerWaker->Wake();
  for (auto& thread : FListenerThreads) thread.join();
  FListenerThreads.clear();
  FListeners.clear();
  FListenerWaker.reset();
  {
    // No session is handed over any more: the idle thread ends, and so does each session thread
    // once its session has.
    std::lock_guard lock(FThreadsLock);
    FThreadsStopping = true;
    FIdleWake.notify_all();
  }
  {
    // A waker fires for good: the sessions of the next activation get a fresh one.
    std::lock_guard lock(FSessionWakerLock);
    if (FSessionWaker) FSessionWaker->Wake();
    FSessionWaker.reset();
  }
  {
    std::lock_guard lock(FContextsLock);
    // Reached from the destructor, this calls this class's own version, which only disconnects: the
    // FTP engine stops in its own destructor first, while its overrides still run.
    // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall)
    for (TIdContext* context : FContexts) DoTerminateContext(*context);
  }
  for (;;) {
    std::list<TSessionThread> threads;
    {
      std::lock_guard lock(FThreadsLock);
      threads.swap(FThreads);
    }
    if (threads.empty()) break;
    for (auto& thread : threads) thread.Thread.join();
  }
}

void TIdCustomTCPServer::WithContexts(const std::function<void(const std::vector<TIdContext*>&)>& AVisit) {
  std::lock_guard lock(FContextsLock);
  AVisit(FContexts);
}

void TIdCustomTCPServer::ListenerRun(platform::TSocket* AListener) {
  for (;;) {
    bool backOff = false;
    try {
      if (platform::WaitReadable(AListener->Handle(), FListenerWaker.get(), -1) == platform::TWaitResult::Woken) return;
      AcceptOne(*AListener);
    } catch (const std::exception& e) {
      backOff = OutOfResources(e);
      if (OnListenException) {
        try {
          OnListenException(e);
        } catch (...) {
        }
      }
    }
    // Without descriptors or memory the waiting connection stays in the queue and the listener
    // would find it ready again at once: it pauses instead of spinning, until sessions end.
    if (backOff &&
        platform::WaitReadable(FListenerWaker->Handle(), nullptr, AcceptBackOffMs) != platform::TWaitResult::Timeout)
      return;
  }
}

void TIdCustomTCPServer::AcceptOne(const platform::TSocket& AListener) {
  platform::TSocket socket = AListener.Accept();
  std::unique_ptr<TIdContext> context;
  enum { Served, OverLimit, OverAddressLimit, AddressBarred } outcome = Served;
  const platform::TSocketAddress peer = socket.PeerAddress();
  if (AddressRefused(peer)) {
    outcome = AddressBarred;
  } else {
    std::lock_guard lock(FContextsLock);
    const int limit = MaxConnections.load();
    const int perAddress = MaxConnectionsPerAddress.load();
    if (limit > 0 && FContexts.size() >= static_cast<size_t>(limit)) {
      outcome = OverLimit;
    } else if (perAddress > 0 && std::count_if(FContexts.begin(), FContexts.end(), [&](TIdContext* AOther) {
                                   return AOther->Connection().PeerAddress().IP == peer.IP;
                                 }) >= perAddress) {
      outcome = OverAddressLimit;
    } else {
      context = CreateContext(std::move(socket));
      ContextCreated(*context);
      FContexts.push_back(context.get());
    }
  }
  if (!context) {
    // The socket was moved only on the path that made a context.
    TIdTCPConnection refused(std::move(socket), nullptr);  // NOLINT(bugprone-use-after-move)
    try {
      if (outcome == AddressBarred)
        DoAddressRefused(refused);
      else if (outcome == OverAddressLimit)
        DoMaxPerAddressExceeded(refused);
      else
        DoMaxConnectionsExceeded(refused);
    } catch (const EIdException&) {
    }
    refused.Disconnect();
    return;
  }
  bool handedOver = false;
  {
    std::lock_guard lock(FThreadsLock);
    if (FIdleThread) {
      FIdleThread->Context = std::move(context);
      FIdleThread = nullptr;
      handedOver = true;
    } else {
      StartSessionThread(std::move(context));
    }
  }
  // Woken after the lock is free, the idle thread does not wait for it again. It cannot end before
  // it has taken the session, and only it waits here.
  if (handedOver) FIdleWake.notify_one();
  // Ended sessions are joined only once the new one runs, so a thread still on its way out never
  // delays a client that is waiting for its greeting.
  JoinFinishedThreads();
}

void TIdCustomTCPServer::StartSessionThread(std::unique_ptr<TIdContext> AContext) {
  // The record holds the session until its thread takes it; when no thread can be made, the
  // session leaves the list before the record, and the session with it, goes.
  auto& record = FThreads.emplace_back();
  record.Context = std::move(AContext);
  try {
    record.Thread = std::thread(&TIdCustomTCPServer::SessionThreadRun, this, &record);
  } catch (...) {
    if (record.Context) {
      std::lock_guard contexts(FContextsLock);
      std::erase(FContexts, record.Context.get());
    }
    FThreads.pop_back();
    throw;
  }
}

// A session thread serves its session and then waits as the idle thread for the next one, unless
// another thread already does, or the engine stops: then it ends.
void TIdCustomTCPServer::SessionThreadRun(TSessionThread* AThread) {
  std::unique_lock lock(FThreadsLock);
  for (;;) {
    if (AThread->Context) {
      std::unique_ptr<TIdContext> context = std::move(AThread->Context);
      lock.unlock();
      SessionRun(std::move(context));
      lock.lock();
    }
    if (FThreadsStopping || FIdleThread) break;
    FIdleThread = AThread;
    FIdleWake.wait(lock, [&] { return AThread->Context || FThreadsStopping; });
    if (FIdleThread == AThread) FIdleThread = nullptr;
    if (!AThread->Context) break;
  }
  AThread->Finished = true;
}

void TIdCustomTCPServer::JoinFinishedThreads() {
  std::list<TSessionThread> finished;
  {
    std::lock_guard lock(FThreadsLock);
    for (auto it = FThreads.begin(); it != FThreads.end();) {
      auto next = std::next(it);
      if (it->Finished.load()) finished.splice(finished.end(), FThreads, it);
      it = next;
    }
  }
  for (auto& thread : finished) thread.Thread.join();
}

void TIdCustomTCPServer::SessionRun(std::unique_ptr<TIdContext> AContext) {
  TIdContext& context = *AContext;
  std::exception_ptr error;
  try {
    if (Intercept) context.Connection().AttachIntercept(Intercept->Accept(context.Connection()));
    DoConnect(context);
    while (context.Connection().Connected() && DoExecute(context)) {
    }
  } catch (const EIdSilentException&) {
    // The peer closed in the middle of a line: the session simply ends.
  } catch (...) {
    error = std::current_exception();
  }
  try {
    DoDisconnect(context);
  } catch (...) {
  }
  context.Connection().CloseTls();
  context.Connection().Disconnect();
  context.Connection().DetachIntercept();
  {
    std::lock_guard lock(FContextsLock);
    std::erase(FContexts, &context);
  }
  if (error && OnException) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      try {
        OnException(context, e);
      } catch (...) {
      }
    } catch (...) {
    }
  }
  AContext.reset();
}

std::unique_ptr<TIdContext> TIdCustomTCPServer::CreateContext(platform::TSocket ASocket) {
  return std::make_unique<TIdContext>(*this, std::move(ASocket));
}

void TIdCustomTCPServer::DoConnect(TIdContext& AContext) {
  AContext.FConnectRaised = true;
  if (OnConnect) OnConnect(AContext);
}

void TIdCustomTCPServer::DoDisconnect(TIdContext& AContext) {
  if (OnDisconnect && AContext.FConnectRaised) OnDisconnect(AContext);
}

void TIdCustomTCPServer::DoTerminateContext(TIdContext& AContext) { AContext.Connection().Disconnect(); }

void TIdCustomTCPServer::DoMaxConnectionsExceeded(TIdTCPConnection&) {}

}  // namespace kobix::ftp
