/*
 * Drives the address monitor with address sources and a dispatch function that the test controls.
 * TFakeAddresses returns a list the test sets, and it counts and signals each query. TPostedCalls
 * queues whatever the monitor posts and runs it only on RunAll. The tests cover how a check
 * compares the new list with the previous one, how listeners hear of changes, and how overlapping
 * or failing checks behave. They also cover how starting, stopping and destruction interact with
 * posted checks that run late or never.
 */
#include "settings/IPAddrMonUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kobix::settings {
namespace {

constexpr auto HangGuard = std::chrono::seconds(30);  // a hang detector, not a speed limit

/// Addresses a test controls, and how often they were asked for.
class TFakeAddresses {
 public:
  // The callable captures this, so the fake must outlive any monitor that uses it; each call
  // counts itself under the lock and wakes WaitForCalls.
  TIdIPAddrMon::TAddressSource Source() {
    return [this] {
      std::lock_guard lock(FLock);
      ++FCalls;
      FCalled.notify_all();
      // Returns a copy made under the lock, so a Set from the test thread cannot change the list
      // mid-read.
      return FList;
    };
  }
  void Set(std::vector<std::string> AList) {
    std::lock_guard lock(FLock);
    FList = std::move(AList);
  }
  int Calls() {
    std::lock_guard lock(FLock);
    return FCalls;
  }
  // True once the count reaches ACount, false if HangGuard passes first; tests ASSERT on it so a
  // hang fails instead of blocking.
  bool WaitForCalls(int ACount) {
    std::unique_lock lock(FLock);
    return FCalled.wait_for(lock, HangGuard, [&] { return FCalls >= ACount; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FCalled;
  std::vector<std::string> FList;
  int FCalls = 0;
};

/// A stand-in for the window's event loop: posted calls queue up and run when the test says so.
class TPostedCalls {
 public:
  // Nothing posted runs here; calls wait in FCalls until RunAll.
  TIdIPAddrMon::TDispatch Dispatch() {
    return [this](std::function<void()> ACall) {
      std::lock_guard lock(FLock);
      FCalls.push_back(std::move(ACall));
      FPosted.notify_all();
    };
  }
  bool WaitForPosted(size_t ACount) {
    std::unique_lock lock(FLock);
    return FPosted.wait_for(lock, HangGuard, [&] { return FCalls.size() >= ACount; });
  }
  // Swaps the queue out under the lock and runs it unlocked; a call that posts again then adds to
  // the fresh queue instead of deadlocking on FLock or running in this pass.
  void RunAll() {
    std::deque<std::function<void()>> calls;
    {
      std::lock_guard lock(FLock);
      calls.swap(FCalls);
    }
    for (auto& call : calls) call();
  }

 private:
  std::mutex FLock;
  std::condition_variable FPosted;
  std::deque<std::function<void()>> FCalls;
};

TEST(IPAddrMonTest, ACheckKeepsThePreviousListAndReportsEachChangedPosition) {
  TFakeAddresses addresses;
  TIdIPAddrMon monitor;
  monitor.SetAddressSource(addresses.Source());
  std::vector<std::string> events;
  monitor.OnStatusChanged = [&events](TIdIPAddrMon&, int AAdapter, const std::string& AOld, const std::string& ANew) {
    events.push_back(std::to_string(AAdapter) + ":" + AOld + ">" + ANew);
  };
  EXPECT_EQ(monitor.Interval(), 500);
  EXPECT_FALSE(monitor.Active());
  addresses.Set({"192.168.0.10", "10.0.0.5"});
  // With the monitor inactive, ForceCheck runs the check on the calling thread, so the results are
  // readable at once.
  monitor.ForceCheck();
  EXPECT_EQ(monitor.IPAddresses(), (std::vector<std::string>{"192.168.0.10", "10.0.0.5"}));
  EXPECT_EQ(monitor.AdapterCount(), 2);
  // Positions are compared by index; with no previous list, each new address is reported with an
  // empty old value.
  EXPECT_EQ(events, (std::vector<std::string>{"0:>192.168.0.10", "1:>10.0.0.5"}));
  events.clear();
  monitor.ForceCheck();
  EXPECT_TRUE(events.empty()) << "the same list reports nothing";
  addresses.Set({"192.168.0.11"});
  monitor.ForceCheck();
  EXPECT_EQ(monitor.PreviousIPAddresses(), (std::vector<std::string>{"192.168.0.10", "10.0.0.5"}));
  EXPECT_EQ(monitor.AdapterCount(), 1);
  // Position 1 vanished, so it is reported with an empty new value, and AdapterCount follows the
  // new list's length.
  EXPECT_EQ(events, (std::vector<std::string>{"0:192.168.0.10>192.168.0.11", "1:10.0.0.5>"}));
  EXPECT_FALSE(monitor.Busy());
}

// The IPv6 list is kept beside the IPv4 one, and whoever shows the addresses hears once per check
// that changed either list, whatever the number of positions that changed.
TEST(IPAddrMonTest, AChangeOfEitherListIsToldOnceAfterTheCheck) {
  TFakeAddresses ipv4, ipv6;
  TIdIPAddrMon monitor;
  monitor.SetAddressSource(ipv4.Source());
  monitor.SetIPv6AddressSource(ipv6.Source());
  std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> told;
  // The listener reads both lists back from the monitor, so each record shows the state after the
  // whole check.
  monitor.SetOnAddressesChanged([&] { told.emplace_back(monitor.IPAddresses(), monitor.IPv6Addresses()); });
  using TLists = std::pair<std::vector<std::string>, std::vector<std::string>>;
  struct Row {
    const char* Name;
    std::vector<std::string> IPv4, IPv6;
    bool Told;
  };
  // Swapping the two IPv4 entries changes two positions yet is told once; the last row empties
  // both lists.
  const Row rows[] = {
      {"first addresses", {"192.168.0.10", "10.0.0.5"}, {"2001:db8::1"}, true},
      {"nothing changed", {"192.168.0.10", "10.0.0.5"}, {"2001:db8::1"}, false},
      {"two IPv4 positions changed", {"10.0.0.5", "192.168.0.10"}, {"2001:db8::1"}, true},
      {"only IPv6 changed", {"10.0.0.5", "192.168.0.10"}, {"2001:db8::2", "fd00::2"}, true},
      {"everything gone", {}, {}, true},
  };
  for (const Row& row : rows) {
    told.clear();
    ipv4.Set(row.IPv4);
    ipv6.Set(row.IPv6);
    monitor.ForceCheck();
    EXPECT_EQ(monitor.IPv6Addresses(), row.IPv6) << row.Name;
    if (row.Told)
      EXPECT_EQ(told, std::vector<TLists>{TLists(row.IPv4, row.IPv6)}) << row.Name;
    else
      EXPECT_TRUE(told.empty()) << row.Name;
  }
  // Removed, it is not called any more.
  monitor.SetOnAddressesChanged({});
  told.clear();
  ipv4.Set({"10.9.9.9"});
  monitor.ForceCheck();
  EXPECT_TRUE(told.empty());
}

// Removing the listener waits for a call running on the monitor's own thread, so that the one who
// removes it may go at once afterwards.
TEST(IPAddrMonTest, RemovingTheChangeListenerWaitsForARunningCall) {
  TFakeAddresses ipv4;
  TIdIPAddrMon monitor;
  monitor.SetAddressSource(ipv4.Source());
  monitor.SetIPv6AddressSource([] { return std::vector<std::string>(); });
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, release = false, finished = false;
  monitor.SetOnAddressesChanged([&] {
    std::unique_lock guard(lock);
    inside = true;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
    finished = true;
  });
  ipv4.Set({"10.0.0.1"});
  // The check runs on its own thread so the test can hold the listener mid-call.
  std::thread checking([&] { monitor.ForceCheck(); });
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, HangGuard, [&] { return inside; }));
  }
  // Release comes 50 ms later from a third thread, so the removal below is normally entered while
  // the listener is still blocked.
  std::thread releasing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard guard(lock);
    release = true;
    changed.notify_all();
  });
  // Must not return before the running call ends; finished is read right after.
  monitor.SetOnAddressesChanged({});
  {
    std::lock_guard guard(lock);
    EXPECT_TRUE(finished) << "the listener was removed while its call still ran";
  }
  releasing.join();
  checking.join();
}

