/*
 * Tests a log store of fixed capacity. Once the store is full, each add drops the oldest entry,
 * while a list taken earlier with Clone keeps what it held. Items filters the entries by port and
 * keeps their arrival order.
 */
#include "log/ServerLogUnit.h"

#include <gtest/gtest.h>

#include <thread>

namespace kobix::log {
namespace {

TEST(ServerLogTest, FullStoreDropsExactlyTheOldestEntry) {
  TServerLog store(1000);
  // Fills the store exactly to capacity, so the next add must evict.
  for (int i = 0; i < 1000; ++i) store.AddLog(0, 0, std::to_string(i));
  TLogItemList before = store.Clone();

  store.AddLog(0, 0, "1000");

  TLogItemList after = store.Clone();
  ASSERT_EQ(store.Count(), 1000u);
  EXPECT_EQ(after.front()->GetLog(), "1");
  EXPECT_EQ(after.back()->GetLog(), "1000");
  // A snapshot taken before the eviction still reads the evicted entry.
  EXPECT_EQ(before.front()->GetLog(), "0");
}

TEST(ServerLogTest, ItemsSelectsOnePortInArrivalOrder) {
  TServerLog store(10);
  store.AddLog(0x7F000001, 5000, "a");
  store.AddLog(0, 0, "status");
  store.AddLog(0x7F000001, 5001, "b");
  store.AddLog(0x7F000001, 5000, "c");

  TLogItemList port5000 = store.Items(5000);
  ASSERT_EQ(port5000.size(), 2u);
  EXPECT_EQ(port5000[0]->GetLog(), "a");
  EXPECT_EQ(port5000[1]->GetLog(), "c");
  // Port 0 is filtered like any other value and matches only the entry added with it.
  ASSERT_EQ(store.Items(0).size(), 1u);
  EXPECT_EQ(store.Items(0)[0]->GetLog(), "status");
  EXPECT_TRUE(store.Items(6000).empty());
}

TEST(ServerLogTest, ConcurrentAddsAreAllKeptWithinCapacity) {
  TServerLog store(300);
  auto add = [&store](uint16_t APort) {
    for (int i = 0; i < 200; ++i) {
      store.AddLog(1, APort, "x");
      ASSERT_LE(store.Count(), 300u);
    }
  };
  std::thread first(add, 1), second(add, 2);
  first.join();
  second.join();
  // Two threads add 200 each, 400 in all, into 300 slots, so the store ends exactly full and the
  // two ports' counts sum to 300.
  EXPECT_EQ(store.Count(), 300u);
  EXPECT_EQ(store.Items(1).size() + store.Items(2).size(), 300u);
}

}  // namespace
}  // namespace kobix::log
