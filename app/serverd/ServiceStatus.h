#pragma once

#include "host/ServerHost.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kobix::app {

/// What kobix-serverd tells systemd when it runs as a service of Type=notify: ready once it
/// listens, reloading while it reads its settings again, stopping, and a status line with the
/// number of sessions. The status line follows the sessions at most a few times a second however
/// fast clients come and go: one thread sends the latest count, then waits MinInterval. Without a
/// service manager it starts no thread and sends nothing.
class TServiceStatus {
 public:
  static constexpr std::chrono::milliseconds MinInterval{250};

  TServiceStatus();
  ~TServiceStatus();
  TServiceStatus(const TServiceStatus&) = delete;
  TServiceStatus& operator=(const TServiceStatus&) = delete;

  /// Follows the number of sessions of AHost from now on, through its session notifications. The
  /// host must not outlive this object.
  void CountSessionsOf(host::TServerHost& AHost);
  /// The server listens on APort: ready, at start and again after a reload.
  void Ready(uint16_t APort);
  /// The settings are being read again; Ready follows.
  void Reloading();
  /// The server is about to stop.
  void Stopping();

 private:
  void SessionsChanged(std::size_t ACount);
  std::string StatusText() const;
  void SendStatusLines();

  const bool FListens;
  std::mutex FLock;  // guards the fields below
  std::condition_variable FWake;
  uint16_t FPort = 0;  // 0 until ready: no status line before
  std::size_t FSessions = 0;
  bool FChanged = false;
  bool FStop = false;
  std::thread FSender;  // started last, joined first
};

}  // namespace kobix::app
