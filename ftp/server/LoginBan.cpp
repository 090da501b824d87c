#include "ftp/server/LoginBan.h"

#include <algorithm>

namespace kobix::ftp {

bool TIdLoginBan::RecordFailure(const std::string& AIP, TClock::time_point ANow) {
  const int threshold = Threshold.load();
  if (threshold <= 0) return false;
  std::lock_guard lock(FLock);
  if (FRecords.find(AIP) == FRecords.end()) MakeRoom(ANow);
  TRecord& record = FRecords[AIP];
  if (record.BannedUntil > ANow) return false;
  if (record.Failures == 0 || ANow - record.WindowStart >= Span()) {
    record.Failures = 0;
    record.WindowStart = ANow;
  }
  if (++record.Failures < threshold) return false;
  record.Failures = 0;
  record.BannedUntil = ANow + Span();
  return true;
}

bool TIdLoginBan::Banned(const std::string& AIP, TClock::time_point ANow) const {
  if (Threshold.load() <= 0) return false;
  std::lock_guard lock(FLock);
  const auto found = FRecords.find(AIP);
  return found != FRecords.end() && found->second.BannedUntil > ANow;
}

void TIdLoginBan::Clear() {
  std::lock_guard lock(FLock);
  FRecords.clear();
}

size_t TIdLoginBan::Count() const {
  std::lock_guard lock(FLock);
  return FRecords.size();
}

// Drops what no longer matters (bans and windows that are over); when every entry still matters,
// the one whose window began first goes, so a flood of addresses cannot grow the map.
void TIdLoginBan::MakeRoom(TClock::time_point ANow) {
  if (FRecords.size() < MaxAddresses) return;
  std::erase_if(FRecords, [&](const auto& AEntry) {
    return AEntry.second.BannedUntil <= ANow && ANow - AEntry.second.WindowStart >= Span();
  });
  if (FRecords.size() < MaxAddresses) return;
  const auto oldest = std::min_element(FRecords.begin(), FRecords.end(), [](const auto& A, const auto& B) {
    return std::max(A.second.WindowStart, A.second.BannedUntil) < std::max(B.second.WindowStart, B.second.BannedUntil);
  });
  FRecords.erase(oldest);
}

}  // namespace kobix::ftp
