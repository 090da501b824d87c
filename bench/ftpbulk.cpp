// Bulk FTP transfers over loopback, measured from the client side: RETR into a discarded buffer,
// STOR from memory, N sessions at once; prints MB/s and the server's CPU seconds per GiB moved,
// read from /proc for the server's whole process tree (forking servers run a process per session).
//
//   ftpbulk retr|stor|ceiling [options]
//     --port P --user U --password W (or --password-env VAR)
//     --path REMOTE      remote file; "%d" in it becomes the session number 1..N
//     --size BYTES       bytes to upload (stor), file size (ceiling)
//     --sessions N       sessions at once (default 1)
//     --server-pid PID   server process whose tree's CPU time is counted
//     --epsv             EPSV instead of PASV
//     --allo             stor: announce the size with ALLO before STOR
//     --file LOCAL       ceiling: a local file that a child process sendfile()s to the receive loop
//     ceiling only, how the child sends (to compare ways of sending; the defaults are the fastest
//     found on loopback):
//     --piece BYTES      bytes per sendfile (default 131072; 0: the whole file in one call)
//     --blocking         the socket blocks (default: it does not, and poll waits for room)
//     --nodelay          TCP_NODELAY (default: TCP fills whole segments)
//     --unsent BYTES     TCP_NOTSENT_LOWAT (default: the host's, no limit)
// Output, one line: "<op> <MB/s> <server CPU s per GiB> <bytes> <seconds>"; for ceiling the CPU
// figure is the sending child's.
// Measures only; it asserts nothing.

#include "BenchClient.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::ConnectLoopback;
using bench::Expect;
using bench::Fail;
using bench::OpenPassive;
using bench::ReceiveAll;
using bench::TControl;
using bench::TreeCpuSeconds;
using Clock = std::chrono::steady_clock;

constexpr size_t SendPiece = 1024 * 1024;

struct TOptions {
  std::string Op;
  int Port = 0;
  std::string User = "anonymous";
  std::string Password = "bench@";
  std::string Path;
  std::string File;
  int64_t Size = 1LL << 30;
  int Sessions = 1;
  int ServerPid = 0;
  bool Epsv = false;
  bool Allo = false;
  int64_t Piece = 128 * 1024;
  bool Blocking = false;
  bool NoDelay = false;
  int Unsent = 0;
};

int64_t SendFromMemory(int AHandle, int64_t ASize) {
  std::vector<char> piece(SendPiece);
  for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>((i * 2654435761u) >> 13);
  int64_t sent = 0;
  while (sent < ASize) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(ASize - sent, SendPiece));
    const ssize_t count = send(AHandle, piece.data(), want, MSG_NOSIGNAL);
    if (count < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("send: ") + strerror(errno));
    }
    sent += count;
  }
  return sent;
}

std::string SessionPath(const std::string& APath, int ANumber) {
  const size_t mark = APath.find("%d");
  if (mark == std::string::npos) return APath;
  return APath.substr(0, mark) + std::to_string(ANumber) + APath.substr(mark + 2);
}

// One logged-in session, ready before the clock starts.
struct TSession {
  std::unique_ptr<TControl> Control;
  std::string Path;
  int64_t Bytes = 0;
  std::string Error;
};

void Transfer(TSession& ASession, const TOptions& AOptions) {
  try {
    TControl& control = *ASession.Control;
    const int data = OpenPassive(control, AOptions.Epsv);
    if (AOptions.Op == "retr") {
      Expect(control.Command("RETR " + ASession.Path), 1, "RETR");
      ASession.Bytes = ReceiveAll(data);
      close(data);
    } else {
      if (AOptions.Allo) Expect(control.Command("ALLO " + std::to_string(AOptions.Size)), 2, "ALLO");
      Expect(control.Command("STOR " + ASession.Path), 1, "STOR");
      ASession.Bytes = SendFromMemory(data, AOptions.Size);
      close(data);
    }
    Expect(control.Reply(), 2, "transfer end");
  } catch (const std::exception& e) {
    ASession.Error = e.what();
  }
}

void Report(const std::string& AOp, int64_t ABytes, double ASeconds, double ACpuSeconds) {
  const double gib = static_cast<double>(ABytes) / static_cast<double>(1LL << 30);
  std::printf("%s %.0f %.3f %lld %.4f\n", AOp.c_str(), static_cast<double>(ABytes) / ASeconds / 1e6,
              gib > 0 ? ACpuSeconds / gib : 0.0, static_cast<long long>(ABytes), ASeconds);
}

