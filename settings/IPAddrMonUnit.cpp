#include "settings/IPAddrMonUnit.h"

#include "platform/LocalAddresses.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace kobix::settings {

// What one activation's thread shares with the monitor and with the checks it posted. Posted calls
// hold it by shared_ptr, so one that runs after the monitor stopped, or was destroyed, still finds
// it and sees Stop.
struct TIdIPAddrMon::TShared {
  std::mutex Lock;  // guards everything below
  std::condition_variable Changed;
  bool Stop = false;
  TIdIPAddrMon* Owner = nullptr;  // valid while Stop is false, and while Running
  int Running = 0;                // posted checks inside Check now (at most one)
  std::thread::id RunningOn;
  uint64_t Posted = 0, Finished = 0;  // tickets of the posted checks
};

TIdIPAddrMon::TIdIPAddrMon(TDispatch ADispatch) : FDispatch(std::move(ADispatch)) {}

TIdIPAddrMon::~TIdIPAddrMon() { SetActive(false); }

std::vector<std::string> TIdIPAddrMon::IPAddresses() const {
  std::lock_guard lock(FListLock);
  return FIPAddresses;
}

std::vector<std::string> TIdIPAddrMon::IPv6Addresses() const {
  std::lock_guard lock(FListLock);
  return FIPv6Addresses;
}

std::vector<std::string> TIdIPAddrMon::PreviousIPAddresses() const {
  std::lock_guard lock(FListLock);
  return FPreviousIPAddresses;
}

int TIdIPAddrMon::AdapterCount() const {
  std::lock_guard lock(FListLock);
  return FAdapterCount;
}

void TIdIPAddrMon::SetAddressSource(TAddressSource ASource) {
  std::lock_guard lock(FListLock);
  FSource = std::move(ASource);
}

void TIdIPAddrMon::SetIPv6AddressSource(TAddressSource ASource) {
  std::lock_guard lock(FListLock);
  FIPv6Source = std::move(ASource);
}

void TIdIPAddrMon::SetOnAddressesChanged(std::function<void()> AEvent) {
  std::lock_guard lock(FChangedLock);
  FOnAddressesChanged = std::move(AEvent);
}

void TIdIPAddrMon::SetActive(bool AValue) {
  if (AValue == Active()) return;
  if (AValue) {
    Check();
    FShared = std::make_shared<TShared>();
    FShared->Owner = this;
    FThread = std::thread(Run, FShared, FDispatch, FInterval);
    return;
  }
  const std::shared_ptr<TShared> shared = std::move(FShared);
  {
    std::lock_guard lock(shared->Lock);
    shared->Stop = true;
  }
  shared->Changed.notify_all();
  if (FThread.get_id() == std::this_thread::get_id())
    FThread.detach();  // stopped from a check on the monitor's own thread: it ends by itself
  else if (FThread.joinable())
    FThread.join();
  // A posted check already inside Check on another thread must end before the monitor may go; one
  // on this thread is the caller itself.
  std::unique_lock lock(shared->Lock);
  shared->Changed.wait(lock, [&] { return shared->Running == 0 || shared->RunningOn == std::this_thread::get_id(); });
}

void TIdIPAddrMon::ForceCheck() { Check(); }

void TIdIPAddrMon::Check() {
  if (FBusy.exchange(true)) return;
  try {
    TAddressSource source, ipv6Source;
    {
      std::lock_guard lock(FListLock);
      source = FSource;
      ipv6Source = FIPv6Source;
    }
    std::vector<std::string> fresh = source ? source() : platform::LocalIPv4Addresses();
    std::vector<std::string> freshIPv6 = ipv6Source ? ipv6Source() : platform::LocalIPv6Addresses();
    std::vector<std::string> previous;
    bool ipv6Changed = false;
    {
      std::lock_guard lock(FListLock);
      FPreviousIPAddresses = std::move(FIPAddresses);
      FIPAddresses = fresh;
      FAdapterCount = static_cast<int>(fresh.size());
      previous = FPreviousIPAddresses;
      ipv6Changed = freshIPv6 != FIPv6Addresses;
      FIPv6Addresses = std::move(freshIPv6);
    }
    if (fresh != previous && OnStatusChanged) {
      const size_t count = std::max(fresh.size(), previous.size());
      for (size_t i = 0; i < count; ++i) {
        const std::string before = i < previous.size() ? previous[i] : std::string();
        const std::string after = i < fresh.size() ? fresh[i] : std::string();
        if (before != after) OnStatusChanged(*this, static_cast<int>(i), before, after);
      }
    }
    if (fresh != previous || ipv6Changed) {
      std::lock_guard lock(FChangedLock);
      if (FOnAddressesChanged) FOnAddressesChanged();
    }
  } catch (...) {
    // a failed check changes nothing more and is not reported; the next one tries again
  }
  FBusy = false;
}

void TIdIPAddrMon::Run(std::shared_ptr<TShared> AShared, const TDispatch& ADispatch, int AInterval) {
  using namespace std::chrono;
  constexpr milliseconds Slice(500);
  std::unique_lock lock(AShared->Lock);
  for (;;) {
    const auto deadline = steady_clock::now() + milliseconds(std::max(AInterval, 1));
    while (!AShared->Stop) {
      const auto now = steady_clock::now();
      if (now >= deadline) break;
      AShared->Changed.wait_for(lock, std::min<steady_clock::duration>(deadline - now, Slice));
    }
    if (AShared->Stop) return;
    if (!ADispatch) {
      TIdIPAddrMon* owner = AShared->Owner;
      lock.unlock();
      owner->Check();  // the owner joins this thread before it goes
      lock.lock();
      continue;
    }
    const uint64_t ticket = ++AShared->Posted;
    lock.unlock();
    try {
      ADispatch([AShared, ticket] {
        TIdIPAddrMon* owner = nullptr;
        {
          std::lock_guard guard(AShared->Lock);
          if (AShared->Stop) return;
          owner = AShared->Owner;
          ++AShared->Running;
          AShared->RunningOn = std::this_thread::get_id();
        }
        owner->Check();
        {
          std::lock_guard guard(AShared->Lock);
          --AShared->Running;
          AShared->Finished = std::max(AShared->Finished, ticket);
        }
        AShared->Changed.notify_all();
      });
    } catch (...) {
      lock.lock();
      AShared->Finished = ticket;  // nothing was posted: try again next time
      continue;
    }
    lock.lock();
    AShared->Changed.wait(lock, [&] { return AShared->Stop || AShared->Finished >= ticket; });
  }
}

}  // namespace kobix::settings
