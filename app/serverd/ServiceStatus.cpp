/*
 * Talks to the service manager only when ServiceManagerListens was true at construction. Ready,
 * Reloading and Stopping notify at once on the caller's thread. A session change from the host's
 * callback only updates the count under FLock and wakes the sender thread. That thread sends one
 * status line, then waits MinInterval, so a burst of changes ends in one line with the latest
 * count.
 */
#include "app/serverd/ServiceStatus.h"

#include "platform/ServiceManager.h"

namespace kobix::app {

TServiceStatus::TServiceStatus() : FListens(platform::ServiceManagerListens()) {
  if (FListens) FSender = std::thread([this] { SendStatusLines(); });
}

TServiceStatus::~TServiceStatus() {
  if (!FSender.joinable()) return;
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FWake.notify_one();
  FSender.join();
}

void TServiceStatus::CountSessionsOf(host::TServerHost& AHost) {
  if (!FListens) return;
  // This replaces any earlier OnSessionChanged handler. The count comes from SessionCount, not
  // from the kind of change.
  AHost.OnSessionChanged = [this, &AHost](host::TSessionChange, uint16_t) { SessionsChanged(AHost.SessionCount()); };
}

void TServiceStatus::Ready(uint16_t APort) {
  if (!FListens) return;
  std::string status;
  {
    std::lock_guard lock(FLock);
    FPort = APort;
    status = StatusText();
  }
  platform::NotifyServiceReady(status);
}

void TServiceStatus::Reloading() {
  if (FListens) platform::NotifyServiceReloading();
}

void TServiceStatus::Stopping() {
  if (FListens) platform::NotifyServiceStopping();
}

void TServiceStatus::SessionsChanged(std::size_t ACount) {
  {
    std::lock_guard lock(FLock);
    FSessions = ACount;
    FChanged = true;
  }
  FWake.notify_one();
}

std::string TServiceStatus::StatusText() const {
  return "Listening on port " + std::to_string(FPort) + "; " + std::to_string(FSessions) +
         (FSessions == 1 ? " session" : " sessions");
}

void TServiceStatus::SendStatusLines() {
  std::unique_lock lock(FLock);
  for (;;) {
    // No line is sent before Ready has set a non-zero port.
    FWake.wait(lock, [this] { return FStop || (FChanged && FPort != 0); });
    if (FStop) return;
    FChanged = false;
    const std::string status = StatusText();
    // The lock is released during the platform call, so SessionsChanged on the host's thread never
    // waits for it.
    lock.unlock();
    platform::NotifyServiceStatus(status);
    lock.lock();
    // Changes in the meantime wait, and the line after this one carries the latest count.
    FWake.wait_for(lock, MinInterval, [this] { return FStop; });
  }
}

}  // namespace kobix::app
