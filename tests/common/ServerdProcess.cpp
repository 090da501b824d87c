/*
 * Starts kobix-serverd as a child with stdout and stderr on pipes, and a reader thread appends
 * both streams to buffers guarded by FLock. FArrived is notified on every chunk and at stream end,
 * so each bounded wait wakes as soon as its condition can hold. Stop, also called by the
 * destructor, ends and reaps the child, then tells the reader to stop and joins it before closing
 * the pipe ends. TServerdProcess adds a default port argument and reads the port from the first
 * stdout line.
 */
#include "common/ServerdProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kobix::test {

namespace {

constexpr int StopWaitMs = 30000;  // a hang guard for SIGTERM before SIGKILL, not a speed limit
// A started server's first stdout line must begin with this, followed by the port number.
const std::string ListeningPrefix = "Listening on 0.0.0.0:";

}  // namespace

const char* ServerdPath() { return KOBIX_SERVERD_PATH; }

TDaemonRun::TDaemonRun(std::vector<std::string> AArguments, const std::vector<std::string>& AEnvironment) {
  int out[2], err[2];
  // O_CLOEXEC keeps these pipe ends out of the executed server; only the dup2 copies on
  // descriptors 1 and 2 survive exec.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("pipe");
  }
  // Everything the child uses is made before the fork: it only calls async-signal-safe functions.
  std::vector<char*> argv{const_cast<char*>(KOBIX_SERVERD_PATH)};
  // argv points into AArguments, which this constructor owns by value until it returns, so the
  // pointers stay valid up to execv.
  for (auto& argument : AArguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  FPid = fork();
  if (FPid < 0) {
    for (int handle : {out[0], out[1], err[0], err[1]}) close(handle);
    throw std::runtime_error("fork");
  }
  if (FPid == 0) {
    dup2(out[1], 1);  // dup2 clears close-on-exec on the copies
    dup2(err[1], 2);
    FUserFolders.PutIntoEnvironment();  // the test's own variables may replace these
    for (const auto& variable : AEnvironment) putenv(const_cast<char*>(variable.c_str()));
    execv(KOBIX_SERVERD_PATH, argv.data());
    // _exit skips the atexit handlers and stdio buffers copied from the parent; 127 marks a failed
    // exec.
    _exit(127);
  }
  // The parent closes its write ends, so reads see end of stream once the child side closes.
  close(out[1]);
  close(err[1]);
  FOut = out[0];
  FErr = err[0];
  // The reader starts only after FOut and FErr are set, because Drain polls them.
  FReader = std::thread([this] { Drain(); });
}

TDaemonRun::~TDaemonRun() { Stop(); }

int TDaemonRun::Stop() {
  // FExited, set by WaitExit, makes a second call (the destructor after an explicit Stop) skip the
  // signals.
  if (FPid > 0 && !FExited) {
    kill(FPid, SIGTERM);
    if (!WaitExit(StopWaitMs)) {
      kill(FPid, SIGKILL);
      WaitExit(StopWaitMs);
    }
  }
  // FStopReading lets Drain leave even while another process still holds the pipes open; joining
  // before closing means Drain never polls a closed descriptor.
  if (FReader.joinable()) {
    {
      std::lock_guard lock(FLock);
      FStopReading = true;
    }
    FReader.join();
  }
  if (FOut >= 0) close(FOut);
  if (FErr >= 0) close(FErr);
  FOut = FErr = -1;
  return FStatus;
}

void TDaemonRun::Signal(int ASignal) const { kill(FPid, ASignal); }

