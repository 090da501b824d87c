// Arranging data connections: PORT, EPRT, PASV, EPSV, SPSV and their refusals, over a live session.

#include "TransferFixture.h"

#include "ftp/data/SimpleServer.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace kobix::test {
namespace {

// One engine serves every test of this suite: it is built and started in SetUpTestSuite and
// deleted in TearDownTestSuite, and each test opens its own client on it, so the tests share the
// file tree.
class DataPortEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Engine = new TTransferEngine;
    // "file body" is the text that every retrieval in this suite compares against.
    Engine->Tree.WriteFile("f.txt", "file body");
    Engine->Start();
  }
  static void TearDownTestSuite() { delete Engine; }
  // Static because gtest constructs a new fixture object for each test, while the engine has to
  // last for the whole suite.
  static TTransferEngine* Engine;
};

TTransferEngine* DataPortEngine::Engine = nullptr;

// Name feeds both the printer and the test-name lambda of the instantiation, so each name must be
// unique and usable as a test identifier.
struct TPortCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TPortCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  std::string Line;
  std::string Reply;  // the whole reply line
};

class DataPortReplies : public DataPortEngine, public ::testing::WithParamInterface<TPortCase> {};

// The case is compared through ReadLine, so Reply must be the exact raw first line, spacing
// included.
TEST_P(DataPortReplies, AnswersExactly) {
  auto client = Engine->LoggedIn();
  client->SendLine(GetParam().Line);
  EXPECT_EQ(client->ReadLine(), GetParam().Reply);
}

// Evaluated at static initialisation, before any test runs. With IPv6 on the host, family 2 is
// refused as a mismatch with the IPv4 control connection; without it, it is refused as
// unsupported.
const std::string IPv6Mismatch = platform::IPv6Supported() ? "522 Network protocol mismatch, use (1)"
                                                           : "522 Network protocol not supported, use (1)";
// A non-numeric EPSV argument lists the families the host can use: (1,2) with IPv6, (1) without.
const std::string EPSVNotNumber = platform::IPv6Supported() ? "522 Network protocol not supported, use (1,2)"
                                                            : "522 Network protocol not supported, use (1)";

