/*
 * Checks how the local-address helpers pick and order this machine's addresses.
 * OrderLocalAddresses gets hand-made interface lists, and the two default-route functions get
 * route-table text, so their rules are tested without depending on the host. Two tests then read
 * the real machine and check only the form of what comes back.
 */
#include "platform/LocalAddresses.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kobix::platform {
namespace {

TEST(LocalAddressesTest, TheDefaultRouteInterfaceComesFirstAndLoopbackOnlyAlone) {
  // wlan0b gives wlan0 a second address, to check that all of that interface's addresses move to
  // the front together.
  const TInterfaceAddress lo{"lo", "127.0.0.1", true}, eth0{"eth0", "192.168.0.10", false},
      wlan0{"wlan0", "10.0.0.5", false}, wlan0b{"wlan0", "10.0.0.6", false}, docker{"docker0", "172.17.0.1", false};
  struct Row {
    const char* Name;
    std::vector<TInterfaceAddress> List;
    std::string DefaultInterface;
    std::vector<std::string> Expected;
  };
  // Addresses of the default-route interface come first and the rest follow in list order.
  // Loopback is dropped unless it is the only address, even when it carries the route. An
  // interface with no IPv4 address leaves the list order as it is.
  const Row rows[] = {
      {"route on a later interface", {lo, docker, eth0, wlan0}, "wlan0", {"10.0.0.5", "172.17.0.1", "192.168.0.10"}},
      {"all addresses of that interface, in list order",
       {eth0, wlan0, lo, wlan0b},
       "wlan0",
       {"10.0.0.5", "10.0.0.6", "192.168.0.10"}},
      {"no default route: list order", {docker, lo, eth0}, "", {"172.17.0.1", "192.168.0.10"}},
      {"route on an interface without IPv4", {eth0, wlan0}, "tun0", {"192.168.0.10", "10.0.0.5"}},
      {"only loopback", {lo}, "", {"127.0.0.1"}},
      {"loopback carries the route", {lo, eth0}, "lo", {"192.168.0.10"}},
      {"nothing at all", {}, "eth0", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(OrderLocalAddresses(row.List, row.DefaultInterface), row.Expected) << row.Name;
}

TEST(LocalAddressesTest, DefaultRouteInterfaceHasTheLowestMetricAmongRoutesThatAreUp) {
  // Each row appends its tab-separated lines after this header. A Destination of 00000000 marks a
  // default route.
  const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Row {
    const char* Name;
    std::string Lines;
    std::string Expected;
  };
  // The down row differs from an up one only in its Flags field, 0002 against 0003. Lines with too
  // few or unreadable fields are skipped.
  const Row rows[] = {
      {"one default route",
       "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
       "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
       "eth0"},
      {"the lower metric wins",
       "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "eth0"},
      {"a route that is down does not count",
       "eth0\t00000000\t0100A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"
       "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
       "wlan0"},
      {"only network routes", "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", ""},
      {"lines that are not routes", "garbage\nlo\tzz\t00\t1\t0\t0\t0\t0\n\n", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(DefaultRouteInterface(header + row.Lines), row.Expected) << row.Name;
  // Empty text, without even a header, yields no interface.
  EXPECT_EQ(DefaultRouteInterface(""), "");
}

TEST(LocalAddressesTest, ThisMachinesListHoldsDottedAddressesOnly) {
  for (const std::string& address : LocalIPv4Addresses()) {
    int parts[4];
    char end;
    // The %c must stay unmatched: a count of 4 means the text ends right after the fourth number.
    EXPECT_EQ(std::sscanf(address.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &end), 4)
        << address;
    EXPECT_NE(address, "127.0.1.1");
  }
}

TEST(LocalAddressesTest, DefaultIPv6RouteInterfaceSkipsRoutesThatAreDownOrReject) {
  const std::string zero(32, '0');
  // Builds one space-separated line in this order: destination, prefix length, an all-zero source
  // with length 00, an all-zero next hop, metric, two counters, flags and interface name.
  const auto route = [&](const std::string& ADestination, const char* ALength, const char* AMetric, const char* AFlags,
                         const char* AName) {
    return ADestination + " " + ALength + " " + zero + " 00 " + zero + " " + AMetric + " 00000001 00000000 " + AFlags +
           " " + AName + "\n";
  };
  struct Row {
    const char* Name;
    std::string Table;
    std::string Expected;
  };
  // A default route has an all-zero destination and prefix length 00, and the lowest metric wins
  // among those that count. The loopback's reject route never counts, despite its all-zero
  // destination.
  const Row rows[] = {
      {"one default route",
       route("fd000000000000000000000000000000", "40", "00000100", "00000001", "eth0") +
           route(zero, "00", "00000400", "00000003", "eth0"),
       "eth0"},
      {"the lower metric wins",
       route(zero, "00", "00000600", "00000003", "wlan0") + route(zero, "00", "00000100", "00000003", "eth0"), "eth0"},
      {"the loopback's reject route does not count",
       route(zero, "00", "ffffffff", "00200200", "lo") + route(zero, "00", "00000400", "00000003", "wlan0"), "wlan0"},
      {"a route that is down does not count", route(zero, "00", "00000100", "00000002", "eth0"), ""},
      {"only network routes", route("fd000000000000000000000000000000", "40", "00000100", "00000001", "eth0"), ""},
      {"lines that are not routes", "garbage\n" + zero + " zz\n\n", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(DefaultIPv6RouteInterface(row.Table), row.Expected) << row.Name;
}

TEST(LocalAddressesTest, OnlyIPv6AddressesOthersCanReachCount) {
  // Only global and unique-local addresses count. Loopback, unspecified, link-local, site-local,
  // multicast, IPv4-mapped, IPv4 text and non-addresses do not.
  const std::pair<const char*, bool> rows[] = {
      {"2001:db8::10", true},        {"fd00::2", true},  {"::1", false},
      {"fe80::fc:ff:fe00:1", false}, {"::", false},      {"ff02::1", false},
      {"::ffff:192.0.2.1", false},   {"fec0::1", false}, {"192.0.2.1", false},
      {"not an address", false},
  };
  for (const auto& [address, reachable] : rows) EXPECT_EQ(ReachableIPv6Address(address), reachable) << address;
}

TEST(LocalAddressesTest, ThisMachinesIPv6ListHoldsReachableAddressesOnly) {
  // Each address the machine reports must itself pass the reachability rule.
  for (const std::string& address : LocalIPv6Addresses()) EXPECT_TRUE(ReachableIPv6Address(address)) << address;
}

}  // namespace
}  // namespace kobix::platform