TEST(IPAddrMonTest, AFailingCheckIsSwallowedAndTheNextOneRuns) {
  TIdIPAddrMon monitor;
  bool fail = true;
  monitor.SetAddressSource([&fail]() -> std::vector<std::string> {
    if (fail) throw std::runtime_error("no interface list");
    return {"10.0.0.7"};
  });
  // The source throws; ForceCheck still returns normally and keeps the previous list, which is
  // empty here.
  monitor.ForceCheck();
  EXPECT_FALSE(monitor.Busy()) << "a failure must not leave the monitor busy for good";
  EXPECT_TRUE(monitor.IPAddresses().empty());
  fail = false;
  monitor.ForceCheck();
  EXPECT_EQ(monitor.IPAddresses(), std::vector<std::string>{"10.0.0.7"});
}

TEST(IPAddrMonTest, ACheckAskedForDuringACheckIsSkipped) {
  TIdIPAddrMon monitor;
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, release = false;
  int calls = 0;
  monitor.SetAddressSource([&]() -> std::vector<std::string> {
    std::unique_lock guard(lock);
    ++calls;
    inside = true;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
    return {"10.1.1.1"};
  });
  // The first check blocks inside the source and keeps the monitor busy.
  std::thread first([&] { monitor.ForceCheck(); });
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, HangGuard, [&] { return inside; }));
  }
  EXPECT_TRUE(monitor.Busy());
  // Busy, so the source is not queried again; calls stays at 1.
  monitor.ForceCheck();  // returns at once
  {
    std::lock_guard guard(lock);
    release = true;
  }
  changed.notify_all();
  first.join();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(monitor.IPAddresses(), std::vector<std::string>{"10.1.1.1"});
}

