#pragma once

// The pieces of a small FTP client on loopback that the native benchmarks share: a control
// connection that reads single- and multi-line replies, the login, a passive data connection, a
// receive loop into a discarded buffer, and the CPU time of a server's whole process tree (from
// /proc, or exactly from the kernel's task clocks). Benchmarks only: nothing here is product code, and it asserts nothing.

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/perf_event.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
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
#include <vector>

namespace bench {

[[noreturn]] inline void Fail(const std::string& AWhat) { throw std::runtime_error(AWhat); }

inline int ConnectLoopback(int APort) {
  const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(handle);
    Fail("connect to port " + std::to_string(APort) + ": " + strerror(error));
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
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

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
  /// The reply's lines, the first and the last included (FEAT).
  std::vector<std::string> ReplyLines() {
    std::vector<std::string> lines{Line()};
    if (lines[0].size() < 4) Fail("short reply: " + lines[0]);
    if (lines[0][3] != '-') return lines;
    const std::string end = lines[0].substr(0, 3) + " ";
    do lines.push_back(Line());
    while (lines.back().compare(0, 4, end) != 0);
    return lines;
  }
  std::string Command(const std::string& ALine) {
    Send(ALine);
    return Reply();
  }
  void Send(const std::string& ALine) {
    const std::string text = ALine + "\r\n";
    if (send(FHandle, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) Fail("send");
  }
  /// Waits until the server closes the connection (after QUIT), dropping whatever it still sends.
  void WaitForClose() {
    char chunk[512];
    while (recv(FHandle, chunk, sizeof chunk, 0) > 0) {
    }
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

inline void Expect(const std::string& AReply, int AFirstDigit, const std::string& AWhat) {
  if (AReply.empty() || AReply[0] != static_cast<char>('0' + AFirstDigit)) Fail(AWhat + ": " + AReply);
}

/// Reads the greeting and logs in; with ABinary, switches to TYPE I.
inline void Login(TControl& AControl, const std::string& AUser, const std::string& APassword, bool ABinary = true) {
  Expect(AControl.Reply(), 2, "greeting");
  const std::string user = AControl.Command("USER " + AUser);
  if (TControl::Code(user) == 331)
    Expect(AControl.Command("PASS " + APassword), 2, "PASS");
  else
    Expect(user, 2, "USER");
  if (ABinary) Expect(AControl.Command("TYPE I"), 2, "TYPE I");
}

/// Opens the passive data connection the server announces.
inline int OpenPassive(TControl& AControl, bool AEpsv) {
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

/// Receives until the peer closes, into ASink when given (else discarded); the byte count.
inline int64_t ReceiveAll(int AHandle, std::string* ASink = nullptr) {
  constexpr size_t Piece = 256 * 1024;
  thread_local std::unique_ptr<char[]> buffer(new char[Piece]);
  int64_t total = 0;
  for (;;) {
    const ssize_t count = recv(AHandle, buffer.get(), Piece, 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("recv: ") + strerror(errno));
    }
    if (count == 0) return total;
    if (ASink) ASink->append(buffer.get(), static_cast<size_t>(count));
    total += count;
  }
}

// CPU ticks of a process: its own plus those of the children it has waited for.
inline int64_t ProcessTicks(int APid, int* AParent) {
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

// The processes of a tree: the root and all its living descendants.
inline std::vector<int> TreeProcesses(int ARoot, int64_t* ATicks = nullptr) {
  std::vector<int> members;
  if (ATicks) *ATicks = 0;
  if (ARoot <= 0) return members;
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
  for (const auto& [pid, t] : ticks) {
    for (int p = pid; p > 0; p = parents.count(p) ? parents[p] : 0) {
      if (p != ARoot) continue;
      members.push_back(pid);
      if (ATicks) *ATicks += t;
      break;
    }
  }
  return members;
}

/// CPU seconds of a process and all its living descendants, in clock ticks (forking servers run a
/// process per session; the CPU of ended ones counts once their parent has waited for them).
inline double TreeCpuSeconds(int ARoot) {
  int64_t ticks = 0;
  TreeProcesses(ARoot, &ticks);
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// The CPU time a server's process tree spends from Start on, to the nanosecond: a task-clock
/// counter of the kernel on every thread of the tree, inherited by the threads and processes they
/// start (sessions that come and go are counted too). Where the counters cannot be had (no
/// permission), it counts the tree's clock ticks instead, to within 10 ms per process.
class TTreeCpuClock {
 public:
  explicit TTreeCpuClock(int ARoot) : FRoot(ARoot) {}
  ~TTreeCpuClock() { CloseCounters(); }
  TTreeCpuClock(const TTreeCpuClock&) = delete;
  TTreeCpuClock& operator=(const TTreeCpuClock&) = delete;

  void Start() {
    CloseCounters();
    FStartTicks = TreeCpuSeconds(FRoot);
    FExact = FRoot > 0;
    for (const int pid : TreeProcesses(FRoot)) {
      DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
      if (!tasks) continue;
      while (dirent* task = readdir(tasks)) {
        const int tid = std::atoi(task->d_name);
        if (tid <= 0) continue;
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_SOFTWARE;
        attr.config = PERF_COUNT_SW_TASK_CLOCK;
        attr.inherit = 1;
        const int counter = static_cast<int>(syscall(SYS_perf_event_open, &attr, tid, -1, -1, PERF_FLAG_FD_CLOEXEC));
        if (counter >= 0)
          FCounters.push_back(counter);
        else if (errno != ESRCH)  // a thread that ended meanwhile has nothing more to count
          FExact = false;
      }
      closedir(tasks);
    }
  }
  /// CPU seconds since Start.
  double Seconds() const {
    if (!FExact) return TreeCpuSeconds(FRoot) - FStartTicks;
    uint64_t total = 0;
    for (const int counter : FCounters) {
      uint64_t ns = 0;
      if (read(counter, &ns, sizeof ns) == static_cast<ssize_t>(sizeof ns)) total += ns;
    }
    return static_cast<double>(total) / 1e9;
  }
  bool Exact() const { return FExact; }

 private:
  void CloseCounters() {
    for (const int counter : FCounters) close(counter);
    FCounters.clear();
  }

  int FRoot;
  bool FExact = false;
  double FStartTicks = 0;
  std::vector<int> FCounters;
};

}  // namespace bench
