// The facade's network switches: the passive port range and announced address, IPv6 listening
// and the commands over it, and the ban reported as a status.

#include "common/FtpTestClient.h"
#include "common/TempTree.h"
#include "platform/Socket.h"
#include "service/FTPServerUnit.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>

namespace kobix::test {
namespace {

/// A facade serving one folder, /A with a.txt, on a free port, started with the given options.
class TNetworkServer {
 public:
  // Port 0 lets the system choose a free control port, which tests read back through BoundPort.
  // InvalidPassDelay is set to 0 before start so the wrong passwords sent by the ban test are
  // answered at once. A start that fails throws, so no test runs against a server that is not
  // listening.
  explicit TNetworkServer(const service::TNetworkOptions& AOptions) {
    Tree.WriteFile("a/a.txt", "contents of a");
    Server.SetPort(0);
    Server.SetUserName("u");
    Server.SetPassWord("pw");
    Server.SetAliases({{"A", Tree.Path("a")}});
    Server.SetNetworkOptions(AOptions);
    Server.Engine().FTPSecurityOptions.InvalidPassDelay = 0;
    if (!Server.StartServer()) throw std::runtime_error("the server did not start");
  }
  ~TNetworkServer() { Server.StopServer(); }

  // Uses EXPECT rather than ASSERT, so the client is returned even when the greeting (220), USER
  // (331) or PASS (230) reply is wrong, and the calling test goes on to report its own checks.
  std::unique_ptr<TFtpTestClient> LoggedIn(const std::string& AHost = "127.0.0.1") {
    auto client = std::make_unique<TFtpTestClient>(Server.BoundPort(), AHost);
    EXPECT_EQ(client->ReadReply().Code, 220);
    EXPECT_EQ(client->Command("USER u").Code, 331);
    EXPECT_EQ(client->Command("PASS pw").Code, 230);
    return client;
  }

