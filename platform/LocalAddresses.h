#pragma once

#include <string>
#include <vector>

namespace kobix::platform {

/// One IPv4 address of one network interface.
struct TInterfaceAddress {
  std::string Interface;  // the interface's name, as "eth0"
  std::string Address;    // dotted decimal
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

}  // namespace kobix::platform
