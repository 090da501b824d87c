#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kobix::log {

/// A client's address in the activity log: an IPv4 address as its 32-bit number (a.b.c.d is
/// a·2^24 + b·2^16 + c·2^8 + d), or an IPv6 address as the text the socket layer gives it. The
/// default value, like the IPv4 number 0, is no address.
class TIPAddress {
 public:
  TIPAddress() = default;
  TIPAddress(uint32_t AIPv4) : FIPv4(AIPv4) {}  // NOLINT: an IPv4 number is an address
  static TIPAddress IPv6(std::string AText);

  /// The IPv4 number; 0 for an IPv6 address and for none.
  uint32_t IPv4() const { return FIPv4; }
  bool IsIPv6() const { return !FIPv6.empty(); }
  bool Empty() const { return FIPv4 == 0 && FIPv6.empty(); }
  /// "a.b.c.d" for IPv4, the IPv6 text as it came.
  std::string ToString() const;

  bool operator==(const TIPAddress&) const = default;

 private:
  uint32_t FIPv4 = 0;
  std::string FIPv6;
};

/// The address of a peer's text: a dotted IPv4 address or an IPv6 address (a text with a colon, as
/// the socket layer writes it); none for any other text.
std::optional<TIPAddress> ParseIPAddress(const std::string& AText);

}  // namespace kobix::log
