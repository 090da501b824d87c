#pragma once

#include <string>
#include <vector>

namespace kobix::platform {

/// One address of one network interface.
struct TInterfaceAddress {
  std::string Interface;  // the interface's name, as "eth0"
  std::string Address;    // dotted decimal (IPv4) or the short text form (IPv6)
  bool Loopback = false;
};

/// The machine's own IPv4 addresses in dotted form, the primary one first: the addresses of the
/// interface that carries the default route, then the others in interface-list order. Loopback
/// addresses are left out unless the machine has no other.
std::vector<std::string> LocalIPv4Addresses();

/// The ordering of LocalIPv4Addresses over a given interface list and default-route interface
/// (empty when there is no default route).
std::vector<std::string> OrderLocalAddresses(const std::vector<TInterfaceAddress>& AAddresses,
                                             const std::string& ADefaultInterface);

/// The interface of the default IPv4 route with the lowest metric in a routing table in the text
/// form of /proc/net/route; empty when the table has no default route that is up.
std::string DefaultRouteInterface(const std::string& ARouteTable);

/// The machine's IPv6 addresses that another machine can reach (global and unique local ones;
/// not loopback, link-local, which would need the interface named, or IPv4-mapped), in their short
/// text form: the addresses of the interface that carries the default IPv6 route first, then the
/// others in interface-list order.
std::vector<std::string> LocalIPv6Addresses();

/// Whether an IPv6 address text names an address another machine can reach (see
/// LocalIPv6Addresses); false for anything that is no IPv6 address.
bool ReachableIPv6Address(const std::string& AAddress);

/// The interface of the default IPv6 route with the lowest metric in a routing table in the text
/// form of /proc/net/ipv6_route; empty when the table has no default route that is up and no
/// rejecting one.
std::string DefaultIPv6RouteInterface(const std::string& ARouteTable);

}  // namespace kobix::platform
