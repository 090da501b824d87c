/*
 * Drives a real kobix-serverd process through TDaemonRun, serving a fixture-owned temporary tree
 * as alias A, and checks its standard output and transfer log afterwards. Each server test starts
 * the daemon on port 0, reads back the chosen port and runs the same session from Transfer. Output
 * is inspected only after Stop has returned 0, so every line of the session has been written by
 * then. Lines and Fields split the captured text into lines and into whitespace-separated words
 * for these checks.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "common/DataConnection.h"
#include "common/FtpTestClient.h"
#include "common/TempTree.h"
#include "e2e/DaemonRun.h"

// kobix-serverd's lines about finished transfers: --print-transfers prints one per finished or
// aborted file transfer (also with --quiet), --transfer-log appends one xferlog line each; without
// them neither appears.

namespace kobix::test {
namespace {

// Only the --help test uses it, to wait for a process that exits on its own.
constexpr int ExitWaitMs = 15000;  // a hang detector, not a speed limit

// Splits with getline, so a trailing newline adds no empty last entry: "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> lines;
  std::istringstream stream(AText);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Splits with operator>>, so a run of spaces counts as one separator: "a  b" gives two fields.
std::vector<std::string> Fields(const std::string& ALine) {
  std::istringstream stream(ALine);
  std::vector<std::string> fields;
  for (std::string field; stream >> field;) fields.push_back(field);
  return fields;
}

class ServerdTransfersTest : public ::testing::Test {
 protected:
  // hello.txt holds 6 bytes ("hello\n"), the size that the printed and logged download lines
  // expect.
  ServerdTransfersTest() {
    FTree.MakeFolder("served");
    FTree.WriteFile("served/hello.txt", "hello\n");
  }

  // Downloads hello.txt, uploads up.bin (3 bytes), and lists the folder (no transfer); returns
  // the client's address and port as the lines name it.
  std::string Transfer(uint16_t APort) {
    auto client = TFtpTestClient::LoggedIn(APort, "u", "secret");
    // The transfer lines are expected to start with this text, built from the client's own local
    // port.
    const std::string peer = "127.0.0.1:" + std::to_string(client->Socket().LocalAddress().Port);
    EXPECT_EQ(client->Command("TYPE I").Code, 200);
    {
      const platform::TSocket data = OpenPassive(*client);
      EXPECT_EQ(client->Command("RETR /A/hello.txt").Code, 150);
      EXPECT_EQ(ReadAll(data), "hello\n");
      EXPECT_EQ(client->ReadReply().Code, 226);
    }
    {
      platform::TSocket data = OpenPassive(*client);
      EXPECT_EQ(client->Command("STOR /A/up.bin").Code, 150);
      data.SendAll("abc", 3);
      // Replacing the socket with an empty one drops the data connection, which ends the 3-byte
      // upload before the final reply is read.
      data = platform::TSocket();
      EXPECT_EQ(client->ReadReply().Code, 226);
    }
    {
      const platform::TSocket data = OpenPassive(*client);
      // Only the reply class is checked (any 1xx). A listing is not a file transfer, so it must
      // add no transfer line.
      EXPECT_EQ(client->Command("NLST /A").Code / 100, 1);
      ReadAll(data);
      EXPECT_EQ(client->ReadReply().Code, 226);
    }
    EXPECT_EQ(client->Command("QUIT").Code, 221);
    return peer;
  }

  // Port 0 lets the system choose the port, which ReadListeningPort reports. The password comes
  // from PW, which each test passes as PW=secret. AMore goes last.
  std::vector<std::string> Arguments(std::vector<std::string> AMore) const {
    std::vector<std::string> arguments{
        "--port", "0", "--read-write", "--user", "u", "--password-env", "PW", "--folder", "A=" + FTree.Path("served")};
    arguments.insert(arguments.end(), AMore.begin(), AMore.end());
    return arguments;
  }

  TTempTree FTree;
};

TEST_F(ServerdTransfersTest, EachFinishedTransferIsPrintedAndLogged) {
  const std::string log = FTree.Path("xferlog");
  TDaemonRun run(Arguments({"--quiet", "--print-transfers", "--transfer-log=" + log}), {"PW=secret"});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  const std::string peer = Transfer(port);
  ASSERT_EQ(run.Stop(), 0);
  const std::vector<std::string> output = Lines(run.RemainingOutput());
  std::vector<std::string> printed;
  for (const std::string& line : output)
    if (line.find("Transfer ") != std::string::npos) printed.push_back(line);
  // Exactly two lines, the download and then the upload, in session order; the NLST listing adds
  // none.
  ASSERT_EQ(printed.size(), 2u) << run.RemainingOutput();
  // rfind(..., 0) == 0 is a starts-with test; the rest of the line holds the duration and rate
  // checked next.
  EXPECT_EQ(printed[0].rfind(peer + " Transfer complete: download /A/hello.txt, 6 bytes, ", 0), 0u) << printed[0];
  EXPECT_EQ(printed[1].rfind(peer + " Transfer complete: upload /A/up.bin, 3 bytes, ", 0), 0u) << printed[1];
  for (const std::string& line : printed) EXPECT_NE(line.find(" s, "), std::string::npos) << line;
  for (const std::string& line : printed) EXPECT_EQ(line.substr(line.size() - 2), "/s") << line;
  // --quiet still holds for everything else.
  for (const std::string& line : output) EXPECT_EQ(line.find("Recv :"), std::string::npos) << line;

  const std::vector<std::string> logged = Lines(FTree.ReadFile("xferlog"));
  ASSERT_EQ(logged.size(), 2u);
  const std::vector<std::vector<std::string>> expected = {
      {"127.0.0.1", "6", "/A/hello.txt", "b", "_", "o", "r", "u", "ftp", "0", "*", "c"},
      {"127.0.0.1", "3", "/A/up.bin", "b", "_", "i", "r", "u", "ftp", "0", "*", "c"}};
  for (size_t i = 0; i < logged.size(); ++i) {
    std::vector<std::string> fields = Fields(logged[i]);
    // A standard xferlog line has 18 fields. The first six (five date and time words plus the
    // transfer seconds) change from run to run and are dropped. That leaves host, size, name, type
    // b, action _, direction o (out) or i (in), and the remaining fields, all compared exactly.
    ASSERT_EQ(fields.size(), 18u) << logged[i];
    fields.erase(fields.begin(), fields.begin() + 6);
    EXPECT_EQ(fields, expected[i]);
  }
}

// A run appends to the log it finds.
TEST_F(ServerdTransfersTest, TheLogIsAppendedTo) {
  // The old line must stay first, so the expected three lines are that line plus the two
  // transfers.
  FTree.WriteFile("xferlog", "an older line\n");
  TDaemonRun run(Arguments({"--quiet", "--transfer-log", FTree.Path("xferlog")}), {"PW=secret"});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  Transfer(port);
  ASSERT_EQ(run.Stop(), 0);
  const std::vector<std::string> logged = Lines(FTree.ReadFile("xferlog"));
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], "an older line");
  EXPECT_EQ(run.RemainingOutput().find("Transfer "), std::string::npos) << "printing is off";
}

// Without the options: no transfer line, no log file, the activity lines as before.
TEST_F(ServerdTransfersTest, OffNothingIsPrintedOrWritten) {
  TDaemonRun run(Arguments({}), {"PW=secret"});
  const uint16_t port = run.ReadListeningPort();
  ASSERT_NE(port, 0);
  Transfer(port);
  ASSERT_EQ(run.Stop(), 0);
  const std::string output = run.RemainingOutput();
  // Without --quiet the daemon still echoes received commands.
  EXPECT_NE(output.find("Recv : RETR /A/hello.txt"), std::string::npos) << output;
  EXPECT_EQ(output.find("Transfer "), std::string::npos) << output;
  EXPECT_FALSE(FTree.Exists("xferlog"));
}

TEST_F(ServerdTransfersTest, HelpNamesTheOptions) {
  // --help needs no folder or password and exits by itself.
  TDaemonRun run({"--help"});
  ASSERT_TRUE(run.WaitExit(ExitWaitMs));
  const std::string usage = run.RemainingOutput();
  EXPECT_NE(usage.find("--print-transfers | --no-print-transfers"), std::string::npos);
  EXPECT_NE(usage.find("--transfer-log=FILE"), std::string::npos);
}

}  // namespace
}  // namespace kobix::test
