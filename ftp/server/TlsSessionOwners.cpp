/*
 * Keeps, under one mutex, a map from TLS session tag to the address and account of its control
 * connection. Started, LoggedIn and Ended update an entry, then wake every waiter on FChanged. The
 * three queries judge through VerdictLocked. LoggedIn and Ended change nothing for a tag that is
 * unknown or was forgotten.
 */
#include "ftp/server/TlsSessionOwners.h"

#include <algorithm>

namespace kobix::ftp {

void TIdTlsSessionOwners::Started(const std::string& ATag, const std::string& AIP) {
  {
    std::lock_guard lock(FLock);
    // Only a new tag causes eviction: at MaxSessions, a linear scan finds and removes the entry
    // with the smallest start number. A tag that is already known is replaced in place.
    if (FOwners.size() >= MaxSessions && FOwners.find(ATag) == FOwners.end())
      FOwners.erase(std::min_element(FOwners.begin(), FOwners.end(),
                                     [](const auto& A, const auto& B) { return A.second.Started < B.second.Started; }));
    // The entry is rebuilt: the account and flags reset, and it gets a fresh, higher start number.
    FOwners[ATag] = TOwner{AIP, {}, false, false, ++FStarts};
  }
  // Notified after the lock is released; each waiter then reruns VerdictLocked.
  FChanged.notify_all();
}

void TIdTlsSessionOwners::LoggedIn(const std::string& ATag, const std::string& AAccount) {
  {
    std::lock_guard lock(FLock);
    const auto found = FOwners.find(ATag);
    if (found != FOwners.end()) {
      found->second.Account = AAccount;
      // EverLoggedIn only ever turns true, so a later logout with an empty account still counts as
      // having logged in.
      found->second.EverLoggedIn = found->second.EverLoggedIn || !AAccount.empty();
    }
  }
  FChanged.notify_all();
}

void TIdTlsSessionOwners::Ended(const std::string& ATag) {
  {
    std::lock_guard lock(FLock);
    const auto found = FOwners.find(ATag);
    if (found != FOwners.end()) found->second.Ended = true;
  }
  FChanged.notify_all();
}

TIdTlsSessionOwners::TVerdict TIdTlsSessionOwners::VerdictLocked(const std::string& ATag,
                                                                 const std::string& AOtherTag) const {
  const auto one = FOwners.find(ATag);
  const auto other = FOwners.find(AOtherTag);
  // ATag must itself be logged in and share its address with AOtherTag; otherwise no amount of
  // waiting can give Same.
  if (one == FOwners.end() || other == FOwners.end() || one->second.Account.empty() ||
      one->second.IP != other->second.IP)
    return TVerdict::Never;
  if (other->second.Account == one->second.Account) return TVerdict::Same;
  // A connection still on its way to its first login may yet become one of this login; one that
  // logged in to another account, logged out again or ended without a login never will.
  const TOwner& owner = other->second;
  return owner.Account.empty() && !owner.EverLoggedIn && !owner.Ended ? TVerdict::NotYet : TVerdict::Never;
}

bool TIdTlsSessionOwners::SameLogin(const std::string& ATag, const std::string& AOtherTag) const {
  std::lock_guard lock(FLock);
  return VerdictLocked(ATag, AOtherTag) == TVerdict::Same;
}

bool TIdTlsSessionOwners::MaySoonBeSameLogin(const std::string& ATag, const std::string& AOtherTag) const {
  std::lock_guard lock(FLock);
  return VerdictLocked(ATag, AOtherTag) != TVerdict::Never;
}

size_t TIdTlsSessionOwners::Count() const {
  std::lock_guard lock(FLock);
  return FOwners.size();
}

}  // namespace kobix::ftp
