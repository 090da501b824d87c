#pragma once

#include "platform/Socket.h"

#include <optional>
#include <string>

namespace kobix::platform {

/// The IPv4 address of a host: an address text is returned as it is, a name is looked up with the
/// host's resolver (first IPv4 answer). Nothing when the name does not resolve.
std::optional<std::string> ResolveIPv4(const std::string& AHost);

/// Whether an address text is one of a loopback, private (RFC 1918), shared (RFC 6598) or
/// link-local network, IPv4 or IPv6 (unique local fc00::/7, link-local fe80::/10); such clients
/// sit on this side of a NAT router.
bool IsLocalNetworkAddress(const std::string& AIP);

/// Whether a text is an address of the given kind: a dotted IPv4 address, or an IPv6 address.
bool IsAddressText(const std::string& AText, TIPVersion AVersion);

/// Whether two address texts name the same address (IPv6 texts may differ in form, for example
/// "::1" and "0:0:0:0:0:0:0:1"); texts that are no address are compared as they are.
bool SameAddress(const std::string& A, const std::string& B);

}  // namespace kobix::platform
