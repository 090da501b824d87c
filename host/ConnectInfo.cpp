#include "host/ConnectInfo.h"

namespace kobix::host {

std::string ConnectAddress(const std::string& AIP, uint16_t APort) {
  const std::string host = AIP.find(':') == std::string::npos ? AIP : "[" + AIP + "]";
  return "ftp://" + host + ":" + std::to_string(APort) + "/";
}

std::vector<std::string> ConnectAddresses(const std::vector<std::string>& AIPv4, const std::vector<std::string>& AIPv6,
                                          bool AWithIPv6, uint16_t APort) {
  std::vector<std::string> addresses;
  addresses.reserve(AIPv4.size() + (AWithIPv6 ? AIPv6.size() : 0));
  for (const std::string& address : AIPv4) addresses.push_back(ConnectAddress(address, APort));
  if (AWithIPv6)
    for (const std::string& address : AIPv6) addresses.push_back(ConnectAddress(address, APort));
  return addresses;
}

}  // namespace kobix::host
