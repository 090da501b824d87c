#include "host/ConnectInfo.h"

#include <gtest/gtest.h>

// The addresses to type: ftp://, the address (an IPv6 one in brackets), the port and a slash; the
// IPv4 addresses first in their order, the IPv6 ones after them only when the server listens on IPv6.

namespace kobix::host {
namespace {

TEST(ConnectInfoTest, AnAddressToType) {
  const std::tuple<const char*, uint16_t, const char*> rows[] = {
      {"192.0.2.2", 2121, "ftp://192.0.2.2:2121/"},
      {"127.0.0.1", 21, "ftp://127.0.0.1:21/"},
      {"2001:db8::2", 2121, "ftp://[2001:db8::2]:2121/"},
      {"fd00::2", 65535, "ftp://[fd00::2]:65535/"},
  };
  for (const auto& [address, port, expected] : rows) EXPECT_EQ(ConnectAddress(address, port), expected);
}

TEST(ConnectInfoTest, IPv4FirstThenIPv6WhenListenedOn) {
  const std::vector<std::string> ipv4{"192.0.2.2", "10.0.0.5"}, ipv6{"2001:db8::2"};
  EXPECT_EQ(ConnectAddresses(ipv4, ipv6, false, 21),
            (std::vector<std::string>{"ftp://192.0.2.2:21/", "ftp://10.0.0.5:21/"}));
  EXPECT_EQ(ConnectAddresses(ipv4, ipv6, true, 21),
            (std::vector<std::string>{"ftp://192.0.2.2:21/", "ftp://10.0.0.5:21/", "ftp://[2001:db8::2]:21/"}));
  EXPECT_EQ(ConnectAddresses({}, ipv6, true, 21), std::vector<std::string>{"ftp://[2001:db8::2]:21/"});
  EXPECT_TRUE(ConnectAddresses({}, {}, true, 21).empty());
}

}  // namespace
}  // namespace kobix::host
