// Aborts as real clients send them, with TCP urgent data: the BSD and inetutils clients and lftp
// send IAC IP IAC urgently and then DM ABOR; a client following RFC 959 to the letter sends IAC IP
// and then the Synch IAC DM with DM urgent; Python's ftplib sends its whole "ABOR" line urgently.
// Each is answered during a download, during a listing and with no transfer, and the session goes
// on. Stray urgent data and broken Telnet sequences cost at most the line they arrive in.

#include "EngineFixture.h"
#include "LongListing.h"
#include "TransferFixture.h"
#include "common/TempTree.h"
#include "ftp/listing/ListOutput.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <csignal>
#include <string>
#include <vector>

namespace kobix::test {
namespace {

constexpr size_t DownloadSize = 48 * 1024 * 1024;  // far more than the sockets buffer

// One piece of what a client writes on its control connection: ordinary bytes, or bytes sent as
// urgent data (the last of them carries the urgent mark).
struct TPiece {
  std::string Bytes;
  bool Urgent = false;
};

using TPieces = std::vector<TPiece>;

const std::string IAC = "\xff", IP = "\xf4", DM = "\xf2";

void Send(const TFtpTestClient& AClient, const TPieces& APieces) {
  for (const TPiece& piece : APieces) {
    const ssize_t sent =
        ::send(AClient.Socket().Handle(), piece.Bytes.data(), piece.Bytes.size(), piece.Urgent ? MSG_OOB : 0);
    ASSERT_EQ(sent, static_cast<ssize_t>(piece.Bytes.size()));
  }
}

struct TAbortStyle {
  const char* Name;
  TPieces Pieces;
};

const std::vector<TAbortStyle> AbortStyles = {
    {"BSD", {{IAC + IP + IAC, true}, {DM + "ABOR\r\n"}}},
    {"RFC959Synch", {{IAC + IP}, {IAC + DM, true}, {"ABOR\r\n"}}},
    {"Python", {{"ABOR\r\n", true}}},
};

// An engine serving one long file and one long listing.
class UrgentAbort : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::signal(SIGPIPE, SIG_IGN);
    Tree = new kobix::test::TTempTree;
    Tree->WriteFile("long.bin", Pattern(DownloadSize, 7));
    Engine = new TEngineFixture;
    ftp::TIdFTPServer& server = Engine->Server();
    // Passive listeners take a free port of the service's range: the engine alone would bind port
    // 20 every time, which another test program running at the same moment may hold.
    server.OnPASVBeforeBind = [](ftp::TIdFTPServerContext&, std::string&, uint16_t& AMin, uint16_t& AMax,
                                 platform::TIPVersion) {
      AMin = 20;
      AMax = 65535;
    };
    server.OnRetrieveFile = [](ftp::TIdFTPServerContext&, const std::string& AName,
                               ftp::TIdFTPServer::TStreamPtr& AStream) {
      AStream = std::make_unique<platform::TFileStream>(Tree->Root() + AName, platform::TFileOpenMode::fomRead);
    };
    server.OnListDirectory = LongListing();
    Engine->Start();
  }
  static void TearDownTestSuite() {
    delete Engine;
    delete Tree;
  }

  static kobix::test::TTempTree* Tree;
  static TEngineFixture* Engine;
};

kobix::test::TTempTree* UrgentAbort::Tree = nullptr;
TEngineFixture* UrgentAbort::Engine = nullptr;

// Starts a transfer, takes a first part of its data, aborts it in the given style and drains the
// rest; the transfer must end early with 226 for the ABOR and 426 for the transfer.
void AbortTransfer(TFtpTestClient& AClient, const std::string& ACommand, size_t AFullSize, const TPieces& AAbort) {
  platform::TSocket data = OpenPassive(AClient);
  const TReply preliminary = AClient.Command(ACommand);
  ASSERT_TRUE(preliminary.Code == 150 || preliminary.Code == 125) << preliminary.Lines[0];
  const std::string first = ReadSome(data, 64 * 1024);
  Send(AClient, AAbort);
  const size_t received = first.size() + ReadAll(data).size();
  EXPECT_LT(received, AFullSize);
  EXPECT_EQ(AClient.ReadReply().Lines[0], "226 Closing data connection.");
  EXPECT_EQ(AClient.ReadReply().Lines[0], "426 Data connection closed abnormally.");
}

TEST_F(UrgentAbort, EveryStyleEndsADownload) {
  for (const TAbortStyle& style : AbortStyles) {
    SCOPED_TRACE(style.Name);
    auto client = Engine->LoggedIn();
    AbortTransfer(*client, "RETR /long.bin", DownloadSize, style.Pieces);
    EXPECT_EQ(client->Command("NOOP").Lines[0], "200 NOOP Command successful.");
  }
}

TEST_F(UrgentAbort, EveryStyleEndsAListing) {
  for (const TAbortStyle& style : AbortStyles) {
    SCOPED_TRACE(style.Name);
    auto client = Engine->LoggedIn();
    AbortTransfer(*client, "LIST", LongListingEntries * 200, style.Pieces);
    EXPECT_EQ(client->Command("NOOP").Lines[0], "200 NOOP Command successful.");
  }
}

