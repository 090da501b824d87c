/*
 * Builds and prints the activity log's client addresses, reading a peer's text as IPv4 first and
 * as IPv6 only when that fails.
 */
#include "log/IPAddress.h"

#include "log/TraceParser.h"

namespace kobix::log {

TIPAddress TIPAddress::IPv6(std::string AText) {
  TIPAddress address;
  address.FIPv6 = std::move(AText);
  return address;
}

std::string TIPAddress::ToString() const { return IsIPv6() ? FIPv6 : FormatIPv4(FIPv4); }

std::optional<TIPAddress> ParseIPAddress(const std::string& AText) {
  if (const auto v4 = ParseIPv4(AText)) return TIPAddress(*v4);
  // Any text holding a colon passes as IPv6 unchecked.
  if (AText.find(':') != std::string::npos) return TIPAddress::IPv6(AText);
  return std::nullopt;
}

}  // namespace kobix::log