  // Tree is declared before Server, so members are destroyed in the reverse order and the served
  // folder outlives the server.
  kobix::test::TTempTree Tree;
  service::TFTPServer Server;
};

// Takes the port from either reply form. The EPSV form (|||port|) gives it directly. The PASV form
// (h1,h2,h3,h4,p1,p2) gives p1*256+p2; for example (127,0,0,1,195,80) gives 195*256+80 = 50000. A
// reply matching neither form throws, which fails the test.
uint16_t PortOf(const TReply& AReply) {
  std::smatch match;
  const std::string text = AReply.Text();
  if (std::regex_search(text, match, std::regex(R"(\(\|\|\|(\d+)\|\))")))
    return static_cast<uint16_t>(std::stoi(match[1]));
  if (std::regex_search(text, match, std::regex(R"(\(\d+,\d+,\d+,\d+,(\d+),(\d+)\))")))
    return static_cast<uint16_t>(std::stoi(match[1]) * 256 + std::stoi(match[2]));
  throw std::runtime_error("no port in " + text);
}

// Stops when Receive returns 0 because the peer has closed, or when nothing becomes readable
// within the 10000 wait, so a stalled transfer returns what has arrived so far.
std::string ReadAll(const platform::TSocket& ASocket) {
  std::string data;
  char chunk[65536];
  while (platform::WaitReadable(ASocket.Handle(), nullptr, 10000) == platform::TWaitResult::Ready) {
    const size_t count = ASocket.Receive(chunk, sizeof chunk);
    if (count == 0) break;
    data.append(chunk, count);
  }
  return data;
}

// Whether this host can listen on ::1 (IPv6 may be missing or switched off).
bool LoopbackIPv6() {
  // The listener is a temporary that closes as soon as the statement ends; only whether Listen
  // throws matters.
  if (!platform::IPv6Supported()) return false;
  try {
    platform::TSocket::Listen("::1", 0, 1, false, platform::TIPVersion::IPv6);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// With a range, every passive port lies in it and the order cannot be told in advance: the ports do
// not simply count down as they do without a range.
TEST(PassiveRangeTest, PortsAreDrawnFromTheRange) {
  service::TNetworkOptions options;
  options.PassivePortMin = 50000;
  options.PassivePortMax = 50199;
  TNetworkServer server(options);
  auto client = server.LoggedIn();
  std::vector<uint16_t> ports;
  // Sends 24 requests, PASV on even turns and EPSV on odd ones, so both commands draw from the
  // same range.
  for (int i = 0; i < 24; ++i) ports.push_back(PortOf(client->Command(i % 2 ? "EPSV" : "PASV")));
  bool countsDown = true;
  for (size_t i = 0; i < ports.size(); ++i) {
    EXPECT_GE(ports[i], 50000);
    EXPECT_LE(ports[i], 50199);
    // countsDown stays true only if every port is exactly one below the port before it.
    if (i > 0 && ports[i] != ports[i - 1] - 1) countsDown = false;
  }
  EXPECT_FALSE(countsDown);
  // More than 12 distinct ports among 24 replies shows that the ports are not taken from a small
  // set over and over.
  EXPECT_GT(std::set<uint16_t>(ports.begin(), ports.end()).size(), 12u);
}

TEST(PassiveRangeTest, SinglePortRangeServesTransfers) {
  // Listening on port 0 finds a free port, and the temporary listener is closed at the end of the
  // statement so the server can take that port as its one-port range.
  const uint16_t free = platform::TSocket::Listen("127.0.0.1", 0, 1, false).LocalAddress().Port;
  service::TNetworkOptions options;
  options.PassivePortMin = options.PassivePortMax = free;
  TNetworkServer server(options);
  auto client = server.LoggedIn();
  // Runs twice so the second PASV shows the single port is free again once the first transfer has
  // ended.
  for (int i = 0; i < 2; ++i) {
    const TReply reply = client->Command("PASV");
    ASSERT_EQ(PortOf(reply), free);
    // The data connection is opened before RETR so the server finds a peer on its passive
    // listener.
    platform::TSocket data = platform::TSocket::Connect({}, false, {"127.0.0.1", free}, nullptr);
    EXPECT_EQ(client->Command("RETR /A/a.txt").Code, 150);
    EXPECT_EQ(ReadAll(data), "contents of a");
    EXPECT_EQ(client->ReadReply().Code, 226);
  }
}

struct TAnnounceCase {
  // Lets gtest print a row by its Name.
  friend std::ostream& operator<<(std::ostream& AOut, const TAnnounceCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  std::string Address;
  bool LocalForLAN;
  std::string Announced;  // the address part of the 227 reply
};

class PassiveAddressTest : public ::testing::TestWithParam<TAnnounceCase> {};

TEST_P(PassiveAddressTest, PasvAnnouncesIt) {
  service::TNetworkOptions options;
  options.PassiveAddress = GetParam().Address;
  options.PassiveLocalForLAN = GetParam().LocalForLAN;
  TNetworkServer server(options);
  auto client = server.LoggedIn();
  const TReply pasv = client->Command("PASV");
  // The announced address is pasted into the pattern as written, with commas instead of dots, so
  // it needs no escaping. The EPSV check that follows shows the extended reply carries only a
  // port.
  EXPECT_TRUE(std::regex_match(pasv.Lines[0],
                               std::regex("227 Entering Passive Mode \\(" + GetParam().Announced + ",\\d+,\\d+\\)\\.")))
      << pasv.Lines[0];
  EXPECT_TRUE(std::regex_match(client->Command("EPSV").Lines[0],
                               std::regex(R"(229 Entering Extended Passive Mode \(\|\|\|\d+\|\))")));
}

// The lambda makes each row's Name the test's suffix.
INSTANTIATE_TEST_SUITE_P(Table, PassiveAddressTest,
                         ::testing::Values(TAnnounceCase{"NoneGivesTheLocalAddress", "", true, "127,0,0,1"},
                                           TAnnounceCase{"GivenToEveryClient", "203.0.113.5", false, "203,0,113,5"},
                                           TAnnounceCase{"LoopbackClientKeepsTheLocalOne", "203.0.113.5", true,
                                                         "127,0,0,1"},
                                           TAnnounceCase{"NameOfThisHost", "localhost", false, "127,0,0,1"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(IPv6Test, OffByDefault) {
  if (!LoopbackIPv6()) GTEST_SKIP() << "no IPv6 loopback on this host";
  TNetworkServer server({});
  // Without the IPv6 option nothing listens on ::1 at this port, so the connection throws. The
  // IPv4 login after it shows the server is still serving.
  EXPECT_THROW(TFtpTestClient(server.Server.BoundPort(), "::1"), std::system_error);
  server.LoggedIn();
}

struct TIPv6Case {
  friend std::ostream& operator<<(std::ostream& AOut, const TIPv6Case& ACase) { return AOut << ACase.Name; }
  const char* Name;
  std::string Line;
  std::string Reply;
};

class IPv6Commands : public ::testing::TestWithParam<TIPv6Case> {};

TEST_P(IPv6Commands, AnswerAsForAnIPv6Connection) {
  if (!LoopbackIPv6()) GTEST_SKIP() << "no IPv6 loopback on this host";
  service::TNetworkOptions options;
  options.IPv6 = true;
  TNetworkServer server(options);
  auto client = server.LoggedIn("::1");
  // Only the first reply line is compared. Port 5000 in the EPRT rows is never connected to,
  // because no transfer command follows.
  EXPECT_EQ(client->Command(GetParam().Line).Lines[0], GetParam().Reply);
}

// EprtSameAddressOtherText shows the control address is compared as an address, not as text:
// 0:0:0:0:0:0:0:1 is accepted as ::1.
INSTANTIATE_TEST_SUITE_P(
    Table, IPv6Commands,
    ::testing::Values(
        TIPv6Case{"PasvSendsToEpsv", "PASV", "425 PASV cannot name an IPv6 address; use EPSV."},
        TIPv6Case{"PortSendsToEprt", "PORT 127,0,0,1,20,0", "522 Network protocol not supported, use (2)"},
        TIPv6Case{"EprtIPv6", "EPRT |2|::1|5000|", "200 EPRT Command successful."},
        TIPv6Case{"EprtSameAddressOtherText", "EPRT |2|0:0:0:0:0:0:0:1|5000|", "200 EPRT Command successful."},
        TIPv6Case{"EprtOtherAddress", "EPRT |2|::2|5000|",
                  "504 Data port can only be used by the same IP address used by the control connection."},
        TIPv6Case{"EprtIPv4OnIPv6", "EPRT |1|127.0.0.1|5000|", "522 Network protocol mismatch, use (2)"},
        TIPv6Case{"EpsvIPv4OnIPv6", "EPSV 1", "522 Network protocol mismatch, use (2)"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// One server with IPv6 on serves an IPv4 and an IPv6 session at the same time on its single bound
// port.
TEST(IPv6Test, BothFamiliesTransferOnOnePort) {
  if (!LoopbackIPv6()) GTEST_SKIP() << "no IPv6 loopback on this host";
  service::TNetworkOptions options;
  options.IPv6 = true;
  TNetworkServer server(options);
  auto v4 = server.LoggedIn("127.0.0.1");
  auto v6 = server.LoggedIn("::1");
  // Passive over IPv6.
  const TReply epsv = v6->Command("EPSV");
  ASSERT_EQ(epsv.Code, 229);
  {
    platform::TSocket data =
        platform::TSocket::Connect({}, false, {"::1", PortOf(epsv), platform::TIPVersion::IPv6}, nullptr);
    EXPECT_EQ(v6->Command("RETR /A/a.txt").Code, 150);
    EXPECT_EQ(ReadAll(data), "contents of a");
    EXPECT_EQ(v6->ReadReply().Code, 226);
  }
  // Active over IPv6.
  {
    // For active mode the test listens on ::1 and names that port in EPRT; after RETR the server
    // connects to it. The test waits until the listener is readable before calling Accept.
    platform::TSocket listener = platform::TSocket::Listen("::1", 0, 1, false, platform::TIPVersion::IPv6);
    const uint16_t port = listener.LocalAddress().Port;
    EXPECT_EQ(v6->Command("EPRT |2|::1|" + std::to_string(port) + "|").Code, 200);
    EXPECT_EQ(v6->Command("RETR /A/a.txt").Code, 150);
    ASSERT_EQ(platform::WaitReadable(listener.Handle(), nullptr, 10000), platform::TWaitResult::Ready);
    platform::TSocket data = listener.Accept();
    EXPECT_EQ(ReadAll(data), "contents of a");
    EXPECT_EQ(v6->ReadReply().Code, 226);
  }
  // IPv4 sessions are as before.
  EXPECT_TRUE(std::regex_match(v4->Command("PASV").Lines[0],
                               std::regex(R"(227 Entering Passive Mode \(127,0,0,1,\d+,\d+\)\.)")));
}

// With BanAfter at 2, two wrong passwords trigger the ban, so the right password that follows gets
// 421. Exactly one status line must arrive.
TEST(LoginBanStatusTest, BanIsReportedOnce) {
  service::TNetworkOptions options;
  options.BanAfter = 2;
  options.BanMinutes = 5;
  TNetworkServer server(options);
  std::mutex lock;
  std::vector<std::string> statuses;
  // The status callback may run on a server thread, so statuses is guarded by a mutex, which is
  // also held when it is read at the end.
  server.Server.OnStatus = [&](service::TFTPServer&, int, const std::string& AText) {
    std::lock_guard guard(lock);
    statuses.push_back(AText);
  };
  TFtpTestClient client(server.Server.BoundPort());
  client.ReadReply();
  client.Command("USER u");
  client.Command("PASS x");
  client.Command("PASS y");
  EXPECT_EQ(client.Command("PASS pw").Code, 421);
  std::lock_guard guard(lock);
  EXPECT_EQ(statuses, std::vector<std::string>{"Address 127.0.0.1 is refused for 5 minutes after 2 failed logins."});
}

}  // namespace
}  // namespace kobix::test
