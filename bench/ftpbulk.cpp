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

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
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
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t ReceivePiece = 256 * 1024;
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

[[noreturn]] void Fail(const std::string& AWhat) { throw std::runtime_error(AWhat); }

int ConnectLoopback(int APort) {
  const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(handle);
    Fail("connect to port " + std::to_string(APort) + ": " + strerror(errno));
  }
  return handle;
}

// One control connection: commands out, replies (multi-line ones too) in.
class TControl {
 public:
  explicit TControl(int APort) : FHandle(ConnectLoopback(APort)) {
    const int on = 1;
    setsockopt(FHandle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~TControl() { close(FHandle); }

  std::string Reply() {
    std::string first = Line();
    if (first.size() < 4) Fail("short reply: " + first);
    if (first[3] != '-') return first;
    const std::string end = first.substr(0, 3) + " ";
    for (;;) {
      std::string next = Line();
      if (next.compare(0, 4, end) == 0) return next;
    }
  }
  std::string Command(const std::string& ALine) {
    Send(ALine);
    return Reply();
  }
  void Send(const std::string& ALine) {
    const std::string text = ALine + "\r\n";
    if (send(FHandle, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) Fail("send");
  }
  static int Code(const std::string& AReply) { return std::atoi(AReply.substr(0, 3).c_str()); }

 private:
  std::string Line() {
    for (;;) {
      const size_t end = FBuffer.find("\r\n");
      if (end != std::string::npos) {
        std::string line = FBuffer.substr(0, end);
        FBuffer.erase(0, end + 2);
        return line;
      }
      char chunk[4096];
      const ssize_t count = recv(FHandle, chunk, sizeof chunk, 0);
      if (count <= 0) Fail("control connection closed");
      FBuffer.append(chunk, static_cast<size_t>(count));
    }
  }

  int FHandle;
  std::string FBuffer;
};

void Expect(const std::string& AReply, int AFirstDigit, const std::string& AWhat) {
  if (AReply.empty() || AReply[0] != static_cast<char>('0' + AFirstDigit)) Fail(AWhat + ": " + AReply);
}

void Login(TControl& AControl, const TOptions& AOptions) {
  Expect(AControl.Reply(), 2, "greeting");
  const std::string user = AControl.Command("USER " + AOptions.User);
  if (TControl::Code(user) == 331)
    Expect(AControl.Command("PASS " + AOptions.Password), 2, "PASS");
  else
    Expect(user, 2, "USER");
  Expect(AControl.Command("TYPE I"), 2, "TYPE I");
}

// Opens the passive data connection the server announces.
int OpenPassive(TControl& AControl, bool AEpsv) {
  const std::string reply = AControl.Command(AEpsv ? "EPSV" : "PASV");
  Expect(reply, 2, AEpsv ? "EPSV" : "PASV");
  int port = 0;
  if (AEpsv) {
    const size_t bars = reply.find("|||");
    if (bars == std::string::npos) Fail("EPSV reply: " + reply);
    port = std::atoi(reply.c_str() + bars + 3);
  } else {
    const size_t open = reply.find('(');
    int h[6] = {};
    if (open == std::string::npos ||
        std::sscanf(reply.c_str() + open + 1, "%d,%d,%d,%d,%d,%d", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) != 6)
      Fail("PASV reply: " + reply);
    port = h[4] * 256 + h[5];
  }
  return ConnectLoopback(port);
}

int64_t ReceiveAll(int AHandle) {
  std::unique_ptr<char[]> buffer(new char[ReceivePiece]);
  int64_t total = 0;
  for (;;) {
    const ssize_t count = recv(AHandle, buffer.get(), ReceivePiece, 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("recv: ") + strerror(errno));
    }
    if (count == 0) return total;
    total += count;
  }
}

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

// CPU ticks of a process: its own plus those of the children it has waited for.
int64_t ProcessTicks(int APid, int* AParent) {
  std::ifstream file("/proc/" + std::to_string(APid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return -1;
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  std::string word;
  while (fields >> word) f.push_back(word);
  // After the name: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14).
  if (f.size() < 15) return -1;
  if (AParent) *AParent = std::atoi(f[1].c_str());
  return std::atoll(f[11].c_str()) + std::atoll(f[12].c_str()) + std::atoll(f[13].c_str()) + std::atoll(f[14].c_str());
}

// CPU seconds of a process and all its living descendants.
double TreeCpuSeconds(int ARoot) {
  if (ARoot <= 0) return 0;
  std::map<int, int> parents;
  std::map<int, int64_t> ticks;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      int parent = 0;
      const int64_t t = ProcessTicks(pid, &parent);
      if (t < 0) continue;
      parents[pid] = parent;
      ticks[pid] = t;
    }
    closedir(proc);
  }
  int64_t total = 0;
  for (const auto& [pid, t] : ticks) {
    for (int p = pid; p > 0; p = parents.count(p) ? parents[p] : 0) {
      if (p == ARoot) {
        total += t;
        break;
      }
    }
  }
  return static_cast<double>(total) / static_cast<double>(sysconf(_SC_CLK_TCK));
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
    Login(*sessions[static_cast<size_t>(i)].Control, AOptions);
    sessions[static_cast<size_t>(i)].Path = SessionPath(AOptions.Path, i + 1);
  }
  const double cpuBefore = TreeCpuSeconds(AOptions.ServerPid);
  const auto start = Clock::now();
  if (sessions.size() == 1) {
    Transfer(sessions[0], AOptions);
  } else {
    std::vector<std::thread> threads;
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
