#pragma once

#include "ftp/data/TransferProgress.h"
#include "host/Transfer.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kobix::host {

/// The file transfers in progress, one per session at most, known by the session's remote port.
/// The sessions' threads add and remove a transfer once each (under the tracker's lock); a watcher
/// samples them a few times a second from its own thread, reading each transfer's byte count
/// without stopping it. The transfer loops never see the tracker.
class TTransferTracker {
 public:
  using TClock = std::chrono::steady_clock;

  /// What one sample shows.
  struct TSample {
    std::vector<TTransferRow> Rows;  // in the order the transfers began
    /// Every byte moved by the transfers since the tracker was made, ended ones included.
    int64_t TotalMoved = 0;
    /// The rows' rates added up.
    double TotalRate = 0;
  };

  /// A transfer of the session at APort has begun.
  void Begin(uint16_t APort, const std::string& AUserName, std::shared_ptr<const ftp::TIdTransferProgress> AProgress);
  /// It has ended: its row goes.
  void End(uint16_t APort);
  /// The transfers now, with their rates over the time since the last sample (smoothed, so that a
  /// rate shown a few times a second does not jump).
  TSample Sample(TClock::time_point ANow = TClock::now());
  bool Empty() const;

 private:
  struct TEntry {
    uint64_t Order = 0;
    std::string UserName;
    std::shared_ptr<const ftp::TIdTransferProgress> Progress;
    TClock::time_point SampledAt;
    int64_t SampledDone = 0;
    double Rate = 0;
    bool Rated = false;
  };

  mutable std::mutex FLock;  // guards everything below
  std::map<uint16_t, TEntry> FEntries;
  uint64_t FNextOrder = 0;
  int64_t FEndedBytes = 0;
};

}  // namespace kobix::host
