#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/ScratchUserFolders.h"

namespace kobix::test {

/// Where the kobix-serverd under test is.
const char* ServerdPath();

/// One run of kobix-serverd with both output streams captured. A thread of its own drains them
/// all the time, so a server that prints every command never blocks on a full pipe. Every read
/// and wait is bounded; a run still going at the end is stopped by its pid (SIGTERM, then SIGKILL
/// when it does not end in time) and reaped.
class TDaemonRun {
 public:
  explicit TDaemonRun(std::vector<std::string> AArguments, const std::vector<std::string>& AEnvironment = {});
  virtual ~TDaemonRun();
  TDaemonRun(const TDaemonRun&) = delete;
  TDaemonRun& operator=(const TDaemonRun&) = delete;

  pid_t Pid() const { return FPid; }

  /// The next stdout line, without its line break; nothing when none is complete within the time.
  std::optional<std::string> ReadLine(int ATimeoutMs = 10000);

  /// The first line must announce the port; returns it (0 when the line is something else).
  uint16_t ReadListeningPort();

  /// Waits for the exit; true when it happened within the time.
  bool WaitExit(int ATimeoutMs);

  /// Exit status after WaitExit (-1 when it ended by a signal).
  int ExitStatus() const { return FStatus; }

  void Signal(int ASignal) const;

  /// Everything written to stderr so far (after WaitExit: all of it).
  std::string Errors() const;
  /// Waits until stderr holds AText; true when it did within the time. stderr is read apart from
  /// stdout, so what was written before a stdout line may still be on its way when that line is read.
  bool WaitForErrors(const std::string& AText, int ATimeoutMs = 10000);
  /// Every stdout line not read yet, after WaitExit.
  std::string RemainingOutput() const;

  /// Sends SIGTERM and waits for the exit (SIGKILL after a generous bound); returns the exit
  /// status (-1 when it did not exit normally).
  int Stop();

 private:
  void Drain();
  void WaitForStreamsToEnd(int ATimeoutMs);

  TScratchUserFolders FUserFolders;  // made before the child and removed after it
  pid_t FPid = -1;
  int FOut = -1, FErr = -1;
  bool FExited = false;
  int FStatus = -1;
  std::thread FReader;
  mutable std::mutex FLock;  // guards everything below
  std::condition_variable FArrived;
  std::string FOutText, FErrText;
  size_t FOutTaken = 0;
  bool FStreamsEnded = false;
  bool FStopReading = false;
};

/// A kobix-serverd that is listening: started with port 0 unless the arguments name one, its
/// first line read to learn the port. Throws when it does not start.
class TServerdProcess : public TDaemonRun {
 public:
  explicit TServerdProcess(std::vector<std::string> AArguments, const std::vector<std::string>& AEnvironment = {});

  uint16_t Port() const { return FPort; }

  /// The next line of the server's stdout; empty when none arrives within the time or at its end.
  std::string ReadOutputLine(int ATimeoutMs = 10000) { return ReadLine(ATimeoutMs).value_or(std::string()); }

 private:
  uint16_t FPort = 0;
};

}  // namespace kobix::test
