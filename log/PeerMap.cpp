/*
 * Keeps the port-to-address list behind one lock. FindPort's linear search serves Set and Remove,
 * so a port is held at most once, and its first arrival fixes its place.
 */
#include "log/PeerMap.h"

#include <algorithm>

namespace kobix::log {

namespace {

auto FindPort(std::vector<TPeerMap::TEntry>& AEntries, uint16_t APort) {
  return std::find_if(AEntries.begin(), AEntries.end(),
                      [APort](const TPeerMap::TEntry& AEntry) { return AEntry.first == APort; });
}

}  // namespace

void TPeerMap::Set(uint16_t APort, TIPAddress AIP) {
  std::lock_guard lock(FLock);
  auto entry = FindPort(FEntries, APort);
  if (entry != FEntries.end())
    entry->second = std::move(AIP);
  else
    FEntries.emplace_back(APort, std::move(AIP));
}

void TPeerMap::Remove(uint16_t APort) {
  std::lock_guard lock(FLock);
  auto entry = FindPort(FEntries, APort);
  // Erasing from the vector keeps the other entries in their order.
  if (entry != FEntries.end()) FEntries.erase(entry);
}

std::optional<TIPAddress> TPeerMap::Find(uint16_t APort) const {
  std::lock_guard lock(FLock);
  for (const TEntry& entry : FEntries)
    if (entry.first == APort) return entry.second;
  return std::nullopt;
}

std::size_t TPeerMap::Count() const {
  std::lock_guard lock(FLock);
  return FEntries.size();
}

std::vector<TPeerMap::TEntry> TPeerMap::Entries() const {
  std::lock_guard lock(FLock);
  // Returns a copy made under the lock, so the caller can walk it while the map changes.
  return FEntries;
}

}  // namespace kobix::log
