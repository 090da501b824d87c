#include "host/PeerMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kobix::host {
namespace {

TEST(PeerMapTest, KeepsArrivalOrderAndReplacesInPlace) {
  TPeerMap peers;
  peers.Set(3000, 1);
  peers.Set(1000, 2);
  peers.Set(2000, 3);
  peers.Set(3000, 4);  // the same port again: new address, same place
  peers.Remove(1000);
  peers.Remove(9999);  // not there: nothing happens

  const std::vector<TSession> expected{{3000, 4, ""}, {2000, 3, ""}};
  EXPECT_EQ(peers.Entries(), expected);
  EXPECT_EQ(peers.Count(), 2u);
  EXPECT_EQ(peers.Find(3000), 4u);
  EXPECT_EQ(peers.Find(1000), std::nullopt);
}

// A session's user stays with its port until the port is taken by a new session or goes.
TEST(PeerMapTest, UserNamesBelongToTheirSession) {
  TPeerMap peers;
  peers.Set(3000, 1);
  peers.Set(2000, 2);
  peers.SetUserName(3000, "alice");
  peers.SetUserName(9999, "nobody");  // not there: nothing happens
  EXPECT_EQ(peers.Entries(), (std::vector<TSession>{{3000, 1, "alice"}, {2000, 2, ""}}));
  peers.Set(3000, 5);  // a new session on the same remote port has not logged in yet
  EXPECT_EQ(peers.Entries(), (std::vector<TSession>{{3000, 5, ""}, {2000, 2, ""}}));
}

// Connection threads look ports up while other threads add and remove them; every lookup
// must see either the old or the new address, never anything else (run under the sanitizers, a
// missing lock also shows as a reported race or a crash).
TEST(PeerMapTest, LookupsDuringChangesSeeWholeEntries) {
  TPeerMap peers;
  peers.Set(21, 7);
  std::atomic<bool> stop = false;
  std::atomic<int> bad = 0;
  std::thread reader([&] {
    while (!stop) {
      auto address = peers.Find(21);
      if (!address || (*address != 7 && *address != 8)) ++bad;
      for (const auto& entry : peers.Entries())
        if (entry.Port != 21 && entry.IP != entry.Port) ++bad;
    }
  });
  for (uint32_t i = 0; i < 20000; ++i) {
    const auto port = static_cast<uint16_t>(1000 + i % 64);
    peers.Set(port, port);
    peers.Set(21, i % 2 ? 7 : 8);
    peers.Remove(port);
  }
  stop = true;
  reader.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace kobix::host
