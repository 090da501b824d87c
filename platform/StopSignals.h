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

}  // namespace kobix::platform
