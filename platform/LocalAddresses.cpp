/*
 * Lists the host's own addresses for one family from getifaddrs and orders them, putting first
 * those on the interface that carries the default route. That interface comes from the kernel's
 * route table text under /proc/self/net, parsed by DefaultRouteInterface or
 * DefaultIPv6RouteInterface. OrderLocalAddresses then joins the two lists. For IPv6, loopback
 * entries and addresses ReachableIPv6Address rejects are removed before ordering.
 */
#include "platform/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace kobix::platform {

namespace {

// The addresses of one family (AF_INET or AF_INET6) of the interfaces that are up.
std::vector<TInterfaceAddress> InterfaceAddresses(int AFamily) {
  std::vector<TInterfaceAddress> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Skips entries that have no address, belong to the other family, or whose interface is down.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AFamily || !(entry->ifa_flags & IFF_UP)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* address = AFamily == AF_INET
                              ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr)
                              : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
    inet_ntop(AFamily, address, text, sizeof text);
    addresses.push_back({entry->ifa_name ? entry->ifa_name : "", text, (entry->ifa_flags & IFF_LOOPBACK) != 0});
  }
  freeifaddrs(list);
  return addresses;
}

std::string ReadWhole(const char* APath) {
  std::ifstream file(APath);
  // A file that cannot be opened gives an empty text. The route parsers then find no default
  // route, and ordering prefers no interface.
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string DefaultRouteInterface(const std::string& ARouteTable) {
  std::istringstream table(ARouteTable);
  std::string line, best;
  unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, references, use, metric, mask;
    // Needs eight fields: interface, destination, gateway, flags, references, use, metric and
    // mask. Shorter lines are skipped.
    if (!(fields >> name >> destination >> gateway >> flags >> references >> use >> metric >> mask)) continue;
    try {
      const unsigned long up = std::stoul(flags, nullptr, 16) & 0x1;  // RTF_UP
      // Flags, destination and mask are hexadecimal; a default route has both destination and mask
      // zero.
      if (!up || std::stoul(destination, nullptr, 16) != 0 || std::stoul(mask, nullptr, 16) != 0) continue;
      // The metric is decimal in this table, while the IPv6 table below gives it in hexadecimal.
      const unsigned long cost = std::stoul(metric);
      // Strict "<" keeps the earlier line on a tie. For eth0 at metric 100 and wlan0 at 600, eth0
      // wins.
      if (best.empty() || cost < bestMetric) {
        best = name;
        bestMetric = cost;
      }
    } catch (const std::exception&) {
      continue;  // a line that is not a route
    }
  }
  return best;
}

std::vector<std::string> OrderLocalAddresses(const std::vector<TInterfaceAddress>& AAddresses,
                                             const std::string& ADefaultInterface) {
  std::vector<std::string> first, rest, loopback;
  for (const auto& entry : AAddresses) {
    if (entry.Loopback)
      loopback.push_back(entry.Address);
    else if (!ADefaultInterface.empty() && entry.Interface == ADefaultInterface)
      first.push_back(entry.Address);
    else
      rest.push_back(entry.Address);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first.empty() ? loopback : first;
}

std::vector<std::string> LocalIPv4Addresses() {
  // Through /proc/self: a service that sees only its own processes in /proc (ProcSubset=pid)
  // still has its network namespace's route table there.
  return OrderLocalAddresses(InterfaceAddresses(AF_INET), DefaultRouteInterface(ReadWhole("/proc/self/net/route")));
}

bool ReachableIPv6Address(const std::string& AAddress) {
  in6_addr address{};
  if (inet_pton(AF_INET6, AAddress.c_str(), &address) != 1) return false;
  // Unique local addresses pass this test; site-local, multicast and both IPv4-embedded forms do
  // not.
  return !IN6_IS_ADDR_UNSPECIFIED(&address) && !IN6_IS_ADDR_LOOPBACK(&address) && !IN6_IS_ADDR_LINKLOCAL(&address) &&
         !IN6_IS_ADDR_SITELOCAL(&address) && !IN6_IS_ADDR_MULTICAST(&address) && !IN6_IS_ADDR_V4MAPPED(&address) &&
         !IN6_IS_ADDR_V4COMPAT(&address);
}

std::string DefaultIPv6RouteInterface(const std::string& ARouteTable) {
  constexpr unsigned long RouteUp = 0x0001, RouteReject = 0x0200;
  std::istringstream table(ARouteTable);
  std::string line, best;
  unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
  // The IPv6 table has no title line, so every line is parsed.
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string destination, length, source, sourceLength, nextHop, metric, references, use, flags, name;
    if (!(fields >> destination >> length >> source >> sourceLength >> nextHop >> metric >> references >> use >>
          flags >> name))
      continue;
    try {
      const unsigned long routeFlags = std::stoul(flags, nullptr, 16);
      // A default route is prefix length 0 with an all-zero destination. A rejecting route is
      // skipped even when it is up.
      if (!(routeFlags & RouteUp) || (routeFlags & RouteReject) || std::stoul(length, nullptr, 16) != 0 ||
          destination.find_first_not_of('0') != std::string::npos)
        continue;
      const unsigned long cost = std::stoul(metric, nullptr, 16);
      if (best.empty() || cost < bestMetric) {
        best = name;
        bestMetric = cost;
      }
    } catch (const std::exception&) {
      continue;  // a line that is not a route
    }
  }
  return best;
}

std::vector<std::string> LocalIPv6Addresses() {
  std::vector<TInterfaceAddress> reachable;
  // Loopback interfaces and unreachable addresses are dropped before ordering, so the loopback
  // fallback of OrderLocalAddresses never applies here.
  for (TInterfaceAddress& entry : InterfaceAddresses(AF_INET6))
    if (!entry.Loopback && ReachableIPv6Address(entry.Address)) reachable.push_back(std::move(entry));
  return OrderLocalAddresses(reachable, DefaultIPv6RouteInterface(ReadWhole("/proc/self/net/ipv6_route")));
}

}  // namespace kobix::platform