std::optional<std::string> TDaemonRun::ReadLine(int ATimeoutMs) {
  std::unique_lock lock(FLock);
  // The predicate looks only past FOutTaken, so lines already returned do not count; end of
  // streams also wakes it, so a dead server does not cost the full time.
  FArrived.wait_for(lock, std::chrono::milliseconds(ATimeoutMs),
                    [this] { return FOutText.find('\n', FOutTaken) != std::string::npos || FStreamsEnded; });
  const size_t end = FOutText.find('\n', FOutTaken);
  // A final piece without '\n' stays in the buffer even at stream end; RemainingOutput returns it.
  if (end == std::string::npos) return std::nullopt;
  std::string line = FOutText.substr(FOutTaken, end - FOutTaken);
  FOutTaken = end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

uint16_t TDaemonRun::ReadListeningPort() {
  const auto line = ReadLine();
  if (!line || line->rfind(ListeningPrefix, 0) != 0) return 0;
  return static_cast<uint16_t>(std::stoi(line->substr(ListeningPrefix.size())));
}

bool TDaemonRun::WaitExit(int ATimeoutMs) {
  if (FExited) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    int status = 0;
    // WNOHANG polls without blocking, retried every 10 ms until the deadline.
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FExited = true;
      FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      // Waiting up to 10 s for both streams to end makes Errors and RemainingOutput hold
      // everything the server wrote.
      WaitForStreamsToEnd(10000);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string TDaemonRun::Errors() const {
  std::lock_guard lock(FLock);
  return FErrText;
}

bool TDaemonRun::WaitForErrors(const std::string& AText, int ATimeoutMs) {
  std::unique_lock lock(FLock);
  // The wait also ends at stream end, so the text is searched again: the result is true only when
  // it is really there.
  return FArrived.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [&] {
    return FErrText.find(AText) != std::string::npos || FStreamsEnded;
  }) && FErrText.find(AText) != std::string::npos;
}

std::string TDaemonRun::RemainingOutput() const {
  std::lock_guard lock(FLock);
  return FOutText.substr(FOutTaken);
}

void TDaemonRun::WaitForStreamsToEnd(int ATimeoutMs) {
  std::unique_lock lock(FLock);
  FArrived.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [this] { return FStreamsEnded; });
}

// Reads both streams until both have ended or the run is stopped (a grandchild might hold them).
void TDaemonRun::Drain() {
  bool outOpen = true, errOpen = true;
  char chunk[4096];
  while (outOpen || errOpen) {
    {
      std::lock_guard lock(FLock);
      if (FStopReading) break;
    }
    // A descriptor of -1 is ignored by poll, so a closed stream is no longer watched.
    pollfd fds[2] = {{outOpen ? FOut : -1, POLLIN, 0}, {errOpen ? FErr : -1, POLLIN, 0}};
    // A poll time-out of 100 ms bounds how long a stop request waits to be noticed; a time-out or
    // error just loops back to that check.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR also lead to a read, whose 0 or -1 marks that stream closed.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      // The read happens outside the lock; the lock is taken only to append and notify.
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      std::lock_guard lock(FLock);
      if (n > 0)
        (i == 0 ? FOutText : FErrText).append(chunk, static_cast<size_t>(n));
      else
        (i == 0 ? outOpen : errOpen) = false;
      FArrived.notify_all();
    }
  }
  std::lock_guard lock(FLock);
  // Set whether the streams ended or a stop was requested, so waits on FStreamsEnded always
  // finish.
  FStreamsEnded = true;
  FArrived.notify_all();
}

namespace {

std::vector<std::string> WithPort(std::vector<std::string> AArguments) {
  bool hasPort = false;
  for (const auto& argument : AArguments) hasPort = hasPort || argument == "--port";
  // "--port 0" goes in front unless some argument is exactly "--port": {"--verbose"} becomes
  // {"--port", "0", "--verbose"}.
  if (!hasPort) AArguments.insert(AArguments.begin(), {"--port", "0"});
  return AArguments;
}

}  // namespace

TServerdProcess::TServerdProcess(std::vector<std::string> AArguments, const std::vector<std::string>& AEnvironment)
    : TDaemonRun(WithPort(std::move(AArguments)), AEnvironment) {
  // An empty string after the 10 s time-out fails the prefix check too.
  const std::string first = ReadOutputLine();
  if (first.rfind(ListeningPrefix, 0) != 0) {
    // Stop reaps the child and waits for its streams to end, so Errors() in the message holds all
    // it wrote.
    Stop();
    throw std::runtime_error("kobix-serverd did not start: \"" + first + "\" " + Errors());
  }
  FPort = static_cast<uint16_t>(std::stoi(first.substr(ListeningPrefix.size())));
}

}  // namespace kobix::test
