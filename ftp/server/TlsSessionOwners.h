#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kobix::ftp {

/// Who holds the TLS session of each control connection, by the session's tag: the client's
/// address and, once it has logged in, its account. A protected data connection may resume the
/// session of another control connection of the same login from the same address, since clients
/// such as rclone keep one session cache for all their connections: the newest ticket in it may
/// come from a connection that is still logging in, so such a sibling can be waited for. Entries
/// outlive their connection (such a client may still hold its tickets), but their number is
/// bounded: the oldest are forgotten first. Safe from every session thread.
class TIdTlsSessionOwners {
 public:
  using TClock = std::chrono::steady_clock;

  /// A control connection from AIP has started the TLS session tagged ATag.
  void Started(const std::string& ATag, const std::string& AIP);
  /// The connection of that session has logged in to AAccount (empty: it is logged out again).
  void LoggedIn(const std::string& ATag, const std::string& AAccount);
  /// The connection of that session has ended.
  void Ended(const std::string& ATag);

  /// Whether both tags belong to one login: the same account from the same address.
  bool SameLogin(const std::string& ATag, const std::string& AOtherTag) const;
  /// Whether AOtherTag is, or may still become, of ATag's login: the same address, and either the
  /// same account or a connection that has not logged in yet (nor ended).
  bool MaySoonBeSameLogin(const std::string& ATag, const std::string& AOtherTag) const;
  /// Waits until SameLogin holds (true), until it can no longer come to hold (the other connection
  /// logged in elsewhere, or ended without a login), or until ADeadline or the next look at
  /// AStopped finds it true (false). Looks at AStopped at least every 100 ms.
  template <typename TStopped>
  bool WaitForSameLogin(const std::string& ATag, const std::string& AOtherTag, TClock::time_point ADeadline,
                        const TStopped& AStopped) const;

  /// How many sessions it remembers.
  size_t Count() const;

  static constexpr size_t MaxSessions = 4096;

 private:
  struct TOwner {
    std::string IP;
    std::string Account;
    bool Ended = false;
    bool EverLoggedIn = false;
    uint64_t Started = 0;  // the order of Started calls, to forget the oldest
  };
  enum class TVerdict { Same, NotYet, Never };

  TVerdict VerdictLocked(const std::string& ATag, const std::string& AOtherTag) const;

  mutable std::mutex FLock;  // guards FOwners and FStarts
  mutable std::condition_variable FChanged;
  std::map<std::string, TOwner> FOwners;
  uint64_t FStarts = 0;
};

template <typename TStopped>
bool TIdTlsSessionOwners::WaitForSameLogin(const std::string& ATag, const std::string& AOtherTag,
                                           TClock::time_point ADeadline, const TStopped& AStopped) const {
  std::unique_lock lock(FLock);
  for (;;) {
    const TVerdict verdict = VerdictLocked(ATag, AOtherTag);
    if (verdict != TVerdict::NotYet) return verdict == TVerdict::Same;
    const auto now = TClock::now();
    if (now >= ADeadline || AStopped()) return false;
    FChanged.wait_until(lock, std::min(ADeadline, now + std::chrono::milliseconds(100)));
  }
}

}  // namespace kobix::ftp
