#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace kobix::ftp {

/// Refuses addresses that keep guessing passwords: after Threshold wrong passwords from one address
/// within Minutes minutes, that address is banned for Minutes minutes. Threshold 0 switches it
/// off. Safe from every session thread; it remembers a bounded number of addresses, forgetting the
/// ones whose failures are oldest when it is full.
class TIdLoginBan {
 public:
  using TClock = std::chrono::steady_clock;

  std::atomic<int> Threshold{0};
  std::atomic<int> Minutes{0};

  /// Counts one wrong password from the address; true when this one starts a ban.
  bool RecordFailure(const std::string& AIP, TClock::time_point ANow = TClock::now());
  /// Whether the address is banned now.
  bool Banned(const std::string& AIP, TClock::time_point ANow = TClock::now()) const;
  /// Forgets every address.
  void Clear();
  /// How many addresses it remembers.
  size_t Count() const;

  static constexpr size_t MaxAddresses = 4096;

 private:
  struct TRecord {
    int Failures = 0;
    TClock::time_point WindowStart;
    TClock::time_point BannedUntil;
  };

  TClock::duration Span() const { return std::chrono::minutes(Minutes.load()); }
  void MakeRoom(TClock::time_point ANow);

  mutable std::mutex FLock;  // guards FRecords
  std::map<std::string, TRecord> FRecords;
};

}  // namespace kobix::ftp