// PORT's last two fields are the high and low byte of the port. 4,0 gives 4*256+0 = 1024, the top
// of the reserved range, so it gets 504; 4,1 gives 1025 and is accepted; 256,0 gives 65536 and
// 1000,1000 gives 257000, both past 65535, so they get 501.
INSTANTIATE_TEST_SUITE_P(
    Table, DataPortReplies,
    ::testing::Values(
        TPortCase{"PortReservedTop", "PORT 127,0,0,1,4,0",
                  "504 PORT/EPRT Command disabled for reserved port range (1-1024)."},
        TPortCase{"PortFirstFree", "PORT 127,0,0,1,4,1", "200 PORT Command successful."},
        TPortCase{"PortFieldsTrimmed", "PORT 127,0,0,1, 4 , 1 ", "200 PORT Command successful."},
        TPortCase{"PortAddressComparedAsText", "PORT 127,000,0,1,20,0",
                  "504 Data port can only be used by the same IP address used by the control connection."},
        TPortCase{"PortOtherHost", "PORT 10,0,0,1,20,0",
                  "504 Data port can only be used by the same IP address used by the control connection."},
        TPortCase{"PortAbove65535", "PORT 127,0,0,1,256,0", "501 Error in parameters to PORT"},
        TPortCase{"PortFarAbove65535", "PORT 127,0,0,1,1000,1000", "501 Error in parameters to PORT"},
        // Malformed addresses and port 0 are refused before anything could be armed.
        TPortCase{"PortNotANumber", "PORT 127,0,0,1,x,1", "501 Error in parameters to PORT"},
        TPortCase{"PortMissingFields", "PORT 127,0,0,1", "501 Error in parameters to PORT"},
        TPortCase{"PortExtraField", "PORT 127,0,0,1,4,1,9", "501 Error in parameters to PORT"},
        TPortCase{"PortAddressByteAbove255", "PORT 127,0,0,256,4,1", "501 Error in parameters to PORT"},
        TPortCase{"PortNegativeByte", "PORT 127,0,0,1,-1,4", "501 Error in parameters to PORT"},
        TPortCase{"PortZero", "PORT 127,0,0,1,0,0", "501 Error in parameters to PORT"},
        TPortCase{"EprtAccepted", "EPRT |1|127.0.0.1|5000|", "200 EPRT Command successful."},
        TPortCase{"EprtOtherDelimiter", "EPRT !1!127.0.0.1!5000!", "200 EPRT Command successful."},
        TPortCase{"EprtIPv6OnIPv4", "EPRT |2|::1|5000|", IPv6Mismatch},
        TPortCase{"EprtUnknownProtocol", "EPRT |3|x|5000|", "522 Network protocol mismatch, use (1)"},
        TPortCase{"EprtPortZero", "EPRT |1|127.0.0.1|0|", "501 Invalid port number"},
        TPortCase{"EprtPortNotANumber", "EPRT |1|127.0.0.1|x|", "501 Invalid port number"},
        TPortCase{"EprtAbove65535", "EPRT |1|127.0.0.1|70000|", "501 Error in parameters to EPRT"},
        TPortCase{"EprtReserved", "EPRT |1|127.0.0.1|1024|",
                  "504 PORT/EPRT Command disabled for reserved port range (1-1024)."},
        TPortCase{"EprtNoAddress", "EPRT |1||5000|", "501 Invalid IP Address"},
        TPortCase{"EprtShortAddress", "EPRT |1|127.0.0|5000|", "501 Invalid IP Address"},
        TPortCase{"EprtHostName", "EPRT |1|localhost|5000|", "501 Invalid IP Address"},
        TPortCase{"EprtMalformedAddressInReservedRange", "EPRT |1|1.2.3|21|", "501 Invalid IP Address"},
        TPortCase{"EprtOtherHost", "EPRT |1|10.0.0.1|5000|",
                  "504 Data port can only be used by the same IP address used by the control connection."},
        TPortCase{"EprtNoParameter", "EPRT", "501 Invalid number of arguments EPRT"},
        TPortCase{"EpsvUnknownProtocol", "EPSV 3", "522 Protocol not supported, use (1)"},
        TPortCase{"EpsvNotANumber", "EPSV x", EPSVNotNumber}, TPortCase{"EpsvIPv6OnIPv4", "EPSV 2", IPv6Mismatch},
        TPortCase{"EpsvAll", "EPSV ALL", "200  EPSV ALL sent, now only accepting EPSV connections"},
        TPortCase{"EpsvAllLowerCase", "epsv all", "200  EPSV ALL sent, now only accepting EPSV connections"},
        TPortCase{"SscnWithoutTLS", "SSCN ON", "550 \"SSCN\" Command not implemented."},
        TPortCase{"CpsvWithoutTLS", "CPSV", "500 'CPSV': command not understood."},
        TPortCase{"RetrWithoutDataPort", "RETR /f.txt", "425 Can't open data connection."},
        TPortCase{"StorWithoutDataPort", "STOR /g.txt", "425 Can't open data connection."}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Each passive form announces its port differently: PASV as six comma fields (address, then two
// port bytes), EPSV between three leading and one trailing delimiter, and SPSV as a bare number.
TEST_F(DataPortEngine, PassiveRepliesAnnounceTheListener) {
  auto client = Engine->LoggedIn();
  const TReply pasv = client->Command("PASV");
  EXPECT_TRUE(std::regex_match(pasv.Lines[0], std::regex(R"(227 Entering Passive Mode \(127,0,0,1,\d+,\d+\)\.)")))
      << pasv.Lines[0];
  const TReply epsv = client->Command("EPSV");
  EXPECT_TRUE(std::regex_match(epsv.Lines[0], std::regex(R"(229 Entering Extended Passive Mode \(\|\|\|\d+\|\))")))
      << epsv.Lines[0];
  EXPECT_EQ(client->Command("EPSV 1").Code, 229);
  const TReply spsv = client->Command("SPSV");
  // SPSV's reply text is the port number alone, so stoi on Text() gives the port used for the
  // connection below.
  EXPECT_TRUE(std::regex_match(spsv.Lines[0], std::regex(R"(227 \d+)"))) << spsv.Lines[0];
  // The announced port is the one that serves the transfer.
  platform::TSocket data = ConnectData(static_cast<uint16_t>(std::stoi(spsv.Text())));
  EXPECT_EQ(client->Command("SPSV").Code, 227);  // and a new setup replaces it
}

// After EPSV ALL, every other way of arranging a data connection gets 501 naming the command word
// the client sent. EPSV itself keeps working, and a full retrieval proves it.
TEST_F(DataPortEngine, EveryOtherSetupIsRefusedAfterEpsvAll) {
  auto client = Engine->LoggedIn();
  ASSERT_EQ(client->Command("EPSV ALL").Code, 200);
  for (const std::string line : {"PASV", "P@SW", "SPSV", "PORT 127,0,0,1,4,1", "EPRT |1|127.0.0.1|5000|"}) {
    // The word is the text before the first space: "PORT 127,..." yields "PORT". A line without a
    // space stays whole, because find returns npos and substr then runs to the end.
    const std::string word = line.substr(0, line.find(' '));
    EXPECT_EQ(client->Command(line).Lines[0], "501 " + word + " not allowed after EPSV ALL");
  }
  const TReply epsv = client->Command("EPSV");
  ASSERT_EQ(epsv.Code, 229);
  platform::TSocket data = ConnectData(AnnouncedPort(epsv));
  EXPECT_EQ(client->Command("RETR /f.txt").Code, 150);
  EXPECT_EQ(ReadAll(data), "file body");
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
}

// The first listener receives a connection but is replaced before it accepts it. Only the
// connection to the second announced port may carry the file.
TEST_F(DataPortEngine, SecondPasvClosesTheFirstListener) {
  auto client = Engine->LoggedIn();
  const TReply first = client->Command("PASV");
  platform::TSocket waiting = ConnectData(AnnouncedPort(first));  // sits in the first listener's queue
  const TReply second = client->Command("PASV");
  ASSERT_EQ(second.Code, 227);
  EXPECT_EQ(ReadAll(waiting), "");  // reset when its listener closed, never served
  platform::TSocket data = ConnectData(AnnouncedPort(second));
  EXPECT_EQ(client->Command("RETR /f.txt").Code, 150);
  EXPECT_EQ(ReadAll(data), "file body");
  EXPECT_EQ(client->ReadReply().Code, 226);
}

// Passive listeners do not all sit on one port: the first takes the highest free one and each
// later one the next free port below the one before.
TEST(PassivePortsTest, GoDownInTurn) {
  // A fresh engine is used so that no earlier listener has already moved the starting point of the
  // port search.
  TTransferEngine engine;
  engine.Start();
  auto client = engine.LoggedIn();
  std::vector<uint16_t> ports;
  // Even i sends PASV and odd i sends EPSV, so both commands draw from the same descending
  // sequence of ports.
  for (int i = 0; i < 4; ++i) ports.push_back(AnnouncedPort(client->Command(i % 2 ? "EPSV" : "PASV")));
  for (size_t i = 1; i < ports.size(); ++i) EXPECT_LT(ports[i], ports[i - 1]) << "listener " << i;
}

// A range searched from its bottom goes on at its top.
TEST(SimpleServerTest, ARangeSearchWrapsFromTheBottomToTheTop) {
  // A held port whose next port is free: other test programs' connections may take any port.
  platform::TSocket held;
  // Zero means no usable pair has been found yet; a listener bound to port 0 always reports the
  // port it actually got, so zero can never be a found port.
  uint16_t bottom = 0;
  for (int attempt = 0; attempt < 100 && bottom == 0; ++attempt) {
    held = platform::TSocket::Listen("127.0.0.1", 0, 1, false, platform::TIPVersion::IPv4);
    const uint16_t port = held.LocalAddress().Port;
    // Port 65535 is skipped because port + 1 would wrap to 0 in uint16_t.
    if (port == 65535) continue;
    try {
      // The probe listener is a temporary that closes at the end of the statement, so it only
      // checks that port + 1 is free. A system_error means the port is taken, and the loop tries a
      // new pair.
      platform::TSocket::Listen("127.0.0.1", static_cast<uint16_t>(port + 1), 1, true, platform::TIPVersion::IPv4);
      bottom = port;
    } catch (const std::system_error&) {
    }
  }
  if (bottom == 0) GTEST_SKIP() << "no free pair of ports";
  // The range holds only bottom and bottom + 1, and the search starts at bottom, which stays held.
  // The listener can only succeed at the other end of the range, bottom + 1, which was free when
  // probed.
  ftp::TIdSimpleServer listener;
  listener.BoundIP = "127.0.0.1";
  listener.BoundPortMin = bottom;
  listener.BoundPortMax = static_cast<uint16_t>(bottom + 1);
  listener.BoundPortStart = bottom;
  listener.BeginListen();
  EXPECT_EQ(listener.LocalAddress().Port, bottom + 1);
}

// PASV arms a listener, then a refused PORT drops it. RETR therefore gets 425, and only a fresh
// passive setup makes transfers work again.
TEST_F(DataPortEngine, RefusedPortLeaves425UntilANewSetup) {
  auto client = Engine->LoggedIn();
  ASSERT_EQ(client->Command("PASV").Code, 227);
  ASSERT_EQ(client->Command("PORT 127,0,0,1,4,0").Code, 504);  // refusal also wins over an earlier setup
  EXPECT_EQ(client->Command("RETR /f.txt").Lines[0], "425 Can't open data connection.");
  platform::TSocket data = OpenPassive(*client);
  EXPECT_EQ(client->Command("RETR /f.txt").Code, 150);
  EXPECT_EQ(ReadAll(data), "file body");
  EXPECT_EQ(client->ReadReply().Code, 226);
}

// Without the same-address rule nothing else stood between a malformed PORT or EPRT and an armed
// channel: port 0 and broken addresses are refused all the same, and nothing is armed.
TEST(DataPortRules, MalformedActiveSetupsArmNothingWithoutTheSameAddressRule) {
  TTransferEngine engine;
  engine.Tree.WriteFile("f.txt", "file body");
  engine.Server().FTPSecurityOptions.RequirePORTFromSameIP = false;
  engine.Start();
  auto client = engine.LoggedIn();
  for (const char* line :
       {"PORT 10,0,0,1,0,0", "PORT 10,0,0,1,4", "PORT 10,0,0,1,4,1,5", "EPRT |1|10.0.0.1|0|", "EPRT |1|10.0.0|5000|"}) {
    // Each line is preceded by PASV, so the following 425 shows that the refusal also cleared the
    // passive setup armed just before it.
    ASSERT_EQ(client->Command("PASV").Code, 227);
    EXPECT_EQ(client->Command(line).Code, 501) << line;
    EXPECT_EQ(client->Command("RETR /f.txt").Lines[0], "425 Can't open data connection.") << line;
  }
}

TEST_F(DataPortEngine, SetupCommandsNeedALogin) {
  // A client built directly, with no login; the first ReadReply consumes the greeting so that each
  // Command reads its own reply.
  auto client = std::make_unique<TFtpTestClient>(Engine->Server().BoundPort());
  client->ReadReply();
  for (const char* line : {"PORT 127,0,0,1,4,1", "EPRT |1|127.0.0.1|5000|", "PASV", "EPSV", "SPSV", "RETR x", "ABOR"})
    EXPECT_EQ(client->Command(line).Lines[0], "530 Not logged in.") << line;
  // SSCN answers 550 before login too, the same reply it gets without TLS in the table.
  EXPECT_EQ(client->Command("SSCN").Code, 550);
}

}  // namespace
}  // namespace kobix::test
