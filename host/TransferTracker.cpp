#include "host/TransferTracker.h"

#include <algorithm>

namespace kobix::host {

namespace {

// A rate is measured over at least this long; samples closer together keep the last one. Clients
// that limit their rate read in bursts: over shorter spans the rate shown would jump.
constexpr auto ShortestRateSpan = std::chrono::seconds(1);
// How much of the rate shown comes from the newest span (the rest from the rate shown before).
constexpr double NewestWeight = 0.5;

}  // namespace

void TTransferTracker::Begin(uint16_t APort, const std::string& AUserName,
                             std::shared_ptr<const ftp::TIdTransferProgress> AProgress) {
  const std::lock_guard lock(FLock);
  TEntry entry;
  entry.Order = FNextOrder++;
  entry.UserName = AUserName;
  entry.SampledAt = AProgress->Started;
  entry.Progress = std::move(AProgress);
  FEntries[APort] = std::move(entry);
}

void TTransferTracker::End(uint16_t APort) {
  const std::lock_guard lock(FLock);
  const auto entry = FEntries.find(APort);
  if (entry == FEntries.end()) return;
  FEndedBytes += entry->second.Progress->Done.load(std::memory_order_relaxed);
  FEntries.erase(entry);
}

bool TTransferTracker::Empty() const {
  const std::lock_guard lock(FLock);
  return FEntries.empty();
}

TTransferTracker::TSample TTransferTracker::Sample(TClock::time_point ANow) {
  TSample sample;
  const std::lock_guard lock(FLock);
  sample.TotalMoved = FEndedBytes;
  std::vector<const std::pair<const uint16_t, TEntry>*> ordered;
  for (auto& [port, entry] : FEntries) {
    const int64_t done = entry.Progress->Done.load(std::memory_order_relaxed);
    sample.TotalMoved += done;
    const auto span = ANow - entry.SampledAt;
    if (span >= ShortestRateSpan) {
      const double seconds = std::chrono::duration<double>(span).count();
      const double newest = static_cast<double>(std::max<int64_t>(done - entry.SampledDone, 0)) / seconds;
      entry.Rate = entry.Rated ? NewestWeight * newest + (1 - NewestWeight) * entry.Rate : newest;
      entry.Rated = true;
      entry.SampledAt = ANow;
      entry.SampledDone = done;
    }
    sample.TotalRate += entry.Rate;
  }
  for (const auto& item : FEntries) ordered.push_back(&item);
  std::sort(ordered.begin(), ordered.end(),
            [](const auto* A, const auto* B) { return A->second.Order < B->second.Order; });
  for (const auto* item : ordered) {
    const TEntry& entry = item->second;
    const ftp::TIdTransferProgress& progress = *entry.Progress;
    sample.Rows.push_back({item->first, entry.UserName, progress.Path, progress.Upload,
                           progress.Done.load(std::memory_order_relaxed), progress.Total, entry.Rate});
  }
  return sample;
}

}  // namespace kobix::host