TEST_F(UrgentAbort, EveryStyleIsAnsweredWithoutATransfer) {
  for (const TAbortStyle& style : AbortStyles) {
    SCOPED_TRACE(style.Name);
    auto client = Engine->LoggedIn();
    Send(*client, style.Pieces);
    EXPECT_EQ(client->ReadReply().Lines[0], "226 ABOR Command successful.");
    EXPECT_EQ(client->Command("NOOP").Lines[0], "200 NOOP Command successful.");
  }
}

// A download aborted and the next one taken whole on the same session: nothing of the aborted
// transfer's Telnet bytes is left to spoil the following lines.
TEST_F(UrgentAbort, TheNextDownloadAfterAnAbortIsWhole) {
  auto client = Engine->LoggedIn();
  AbortTransfer(*client, "RETR /long.bin", DownloadSize, AbortStyles[0].Pieces);
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("RETR /long.bin").Code, 150);
  EXPECT_EQ(ReadAll(data).size(), DownloadSize);
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
}

// Urgent data during a download that is no abort: the transfer runs to its end, and the lines
// are answered after it as any other line would be.
TEST_F(UrgentAbort, StrayUrgentDataDuringADownloadWaitsForItsEnd) {
  auto client = Engine->LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("RETR /long.bin").Code, 150);
  std::string received = ReadSome(data, 64 * 1024);
  Send(*client, {{IAC + IP, true}, {"SYST\r\n"}});  // an Interrupt Process without its Synch: the line is lost
  Send(*client, {{IAC + DM, true}, {"NOOP\r\n"}});  // a Synch without Interrupt Process: an ordinary line
  Send(*client, {{"xyz\r\n", true}});               // urgent text that is no command
  received += ReadAll(data);
  EXPECT_EQ(received.size(), DownloadSize);
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
  EXPECT_EQ(client->ReadReply().Lines[0], "200 NOOP Command successful.");
  EXPECT_EQ(client->ReadReply().Lines[0], "500 'XYZ': command not understood.");
  EXPECT_EQ(client->Command("NOOP").Lines[0], "200 NOOP Command successful.");
}

struct TStrayCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TStrayCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  bool LoggedIn;
  TPieces Pieces;
  std::vector<std::string> Replies;  // the first line of each reply the pieces get, in order
};

class StrayUrgentData : public UrgentAbort, public ::testing::WithParamInterface<TStrayCase> {};

// Whatever arrived, the session then answers a command at once.
TEST_P(StrayUrgentData, CostsAtMostItsLine) {
  const TStrayCase& c = GetParam();
  auto client = c.LoggedIn ? Engine->LoggedIn() : Engine->Connect();
  Send(*client, c.Pieces);
  for (const std::string& reply : c.Replies) EXPECT_EQ(client->ReadReply().Lines[0], reply);
  EXPECT_EQ(client->Command("NOOP").Lines[0], "200 NOOP Command successful.");
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrayUrgentData,
    ::testing::Values(
        TStrayCase{"BSDAbortBeforeLogin", false, {{IAC + IP + IAC, true}, {DM + "ABOR\r\n"}}, {"530 Not logged in."}},
        TStrayCase{"PythonAbortBeforeLogin", false, {{"ABOR\r\n", true}}, {"530 Not logged in."}},
        TStrayCase{"UrgentUserLine", false, {{"USER user\r\n", true}}, {"331 User name okay, need password."}},
        TStrayCase{"InterruptMidLineDropsItsStart",
                   true,
                   {{"NO"}, {IAC + IP + IAC, true}, {DM + "NOOP\r\n"}},
                   {"200 NOOP Command successful."}},
        TStrayCase{
            "UrgentBytesMidLineStayInIt", true, {{"NO"}, {"OP", true}, {"\r\n"}}, {"200 NOOP Command successful."}},
        TStrayCase{"LoneInterruptLosesOneLine", true, {{IAC + IP + "SYST\r\n"}}, {}},
        TStrayCase{"LoneUrgentInterruptLosesOneLine", true, {{IAC + IP, true}, {"SYST\r\n"}}, {}},
        TStrayCase{"InterruptThenOtherCommandLosesOneLine", true, {{IAC + IP + IAC + "\xf1" + "SYST\r\n"}}, {}},
        TStrayCase{"DataMarkWithoutInterrupt", true, {{IAC + DM, true}, {"SYST\r\n"}}, {"215 UNIX Type: L8"}},
        TStrayCase{"UrgentTextThatIsNoCommand", true, {{"xyz\r\n", true}}, {"500 'XYZ': command not understood."}},
        TStrayCase{"UrgentEmptyLine", true, {{"\r\n", true}}, {}},
        TStrayCase{
            "UrgentLoneIAC", true, {{IAC, true}, {IAC + "SYST\r\n"}}, {"500 '\xc3\xbfSYST': command not understood."}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace kobix::test
