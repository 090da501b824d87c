// Listeners get the host's longest queue of waiting connections unless a length is asked for, and
// address texts are told apart by their kind.

#include "platform/HostNames.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <fstream>

namespace kobix::platform {
namespace {

// The queue length of a listening socket, as the host reports it for listeners.
int BacklogOf(const TSocket& AListener) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(AListener.Handle(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
  return static_cast<int>(info.tcpi_sacked);
}

TEST(ListenBacklogTest, ZeroMeansTheHostsMaximum) {
  int somaxconn = 0;
  std::ifstream("/proc/sys/net/core/somaxconn") >> somaxconn;
  ASSERT_GT(somaxconn, 0);
  EXPECT_EQ(MaxListenBacklog(), somaxconn);
  const TSocket longest = TSocket::Listen("127.0.0.1", 0, 0, false);
  EXPECT_EQ(BacklogOf(longest), somaxconn);
  const TSocket asked = TSocket::Listen("127.0.0.1", 0, 15, false);
  EXPECT_EQ(BacklogOf(asked), 15);
}

TEST(AddressTextTest, OnlyWholeAddressesOfTheKindCount) {
  const struct {
    const char* Text;
    bool IPv4, IPv6;
  } rows[] = {
      {"127.0.0.1", true, false},  {"::1", false, true},        {"fe80::1", false, true}, {"127.0.0", false, false},
      {"256.0.0.1", false, false}, {"localhost", false, false}, {"", false, false},       {"1.2.3.4 ", false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsAddressText(row.Text, TIPVersion::IPv4), row.IPv4) << row.Text;
    EXPECT_EQ(IsAddressText(row.Text, TIPVersion::IPv6), row.IPv6) << row.Text;
  }
}

}  // namespace
}  // namespace kobix::platform
