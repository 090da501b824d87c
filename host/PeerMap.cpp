/*
 * Keeps the connected sessions in one vector under a mutex; every member locks it for its whole
 * body, so each call sees and leaves the list whole.
 */
#include "host/PeerMap.h"

#include <algorithm>

namespace kobix::host {

namespace {

// Linear search by port; callers already hold FLock, and each port appears once since Set replaces
// rather than appends.
auto FindPort(std::vector<TSession>& AEntries, uint16_t APort) {
  return std::find_if(AEntries.begin(), AEntries.end(),
                      [APort](const TSession& AEntry) { return AEntry.Port == APort; });
}

}  // namespace

void TPeerMap::Set(uint16_t APort, log::TIPAddress AIP) {
  std::lock_guard lock(FLock);
  auto entry = FindPort(FEntries, APort);
  if (entry != FEntries.end())
    *entry = {APort, std::move(AIP), {}};
  else
    FEntries.push_back({APort, std::move(AIP), {}});
}

void TPeerMap::SetUserName(uint16_t APort, std::string AUserName) {
  std::lock_guard lock(FLock);
  auto entry = FindPort(FEntries, APort);
  if (entry != FEntries.end()) entry->UserName = std::move(AUserName);
}

void TPeerMap::Remove(uint16_t APort) {
  std::lock_guard lock(FLock);
  auto entry = FindPort(FEntries, APort);
  if (entry != FEntries.end()) FEntries.erase(entry);
}

std::optional<log::TIPAddress> TPeerMap::Find(uint16_t APort) const {
  std::lock_guard lock(FLock);
  for (const TSession& entry : FEntries)
    if (entry.Port == APort) return entry.IP;
  return std::nullopt;
}

std::size_t TPeerMap::Count() const {
  std::lock_guard lock(FLock);
  return FEntries.size();
}

// Returns a copy, so the caller can read it without holding the lock.
std::vector<TSession> TPeerMap::Entries() const {
  std::lock_guard lock(FLock);
  return FEntries;
}

}  // namespace kobix::host