TEST(IPAddrMonTest, PostedChecksRunOnTheDispatchingThread) {
  TFakeAddresses addresses;
  TPostedCalls loop;
  // With a dispatch function, the monitor's own thread posts checks through it instead of running
  // them.
  TIdIPAddrMon monitor(loop.Dispatch());
  monitor.SetAddressSource(addresses.Source());
  addresses.Set({"192.168.0.10"});
  // Activation runs one check at once on this thread, before anything is posted.
  monitor.SetActive(true);
  EXPECT_TRUE(monitor.Active());
  EXPECT_EQ(addresses.Calls(), 1) << "activation checks at once";
  EXPECT_EQ(monitor.IPAddresses(), std::vector<std::string>{"192.168.0.10"});
  addresses.Set({"192.168.0.20"});
  ASSERT_TRUE(loop.WaitForPosted(1));
  EXPECT_EQ(addresses.Calls(), 1) << "the monitor's thread only posts the check";
  loop.RunAll();
  EXPECT_EQ(addresses.Calls(), 2);
  EXPECT_EQ(monitor.IPAddresses(), std::vector<std::string>{"192.168.0.20"});
  // RunAll emptied the queue, so waiting for one call again needs a fresh post.
  ASSERT_TRUE(loop.WaitForPosted(1)) << "the next one is posted after that one ran";
  monitor.SetActive(false);
  EXPECT_FALSE(monitor.Active());
}

TEST(IPAddrMonTest, StoppingDoesNotWaitForAPostedCheckThatNeverRunsNorForTheInterval) {
  TFakeAddresses addresses;
  TPostedCalls loop;  // never runs what is posted
  TIdIPAddrMon monitor(loop.Dispatch());
  monitor.SetAddressSource(addresses.Source());
  monitor.SetActive(true);
  ASSERT_TRUE(loop.WaitForPosted(1));
  monitor.SetActive(false);  // would hang here if it waited for the posted check

  // With a one-hour interval the monitor's thread sits in its wait; the stop below has to
  // interrupt it.
  monitor.SetInterval(3600 * 1000);
  monitor.SetActive(true);
  monitor.SetActive(false);  // would take an hour if the wait were not cut short
  SUCCEED();
}

TEST(IPAddrMonTest, APostedCheckThatRunsAfterTheStopOrTheEndDoesNothing) {
  TFakeAddresses addresses;
  TPostedCalls loop;
  {
    // The monitor lives only in this block, while its posted calls stay queued in loop, which
    // outlives it.
    TIdIPAddrMon monitor(loop.Dispatch());
    monitor.SetAddressSource(addresses.Source());
    monitor.SetActive(true);
    ASSERT_TRUE(loop.WaitForPosted(1));
    monitor.SetActive(false);
    const int calls = addresses.Calls();
    loop.RunAll();
    EXPECT_EQ(addresses.Calls(), calls) << "after the stop";
    monitor.SetActive(true);
    // A fresh post is queued just before the monitor is destroyed, and it runs after destruction
    // below.
    ASSERT_TRUE(loop.WaitForPosted(1));
  }
  const int calls = addresses.Calls();
  loop.RunAll();  // the monitor is gone: the sanitizer build would see a use after free
  EXPECT_EQ(addresses.Calls(), calls);
}

TEST(IPAddrMonTest, WithoutDispatchTheMonitorChecksOnItsOwnThread) {
  TFakeAddresses addresses;
  addresses.Set({"172.16.0.1"});
  TIdIPAddrMon monitor;
  monitor.SetAddressSource(addresses.Source());
  monitor.SetActive(true);
  for (int i = 0; i < 3; ++i) {
    // Activation gives call 1; each later call comes from the monitor's own thread at the 500 ms
    // default interval, so calls 2, 3 and 4 follow in turn.
    ASSERT_TRUE(addresses.WaitForCalls(2 + i));
    EXPECT_EQ(monitor.IPAddresses(), std::vector<std::string>{"172.16.0.1"});  // read while it checks
  }
  monitor.SetActive(false);
  const int calls = addresses.Calls();
  // After the stop, ForceCheck still runs one check synchronously.
  monitor.ForceCheck();
  EXPECT_EQ(addresses.Calls(), calls + 1);
}

TEST(IPAddrMonTest, TheRealListHasNoHostNameAddress) {
  TIdIPAddrMon monitor;
  monitor.ForceCheck();
  for (const auto& address : monitor.IPAddresses()) EXPECT_NE(address, "127.0.1.1");
  EXPECT_EQ(monitor.AdapterCount(), static_cast<int>(monitor.IPAddresses().size()));
}

}  // namespace
}  // namespace kobix::settings
