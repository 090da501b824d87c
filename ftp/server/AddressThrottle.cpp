#include "ftp/server/AddressThrottle.h"

#include <algorithm>

namespace kobix::ftp {

bool TIdAddressThrottle::Allow(const std::string& AIP, int& AHeldBack, TClock::time_point ANow) {
  std::lock_guard lock(FLock);
  auto found = FRecords.find(AIP);
  if (found != FRecords.end() && ANow - found->second.LastNote < FPeriod) {
    ++found->second.HeldBack;
    return false;
  }
  if (found == FRecords.end()) {
    MakeRoom(ANow);
    found = FRecords.emplace(AIP, TRecord{}).first;
  }
  AHeldBack = found->second.HeldBack;
  found->second = TRecord{ANow, 0};
  return true;
}

size_t TIdAddressThrottle::Count() const {
  std::lock_guard lock(FLock);
  return FRecords.size();
}

// Addresses whose period is over are forgotten first (what they held back goes unreported); when
// every one is still within its period, the one noted longest ago goes.
void TIdAddressThrottle::MakeRoom(TClock::time_point ANow) {
  if (FRecords.size() < MaxAddresses) return;
  std::erase_if(FRecords, [&](const auto& AEntry) { return ANow - AEntry.second.LastNote >= FPeriod; });
  if (FRecords.size() < MaxAddresses) return;
  FRecords.erase(std::min_element(FRecords.begin(), FRecords.end(),
                                  [](const auto& A, const auto& B) { return A.second.LastNote < B.second.LastNote; }));
}

}  // namespace kobix::ftp
