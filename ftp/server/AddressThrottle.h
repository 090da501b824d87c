#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace kobix::ftp {

/// Lets at most one note per client address through per period, and counts the ones it held back,
/// so that a flood of refused connections makes a few log lines, not one per connection. Safe from
/// every thread; it remembers a bounded number of addresses, forgetting the quietest first.
class TIdAddressThrottle {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TIdAddressThrottle(TClock::duration APeriod = std::chrono::minutes(1)) : FPeriod(APeriod) {}

  /// Whether a note about AIP may go out now. When it may, AHeldBack is the number of notes about
  /// that address held back since the last one that went out.
  bool Allow(const std::string& AIP, int& AHeldBack, TClock::time_point ANow = TClock::now());
  /// How many addresses it remembers.
  size_t Count() const;

  static constexpr size_t MaxAddresses = 4096;

 private:
  struct TRecord {
    TClock::time_point LastNote;
    int HeldBack = 0;
  };

  void MakeRoom(TClock::time_point ANow);

  const TClock::duration FPeriod;
  mutable std::mutex FLock;  // guards FRecords
  std::map<std::string, TRecord> FRecords;
};

}  // namespace kobix::ftp
