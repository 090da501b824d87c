#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kobix::host {

/// What a client needs to reach the server, as the programs show it: the addresses to type or scan
/// and the account to log in with.
struct TConnectInfo {
  bool Listening = false;
  /// The port listened on; while stopped, the one the next start asks for.
  uint16_t Port = 0;
  /// "ftp://<address>:<port>/" for each usable local address: the IPv4 ones in the address
  /// monitor's order (the primary one first), then, when the server listens on IPv6, the IPv6 ones
  /// in brackets.
  std::vector<std::string> Addresses;
  /// The account's user name; with AllowAnonymous, "anonymous" logs in too.
  std::string UserName;
  bool AllowAnonymous = false;

  bool operator==(const TConnectInfo&) const = default;
};

/// "ftp://<address>:<port>/"; an IPv6 address (one with a colon) goes in brackets.
std::string ConnectAddress(const std::string& AIP, uint16_t APort);

/// The connect addresses of the IPv4 addresses and, with AWithIPv6, of the IPv6 ones after them.
std::vector<std::string> ConnectAddresses(const std::vector<std::string>& AIPv4, const std::vector<std::string>& AIPv6,
                                          bool AWithIPv6, uint16_t APort);

}  // namespace kobix::host
