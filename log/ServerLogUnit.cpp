/*
 * Stores shared, unchangeable log entries in a bounded deque under a recursive lock; AddLog trims,
 * and Clone and Items copy references out.
 */
#include "log/ServerLogUnit.h"

namespace kobix::log {

TLogItemRef TServerLog::AddLog(TIPAddress AIP, uint16_t APort, std::string ALog) {
  // The entry is made before the lock is taken, so the allocation does not hold the lock.
  auto item = std::make_shared<const TLogItem>(std::move(AIP), APort, std::move(ALog));
  std::lock_guard lock(FLock);
  // A deque drops its oldest entry without moving the other 999.
  while (!FLogs.empty() && FLogs.size() >= FCapacity) FLogs.pop_front();
  if (FCapacity > 0) FLogs.push_back(item);
  return item;
}

TLogItemList TServerLog::Clone() const {
  std::lock_guard lock(FLock);
  return TLogItemList(FLogs.begin(), FLogs.end());
}

TLogItemList TServerLog::Items(uint16_t APort) const {
  std::lock_guard lock(FLock);
  TLogItemList result;
  for (const TLogItemRef& item : FLogs)
    if (item->GetPort() == APort) result.push_back(item);
  return result;
}

std::size_t TServerLog::Count() const {
  std::lock_guard lock(FLock);
  return FLogs.size();
}

}  // namespace kobix::log