int RunTransfers(const TOptions& AOptions) {
  std::vector<TSession> sessions(static_cast<size_t>(AOptions.Sessions));
  for (int i = 0; i < AOptions.Sessions; ++i) {
    sessions[static_cast<size_t>(i)].Control = std::make_unique<TControl>(AOptions.Port);
    bench::Login(*sessions[static_cast<size_t>(i)].Control, AOptions.User, AOptions.Password);
    sessions[static_cast<size_t>(i)].Path = SessionPath(AOptions.Path, i + 1);
  }
  const double cpuBefore = TreeCpuSeconds(AOptions.ServerPid);
  const auto start = Clock::now();
  if (sessions.size() == 1) {
    Transfer(sessions[0], AOptions);
  } else {
    std::vector<std::thread> threads;
    threads.reserve(sessions.size());
    for (TSession& session : sessions) threads.emplace_back([&session, &AOptions] { Transfer(session, AOptions); });
    for (std::thread& thread : threads) thread.join();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpuAfter = TreeCpuSeconds(AOptions.ServerPid);
  int64_t bytes = 0;
  for (TSession& session : sessions) {
    if (!session.Error.empty()) {
      std::fprintf(stderr, "ftpbulk: %s: %s\n", session.Path.c_str(), session.Error.c_str());
      return 1;
    }
    bytes += session.Bytes;
    session.Control->Send("QUIT");
  }
  Report(AOptions.Op, bytes, seconds, AOptions.ServerPid > 0 ? cpuAfter - cpuBefore : 0.0);
  return 0;
}

// The client's own ceiling: a child process sendfile()s a local file over loopback TCP to the same
// receive loop, with no server in between. By default it sends the fastest way measured on
// loopback: 128 KiB pieces on a non-blocking socket, waiting only while the socket buffer is full
// (one blocking sendfile of the whole file took half as much processor time again and was slower).
int RunCeiling(const TOptions& AOptions) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Fail("listen");
  const int file = open(AOptions.File.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) Fail("open " + AOptions.File);
  const off_t size = lseek(file, 0, SEEK_END);
  const pid_t child = fork();
  if (child == 0) {
    const int peer = accept4(listener, nullptr, nullptr, AOptions.Blocking ? 0 : SOCK_NONBLOCK);
    const int on = 1;
    if (AOptions.NoDelay) setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (AOptions.Unsent > 0) setsockopt(peer, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &AOptions.Unsent, sizeof AOptions.Unsent);
    const off_t piece = AOptions.Piece > 0 ? static_cast<off_t>(AOptions.Piece) : size;
    off_t offset = 0;
    while (offset < size) {
      const ssize_t sent = sendfile(peer, file, &offset, static_cast<size_t>(std::min(size - offset, piece)));
      if (sent > 0) continue;
      if (sent == 0 || (errno != EAGAIN && errno != EINTR)) _exit(1);
      pollfd room{peer, POLLOUT, 0};
      poll(&room, 1, 1000);
    }
    _exit(0);
  }
  const int data = ConnectLoopback(ntohs(address.sin_port));
  const double cpuBefore = TreeCpuSeconds(child);
  const auto start = Clock::now();
  const int64_t bytes = ReceiveAll(data);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = TreeCpuSeconds(child) - cpuBefore;
  close(data);
  int status = 0;
  waitpid(child, &status, 0);
  Report("ceiling", bytes, seconds, cpu);
  return bytes == size ? 0 : 1;
}

TOptions ParseOptions(int argc, char** argv) {
  if (argc < 2) Fail("usage: ftpbulk retr|stor|ceiling [--port P --user U --password W --path REMOTE ...]");
  TOptions options;
  options.Op = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--epsv") {
      options.Epsv = true;
      continue;
    }
    if (name == "--allo") {
      options.Allo = true;
      continue;
    }
    if (name == "--blocking" || name == "--nodelay") {
      (name == "--blocking" ? options.Blocking : options.NoDelay) = true;
      continue;
    }
    if (i + 1 >= argc) Fail("missing value of " + name);
    const std::string value = argv[++i];
    if (name == "--port")
      options.Port = std::atoi(value.c_str());
    else if (name == "--user")
      options.User = value;
    else if (name == "--password")
      options.Password = value;
    else if (name == "--password-env")
      options.Password = std::getenv(value.c_str()) ? std::getenv(value.c_str()) : "";
    else if (name == "--path")
      options.Path = value;
    else if (name == "--file")
      options.File = value;
    else if (name == "--size")
      options.Size = std::atoll(value.c_str());
    else if (name == "--sessions")
      options.Sessions = std::max(1, std::atoi(value.c_str()));
    else if (name == "--server-pid")
      options.ServerPid = std::atoi(value.c_str());
    else if (name == "--piece")
      options.Piece = std::atoll(value.c_str());
    else if (name == "--unsent")
      options.Unsent = std::atoi(value.c_str());
    else
      Fail("unknown option " + name);
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const TOptions options = ParseOptions(argc, argv);
    if (options.Op == "ceiling") return RunCeiling(options);
    if (options.Op != "retr" && options.Op != "stor") Fail("unknown operation " + options.Op);
    return RunTransfers(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ftpbulk: %s\n", e.what());
    return 2;
  }
}
