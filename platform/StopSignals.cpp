/*
 * Offers two ways to take the stop signals. TStopSignalPipe installs a handler that writes one
 * byte into a non-blocking pipe, whose read end an event loop watches and then empties with Drain.
 * TSignalWait blocks the signals and takes them one at a time with sigwait. The handler reaches
 * the pipe only through GWriteHandle, which the destructor clears before closing the pipe.
 */
#include "platform/StopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace kobix::platform {

namespace {

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t GWriteHandle = -1;

void OnStopSignal(int) {
  // errno is restored so that the handler's write does not change the errno seen by the code it
  // interrupted.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already says that a stop was asked for.
  if (GWriteHandle >= 0) {
    [[maybe_unused]] const ssize_t written = write(GWriteHandle, &byte, 1);
  }
  errno = saved;
}

}  // namespace

TStopSignalPipe::TStopSignalPipe() {
  int handles[2];
  if (pipe2(handles, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FRead = handles[0];
  FWrite = handles[1];
  GWriteHandle = FWrite;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : StopSignals) sigaction(signal, &action, nullptr);
}

TStopSignalPipe::~TStopSignalPipe() {
  if (FRead < 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : StopSignals) sigaction(signal, &action, nullptr);
  GWriteHandle = -1;
  close(FRead);
  close(FWrite);
}

void TStopSignalPipe::Drain() {
  char buffer[64];
  // The read end does not block, so this loop ends once the pipe is empty.
  while (FRead >= 0 && read(FRead, buffer, sizeof buffer) > 0) {
  }
}

namespace {

sigset_t WaitedSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

TSignalWait::TSignalWait() {
  const sigset_t signals = WaitedSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

TSignalWait::TSignal TSignalWait::Wait() {
  const sigset_t signals = WaitedSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    return signal == SIGHUP ? TSignal::sgReload : TSignal::sgStop;
  }
}

}  // namespace kobix::platform
