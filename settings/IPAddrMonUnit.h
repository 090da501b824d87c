#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kobix::settings {

/// Keeps the list of this machine's IPv4 addresses, the primary one first, and refreshes it every
/// Interval milliseconds in the background and on request. Beside it, the list of its IPv6
/// addresses that others can reach, refreshed with it.
///
/// The background thread does not refresh the list itself: it hands each check to the user
/// interface's thread through the dispatch function and waits until that check has run or a stop
/// is asked for. Without a dispatch function (a program without a window) it runs the check on its
/// own thread. The list is guarded by a lock either way, and its readers get copies.
class TIdIPAddrMon {
 public:
  /// Posts a call to run later on the user interface's thread; it must return without waiting for
  /// the call. A call may also never run (the event loop has ended): the monitor still stops.
  using TDispatch = std::function<void(std::function<void()>)>;
  /// Raised by a check for each position where the new list differs from the previous one (an
  /// address missing on one side is empty).
  using TStatusChanged =
      std::function<void(TIdIPAddrMon& ASender, int AAdapter, const std::string& AOldIP, const std::string& ANewIP)>;
  /// Where the addresses come from; LocalIPv4Addresses unless a test gives another.
  using TAddressSource = std::function<std::vector<std::string>()>;

  explicit TIdIPAddrMon(TDispatch ADispatch = {});
  /// Stops the background thread; a check posted earlier that runs later does nothing.
  ~TIdIPAddrMon();
  TIdIPAddrMon(const TIdIPAddrMon&) = delete;
  TIdIPAddrMon& operator=(const TIdIPAddrMon&) = delete;

  std::vector<std::string> IPAddresses() const;
  /// The reachable IPv6 addresses (see platform::LocalIPv6Addresses) as of the last check.
  std::vector<std::string> IPv6Addresses() const;
  std::vector<std::string> PreviousIPAddresses() const;
  int AdapterCount() const;

  int Interval() const { return FInterval; }
  void SetInterval(int AMilliseconds) { FInterval = AMilliseconds; }

  bool Active() const { return FShared != nullptr; }
  /// True: checks at once and starts the background thread. False: stops it and waits for its end.
  /// Setting the value it has does nothing. Call it on one thread (the user interface's).
  void SetActive(bool AValue);

  /// True while a check runs; a check asked for meanwhile is skipped.
  bool Busy() const { return FBusy; }

  /// Refreshes the list now, on the calling thread, and reports the differences.
  void ForceCheck();

  void SetAddressSource(TAddressSource ASource);
  /// Where the IPv6 addresses come from; LocalIPv6Addresses unless a test gives another.
  void SetIPv6AddressSource(TAddressSource ASource);

  TStatusChanged OnStatusChanged;

  /// Called once after a check that changed either list, on the thread that ran the check. Setting
  /// it waits until a call that runs meanwhile on another thread has ended, so that whoever removes
  /// it may go afterwards; it must not be set from within the call.
  void SetOnAddressesChanged(std::function<void()> AEvent);

 private:
  struct TShared;

  void Check();
  static void Run(std::shared_ptr<TShared> AShared, const TDispatch& ADispatch, int AInterval);

  TDispatch FDispatch;
  int FInterval = 500;
  std::atomic<bool> FBusy{false};
  mutable std::mutex FListLock;  // guards the lists, the count and the sources
  std::vector<std::string> FIPAddresses, FPreviousIPAddresses, FIPv6Addresses;
  int FAdapterCount = 0;
  TAddressSource FSource, FIPv6Source;
  std::mutex FChangedLock;  // guards FOnAddressesChanged, held while it runs
  std::function<void()> FOnAddressesChanged;
  std::shared_ptr<TShared> FShared;  // the running thread's state; null while inactive
  std::thread FThread;
};

}  // namespace kobix::settings
