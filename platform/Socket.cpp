/*
 * Wraps POSIX TCP sockets: TSocket owns one descriptor and makes listeners, accepted connections
 * and outgoing connections, while free functions wait on descriptors with poll. A TWaker is an
 * eventfd that every wait can watch beside its sockets, so another thread can end a blocking wait
 * or connect by calling Wake. Failing system calls become std::system_error, except in the
 * setsockopt-based setters, which report nothing. ListenFailureOf sorts such an error into the
 * kinds a caller reports.
 */
#include "platform/Socket.h"
#include "platform/SystemError.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace kobix::platform {

namespace {

int FamilyOf(TIPVersion AVersion) { return AVersion == TIPVersion::IPv6 ? AF_INET6 : AF_INET; }

// Fills a socket address; an empty IP means every local address.
socklen_t MakeAddress(const std::string& AIP, uint16_t APort, TIPVersion AVersion, sockaddr_storage& AStorage) {
  std::memset(&AStorage, 0, sizeof AStorage);
  if (AVersion == TIPVersion::IPv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&AStorage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(APort);
    // The address is preset to the wildcard, so an empty AIP binds every local address; a
    // non-empty one that inet_pton rejects throws EINVAL.
    a->sin6_addr = in6addr_any;
    if (!AIP.empty() && inet_pton(AF_INET6, AIP.c_str(), &a->sin6_addr) != 1)
      throw std::system_error(EINVAL, std::generic_category(), "invalid IPv6 address " + AIP);
    // The returned length tells bind and connect which of the two structures the storage holds.
    return sizeof(sockaddr_in6);
  }
  auto* a = reinterpret_cast<sockaddr_in*>(&AStorage);
  a->sin_family = AF_INET;
  a->sin_port = htons(APort);
  a->sin_addr.s_addr = htonl(INADDR_ANY);
  if (!AIP.empty() && inet_pton(AF_INET, AIP.c_str(), &a->sin_addr) != 1)
    throw std::system_error(EINVAL, std::generic_category(), "invalid IPv4 address " + AIP);
  return sizeof(sockaddr_in);
}

TSocketAddress ReadAddress(const sockaddr_storage& AStorage) {
  TSocketAddress result;
  // The buffer is zeroed so an unknown family gives an empty IP and port 0. For IPv4, Version
  // stays at TSocketAddress's default.
  char text[INET6_ADDRSTRLEN] = {};
  if (AStorage.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&AStorage);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    result.Port = ntohs(a->sin6_port);
    result.Version = TIPVersion::IPv6;
  } else if (AStorage.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&AStorage);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    result.Port = ntohs(a->sin_port);
  }
  result.IP = text;
  return result;
}

// A signal restarts the poll with the full timeout, and -1 waits without end. When the socket and
// the waker are ready together, Woken wins, so a cancel is never hidden behind data. Ready also
// covers POLLERR and POLLHUP, which poll reports unasked, so the caller's next read or write meets
// the error.
TWaitResult WaitFor(int AHandle, short AEvents, const TWaker* AWaker, int ATimeoutMs) {
  // The second entry reaches poll only when AWaker is set, so its -1 handle is never polled.
  pollfd fds[2] = {{AHandle, AEvents, 0}, {AWaker ? AWaker->Handle() : -1, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, AWaker ? 2 : 1, ATimeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowSystemError("poll");
    if (n == 0) return TWaitResult::Timeout;
    if (AWaker && fds[1].revents) return TWaitResult::Woken;
    return TWaitResult::Ready;
  }
}

}  // namespace

// The eventfd is non-blocking so Wake never stalls on a full counter, and close-on-exec keeps it
// out of started programs.
TWaker::TWaker() : FHandle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FHandle < 0) ThrowSystemError("eventfd");
}

TWaker::~TWaker() { close(FHandle); }

// Adds 1 to the counter. Nothing here reads it back, so once woken the handle stays readable and
// every later wait on this waker returns Woken at once.
void TWaker::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] auto written = write(FHandle, &one, sizeof one);
}

bool TWaker::Woken() const {
  pollfd fd{FHandle, POLLIN, 0};
  return poll(&fd, 1, 0) > 0;
}

TWaitResult WaitReadable(int AHandle, const TWaker* AWaker, int ATimeoutMs) {
  return WaitFor(AHandle, POLLIN, AWaker, ATimeoutMs);
}

