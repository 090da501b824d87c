#pragma once

namespace kobix::platform {

/// Turns the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) into a readable
/// descriptor, so that a program with an event loop can watch it and end in order (saving its
/// settings) instead of dying on the spot. One instance per process; the signals get their default
/// handling back when it goes.
class TStopSignalPipe {
 public:
  TStopSignalPipe();
  ~TStopSignalPipe();
  TStopSignalPipe(const TStopSignalPipe&) = delete;
  TStopSignalPipe& operator=(const TStopSignalPipe&) = delete;

  /// Becomes readable once a stop signal has arrived; -1 when the pipe could not be made.
  int ReadHandle() const { return FRead; }
  /// Reads away what the signals wrote.
  void Drain();

 private:
  int FRead = -1;
  int FWrite = -1;
};

/// For a program without an event loop (kobix-serverd): SIGINT and SIGTERM ask it to end, SIGHUP
/// to read its settings again. Made on the main thread before any other thread starts, it blocks
/// the three in this thread and in every thread started afterwards (they inherit the mask), so
/// that only Wait takes them. It also ignores SIGPIPE: a client that goes away mid-reply must not
/// end the program.
class TSignalWait {
 public:
  enum class TSignal { sgStop, sgReload };

  TSignalWait();
  TSignalWait(const TSignalWait&) = delete;
  TSignalWait& operator=(const TSignalWait&) = delete;

  /// Waits for the next of the three signals.
  TSignal Wait();
};

}  // namespace kobix::platform
