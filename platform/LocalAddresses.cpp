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

std::vector<TInterfaceAddress> InterfaceAddresses() {
  std::vector<TInterfaceAddress> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    addresses.push_back({entry->ifa_name ? entry->ifa_name : "", text, (entry->ifa_flags & IFF_LOOPBACK) != 0});
  }
  freeifaddrs(list);
  return addresses;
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
    if (!(fields >> name >> destination >> gateway >> flags >> references >> use >> metric >> mask)) continue;
    try {
      const unsigned long up = std::stoul(flags, nullptr, 16) & 0x1;  // RTF_UP
      if (!up || std::stoul(destination, nullptr, 16) != 0 || std::stoul(mask, nullptr, 16) != 0) continue;
      const unsigned long cost = std::stoul(metric);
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
  std::ifstream routes("/proc/self/net/route");
  const std::string table((std::istreambuf_iterator<char>(routes)), std::istreambuf_iterator<char>());
  return OrderLocalAddresses(InterfaceAddresses(), DefaultRouteInterface(table));
}

}  // namespace kobix::platform