TWaitResult WaitWritable(int AHandle, const TWaker* AWaker, int ATimeoutMs) {
  return WaitFor(AHandle, POLLOUT, AWaker, ATimeoutMs);
}

namespace {

// HangUp asks for POLLRDHUP, which is raised when the peer shuts its sending side.
short PollEvents(TWatchFor AFor) {
  switch (AFor) {
    case TWatchFor::Input: return POLLIN;
    case TWatchFor::Output: return POLLOUT;
    case TWatchFor::HangUp: break;
  }
  return POLLRDHUP;
}

}  // namespace

// Each Ready flag is cleared first and set only on a Ready result, from any revents, so errors and
// hang-ups count as ready too. On Timeout or Woken every flag stays false. The waker sits in the
// slot just after the watches.
TWaitResult WaitAny(TWatch* AWatches, size_t ACount, const TWaker* AWaker, int ATimeoutMs) {
  constexpr size_t MaxWatches = 4;
  // fds has room for MaxWatches plus the waker, so a larger ACount is refused before anything is
  // written.
  if (ACount > MaxWatches) throw std::system_error(EINVAL, std::generic_category(), "poll");
  pollfd fds[MaxWatches + 1];
  for (size_t i = 0; i < ACount; ++i) {
    AWatches[i].Ready = false;
    fds[i] = {AWatches[i].Handle, PollEvents(AWatches[i].For), 0};
  }
  const nfds_t count = static_cast<nfds_t>(ACount) + (AWaker ? 1 : 0);
  if (AWaker) fds[ACount] = {AWaker->Handle(), POLLIN, 0};
  for (;;) {
    const int n = poll(fds, count, ATimeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowSystemError("poll");
    if (n == 0) return TWaitResult::Timeout;
    if (AWaker && fds[ACount].revents) return TWaitResult::Woken;
    for (size_t i = 0; i < ACount; ++i) AWatches[i].Ready = fds[i].revents != 0;
    return TWaitResult::Ready;
  }
}

// The self check keeps a self-move from closing the descriptor it would then keep.
TSocket& TSocket::operator=(TSocket&& AOther) noexcept {
  if (this != &AOther) {
    Close();
    FHandle = AOther.Release();
  }
  return *this;
}

// The caller now owns the descriptor and must close it; this object holds -1, so Close leaves it
// alone.
int TSocket::Release() {
  const int handle = FHandle;
  FHandle = -1;
  return handle;
}

// SO_REUSEADDR lets a restart bind while old connections on the port linger in TIME_WAIT. A
// backlog of 0 or less takes MaxListenBacklog.
TSocket TSocket::Listen(const std::string& AIP, uint16_t APort, int ABacklog, bool AReuseAddress, TIPVersion AVersion) {
  TSocket socket(::socket(FamilyOf(AVersion), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.IsOpen()) ThrowSystemError("socket");
  if (AReuseAddress) {
    const int on = 1;
    setsockopt(socket.FHandle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  if (AVersion == TIPVersion::IPv6) {
    // IPv4 clients stay on the IPv4 listener, so their addresses keep their dotted form.
    const int on = 1;
    setsockopt(socket.FHandle, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  }
  sockaddr_storage address;
  const socklen_t length = MakeAddress(AIP, APort, AVersion, address);
  if (bind(socket.FHandle, reinterpret_cast<sockaddr*>(&address), length) != 0) ThrowSystemError("bind");
  if (listen(socket.FHandle, ABacklog > 0 ? ABacklog : MaxListenBacklog()) != 0) ThrowSystemError("listen");
  return socket;
}

// Only EINTR retries; any other failure throws, including EAGAIN on a non-blocking listener.
TSocket TSocket::Accept(bool ANonBlocking) const {
  for (;;) {
    const int handle = accept4(FHandle, nullptr, nullptr, SOCK_CLOEXEC | (ANonBlocking ? SOCK_NONBLOCK : 0));
    if (handle >= 0) return TSocket(handle);
    if (errno != EINTR) ThrowSystemError("accept");
  }
}

// The socket starts non-blocking so the connect can be waited on together with the waker.
// EINPROGRESS is the usual answer, writability marks the end of the attempt, and SO_ERROR then
// tells success from failure. A Wake during the wait throws ECANCELED; there is no timeout of its
// own. ALocal is read in ARemote's family.
TSocket TSocket::Connect(const TSocketAddress& ALocal, bool ABindLocal, const TSocketAddress& ARemote,
                         const TWaker* AWaker, bool ANonBlocking) {
  TSocket socket(::socket(FamilyOf(ARemote.Version), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.IsOpen()) ThrowSystemError("socket");
  if (ABindLocal) {
    const int on = 1;
    setsockopt(socket.FHandle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage local;
    const socklen_t length = MakeAddress(ALocal.IP, ALocal.Port, ARemote.Version, local);
    if (bind(socket.FHandle, reinterpret_cast<sockaddr*>(&local), length) != 0) ThrowSystemError("bind");
  }
  sockaddr_storage remote;
  const socklen_t length = MakeAddress(ARemote.IP, ARemote.Port, ARemote.Version, remote);
  if (connect(socket.FHandle, reinterpret_cast<sockaddr*>(&remote), length) != 0) {
    if (errno != EINPROGRESS) ThrowSystemError("connect");
    if (WaitWritable(socket.FHandle, AWaker, -1) == TWaitResult::Woken)
      throw std::system_error(ECANCELED, std::generic_category(), "connect");
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(socket.FHandle, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) throw std::system_error(error, std::generic_category(), "connect");
  }
  // The socket ends up blocking unless ANonBlocking is set. A connect that succeeds at once skips
  // the wait.
  if (!ANonBlocking) fcntl(socket.FHandle, F_SETFL, fcntl(socket.FHandle, F_GETFL) & ~O_NONBLOCK);
  return socket;
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a vanished peer into an
// EPIPE throw instead of SIGPIPE.
void TSocket::SendAll(const void* AData, size_t ASize) const {
  const char* data = static_cast<const char*>(AData);
  while (ASize > 0) {
    const ssize_t sent = send(FHandle, data, ASize, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError("send");
    }
    data += sent;
    ASize -= static_cast<size_t>(sent);
  }
}

// Returns 0 at end of stream and may return fewer bytes than ASize.
size_t TSocket::Receive(void* ABuffer, size_t ASize) const {
  for (;;) {
    const ssize_t received = recv(FHandle, ABuffer, ASize, 0);
    if (received >= 0) return static_cast<size_t>(received);
    if (errno != EINTR) ThrowSystemError("recv");
  }
}

namespace {

// sendfile has no MSG_NOSIGNAL: a peer that has gone would raise SIGPIPE and end the process.
// The calling thread blocks that signal once; the failure then arrives as EPIPE.
void BlockBrokenPipe() {
  // The signal mask is per thread, so each sending thread blocks SIGPIPE once, on its first call.
  thread_local const bool brokenPipeBlocked = [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
  }();
  (void)brokenPipeBlocked;
}

}  // namespace

// Makes a single sendfile call starting at AOffset, independent of the file's own position. It may
// send less than ACount, and 0 at end of file. nullopt means the socket buffer is full, so the
// caller can wait for writability and call again with an advanced offset.
std::optional<size_t> TSocket::TrySendFile(int AFileHandle, int64_t AOffset, size_t ACount) const {
  BlockBrokenPipe();
  off_t offset = AOffset;
  for (;;) {
    const ssize_t sent = sendfile(FHandle, AFileHandle, &offset, ACount);
    if (sent >= 0) return static_cast<size_t>(sent);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) ThrowSystemError("sendfile");
  }
}

// The flags are written back only when the bit must change, and the other status flags are kept.
void TSocket::SetBlocking(bool ABlocking) const {
  const int flags = fcntl(FHandle, F_GETFL);
  if (flags < 0) ThrowSystemError("fcntl");
  const int wanted = ABlocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  if (wanted != flags && fcntl(FHandle, F_SETFL, wanted) != 0) ThrowSystemError("fcntl");
}

// Ends both directions but keeps the descriptor, which only Close releases.
void TSocket::Shutdown() const {
  if (FHandle >= 0) shutdown(FHandle, SHUT_RDWR);
}

// A graceful close: SHUT_WR sends FIN after the queued data. Incoming bytes are then read and
// dropped until the peer closes, an error, the deadline, a Wake or ALimit bytes, because closing
// with unread data makes the kernel send a reset that can discard the last reply. For example,
// with 2000 ms each wait gets only what is left of the 2 s.
void TSocket::FinishSending(const TWaker* AWaker, int ATimeoutMs, size_t ALimit) const {
  if (FHandle < 0 || shutdown(FHandle, SHUT_WR) != 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  char sink[16 * 1024];
  for (size_t dropped = 0; dropped < ALimit;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || WaitReadable(FHandle, AWaker, static_cast<int>(left.count())) != TWaitResult::Ready)
      return;
    const ssize_t received = recv(FHandle, sink, sizeof sink, MSG_DONTWAIT);
    // EINTR and EAGAIN go back to waiting; any other error or end of stream ends the drain.
    if (received == 0 || (received < 0 && errno != EINTR && errno != EAGAIN)) return;
    if (received > 0) dropped += static_cast<size_t>(received);
  }
}

void TSocket::Close() {
  if (FHandle >= 0) {
    close(FHandle);
    FHandle = -1;
  }
}

// Returns an empty TSocketAddress when the socket is closed or the call fails; PeerAddress does
// the same.
TSocketAddress TSocket::LocalAddress() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (FHandle < 0 || getsockname(FHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return ReadAddress(address);
}

TSocketAddress TSocket::PeerAddress() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (FHandle < 0 || getpeername(FHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return ReadAddress(address);
}

// Turns Nagle off, so small writes leave at once instead of waiting for the previous segment's
// acknowledgement.
void TSocket::SetNoDelay(bool AOn) const {
  const int on = AOn ? 1 : 0;
  setsockopt(FHandle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// While corked, the kernel holds partial segments until uncorked or a full segment builds up, so a
// header and a body sent apart go out in full packets.
void TSocket::SetCork(bool AOn) const {
  const int on = AOn ? 1 : 0;
  setsockopt(FHandle, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
}

// The socket reports writable only while fewer than ABytes are still unsent, which keeps the send
// queue short.
void TSocket::SetUnsentLimit(size_t ABytes) const {
  const int limit = static_cast<int>(ABytes);
  setsockopt(FHandle, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit);
}

// The first probe goes out after AIdleSeconds without traffic, then one every AIntervalSeconds;
// after AProbes unanswered probes the kernel drops the connection. For example, 60, 10 and 3 find
// a dead peer about 90 s after the last traffic.
void TSocket::SetKeepAlive(int AIdleSeconds, int AIntervalSeconds, int AProbes) const {
  const int on = 1;
  setsockopt(FHandle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(FHandle, IPPROTO_TCP, TCP_KEEPIDLE, &AIdleSeconds, sizeof AIdleSeconds);
  setsockopt(FHandle, IPPROTO_TCP, TCP_KEEPINTVL, &AIntervalSeconds, sizeof AIntervalSeconds);
  setsockopt(FHandle, IPPROTO_TCP, TCP_KEEPCNT, &AProbes, sizeof AProbes);
}

// Urgent bytes arrive inside the ordinary stream instead of needing MSG_OOB to read.
void TSocket::SetOutOfBandInline() const {
  const int on = 1;
  setsockopt(FHandle, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
}

// Read once per process. A missing or unreadable file, or a value of 0 or less, falls back to
// SOMAXCONN.
int MaxListenBacklog() {
  static const int backlog = [] {
    std::ifstream file("/proc/sys/net/core/somaxconn");
    int value = 0;
    return file >> value && value > 0 ? value : SOMAXCONN;
  }();
  return backlog;
}

// Checks once whether the kernel can make an IPv6 socket.
bool IPv6Supported() {
  static const bool supported = [] {
    const int handle = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) return false;
    close(handle);
    return true;
  }();
  return supported;
}

std::string SystemErrorText(int AErrorNumber) { return std::generic_category().message(AErrorNumber); }

// EACCES often means a port below 1024 without privilege, and EADDRNOTAVAIL an IP that is not on
// this host.
TListenFailure ListenFailureOf(const std::system_error& AError) {
  switch (AError.code().value()) {
    case EADDRINUSE: return TListenFailure::lfInUse;
    case EACCES:
    case EPERM: return TListenFailure::lfNotPermitted;
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT: return TListenFailure::lfAddressNotAvailable;
    default: return TListenFailure::lfOther;
  }
}

}  // namespace kobix::platform
