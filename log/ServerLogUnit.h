#pragma once

#include "log/IPAddress.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kobix::log {

/// One activity-log entry, never changed after it is made. Entries are shared: the store and any
/// snapshot taken from it hold the same entry, which lives as long as one of them does.
class ILogItem {
 public:
  virtual ~ILogItem() = default;
  /// The client's IPv4 address as a number (a.b.c.d is a·2^24 + b·2^16 + c·2^8 + d); 0 for none
  /// and for an IPv6 client.
  virtual uint32_t GetIP() const = 0;
  /// The client's address of either family; empty for none.
  virtual TIPAddress GetAddress() const = 0;
  /// The client's remote port; 0 when the entry belongs to no connection.
  virtual uint16_t GetPort() const = 0;
  virtual const std::string& GetLog() const = 0;
};

using TLogItemRef = std::shared_ptr<const ILogItem>;
using TLogItemList = std::vector<TLogItemRef>;

class TLogItem final : public ILogItem {
 public:
  TLogItem(TIPAddress AIP, uint16_t APort, std::string ALog)
      : FIP(std::move(AIP)), FPort(APort), FLog(std::move(ALog)) {}
  uint32_t GetIP() const override { return FIP.IPv4(); }
  TIPAddress GetAddress() const override { return FIP; }
  uint16_t GetPort() const override { return FPort; }
  const std::string& GetLog() const override { return FLog; }

 private:
  const TIPAddress FIP;
  const uint16_t FPort;
  const std::string FLog;
};

/// The most recent activity-log entries in arrival order, at most Capacity of them: when full, each
/// new entry pushes out the oldest. Safe to use from any thread; a snapshot is a consistent copy of
/// one moment.
class TServerLog {
 public:
  explicit TServerLog(std::size_t ACapacity) : FCapacity(ACapacity) {}

  TLogItemRef AddLog(TIPAddress AIP, uint16_t APort, std::string ALog);
  /// Every entry, oldest first.
  TLogItemList Clone() const;
  /// The entries of one remote port, oldest first; port 0 selects the entries of no connection.
  TLogItemList Items(uint16_t APort) const;
  std::size_t Count() const;
  std::size_t Capacity() const { return FCapacity; }

  /// Holds the store still across several calls, for a caller that must not see an entry arrive
  /// in between (the lock is re-entrant).
  void Lock() const { FLock.lock(); }
  void Unlock() const { FLock.unlock(); }

 private:
  const std::size_t FCapacity;
  mutable std::recursive_mutex FLock;
  std::deque<TLogItemRef> FLogs;
};

/// Holds a log's lock for a scope.
class TServerLogLock {
 public:
  explicit TServerLogLock(const TServerLog& ALog) : FLog(ALog) { FLog.Lock(); }
  ~TServerLogLock() { FLog.Unlock(); }
  TServerLogLock(const TServerLogLock&) = delete;
  TServerLogLock& operator=(const TServerLogLock&) = delete;

 private:
  const TServerLog& FLog;
};

}  // namespace kobix::log
