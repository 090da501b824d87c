/*
 * Answers four address questions with the C library's socket functions: getaddrinfo for name
 * lookup, and inet_pton and inet_ntop to parse and print address texts. Each function stands alone
 * and shares no state.
 */
#include "platform/HostNames.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace kobix::platform {

std::optional<std::string> ResolveIPv4(const std::string& AHost) {
  if (AHost.empty()) return std::nullopt;
  in_addr parsed{};
  // An IPv4 address text is returned unchanged, with no lookup.
  if (inet_pton(AF_INET, AHost.c_str(), &parsed) == 1) return AHost;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the first answer is used, and the list is freed before either return below.
  if (getaddrinfo(AHost.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(found);
  if (!ok) return std::nullopt;
  return std::string(text);
}

bool IsLocalNetworkAddress(const std::string& AIP) {
  in_addr v4{};
  if (inet_pton(AF_INET, AIP.c_str(), &v4) == 1) {
    const uint32_t a = ntohl(v4.s_addr);
    const auto in = [a](uint32_t ANetwork, int ABits) { return (a >> (32 - ABits)) == (ANetwork >> (32 - ABits)); };
    return in(0x7F000000, 8) || in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10) ||
           in(0xA9FE0000, 16);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, AIP.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6)) return true;
  if ((v6.s6_addr[0] & 0xFE) == 0xFC) return true;  // unique local
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    return IsLocalNetworkAddress(text);
  }
  return false;
}

bool IsAddressText(const std::string& AText, TIPVersion AVersion) {
  if (AVersion == TIPVersion::IPv6) {
    in6_addr address{};
    return inet_pton(AF_INET6, AText.c_str(), &address) == 1;
  }
  in_addr address{};
  return inet_pton(AF_INET, AText.c_str(), &address) == 1;
}

bool SameAddress(const std::string& A, const std::string& B) {
  in6_addr a{}, b{};
  // Only when both texts parse as IPv6 are the 16 bytes compared; IPv4 texts fall through to plain
  // text equality.
  if (inet_pton(AF_INET6, A.c_str(), &a) == 1 && inet_pton(AF_INET6, B.c_str(), &b) == 1)
    return std::memcmp(&a, &b, sizeof a) == 0;
  return A == B;
}

}  // namespace kobix::platform
