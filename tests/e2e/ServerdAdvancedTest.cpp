/*
 * End-to-end tests that start kobix-serverd as its own process and check its advanced options.
 * Malformed values must end the run with exit status 2 and a message naming the option. Values
 * given with --save must be written to the settings file and apply when a later run starts with
 * only --quiet. The listen queue must follow the host's maximum unless a length is given. The user
 * limit and the sharing of reads of one file must show in the replies FTP clients get. Each test
 * builds its own temporary tree, and blocks end one process's scope before the next step reads
 * what it left.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "common/DataConnection.h"
#include "common/FtpTestClient.h"
#include "common/ServerdProcess.h"
#include "common/TempTree.h"
#include "e2e/DaemonRun.h"

// kobix-serverd's options for the passive range and address, IPv6, the limits and the switches
// back to the old defaults: refused when malformed, kept by --save, and in force at the next start.

namespace kobix::test {
namespace {

// Milliseconds that WaitExit is given below; a run still alive after this counts as hung.
constexpr int ExitWaitMs = 15000;  // a hang detector, not a speed limit

// Takes the data port from a PASV reply. The last two numbers of the parenthesised six are the
// high and the low byte, so (127,0,0,1,195,80) gives 195*256+80 = 50000. A reply without the six
// numbers throws runtime_error carrying the reply text, which fails the calling test.
uint16_t PasvPort(const TReply& AReply) {
  std::smatch match;
  const std::string text = AReply.Text();
  if (!std::regex_search(text, match, std::regex(R"(\(\d+,\d+,\d+,\d+,(\d+),(\d+)\))"))) throw std::runtime_error(text);
  return static_cast<uint16_t>(std::stoi(match[1]) * 256 + std::stoi(match[2]));
}

// Each row is one option with a value it must refuse, or with no value at all. The rows cover a
// reversed, zero-based, single or out-of-range port range, negative or non-numeric numbers, an
// empty value, a missing value, a reply code of 200 and a four-digit one.
TEST(ServerdAdvancedTest, MalformedValuesExitWithTwo) {
  const std::vector<std::vector<std::string>> rows = {
      {"--pasv-ports", "2000-1000"}, {"--pasv-ports", "0-100"},     {"--pasv-ports", "1000"},
      {"--pasv-ports", "1-70000"},   {"--idle-timeout", "-1"},      {"--login-timeout", "x"},
      {"--max-per-address", ""},     {"--ban-after", "ten"},        {"--ban-minutes"},
      {"--stall-timeout", "-5"},     {"--user-limit-reply", "200"}, {"--user-limit-reply", "4210"},
      {"--listen-backlog", "x"},
  };
  for (const auto& arguments : rows) {
    // Each row runs alone, without a folder or account, so the exit status comes from the option
    // check.
    TDaemonRun run(arguments);
    ASSERT_TRUE(run.WaitExit(ExitWaitMs)) << arguments.front();
    EXPECT_EQ(run.ExitStatus(), 2) << arguments.front() << " " << arguments.back();
    const std::string errors = run.Errors();
    // rfind at position 0 tests for a prefix: stderr must start with the program name, and must
    // name the option (front) somewhere.
    EXPECT_EQ(errors.rfind("kobix-serverd: ", 0), 0u) << errors;
    EXPECT_NE(errors.find(arguments.front()), std::string::npos) << errors;
  }
}

// The first run saves every option, and its block ends before the file is read. A second run given
// only --quiet must then serve with the saved values: PASV ports within 50000-50019, and a third
// connection from one address refused because max-per-address is 2.
TEST(ServerdAdvancedTest, SavedOptionsHoldAtTheNextStart) {
  kobix::test::TTempTree tree;
  tree.MakeFolder("served");
  // The config home points into the temporary tree, so the settings land in
  // config/KOBIXServer/settings.json there; PW carries the password that --password-env names.
  const std::vector<std::string> store = {"XDG_CONFIG_HOME=" + tree.Path("config"), "PW=pw"};
  {
    TServerdProcess saver({"--folder",
                           "A=" + tree.Path("served"),
                           "--user",
                           "u",
                           "--password-env",
                           "PW",
                           "--pasv-ports",
                           "50000-50019",
                           "--max-per-address",
                           "2",
                           "--idle-timeout",
                           "300",
                           "--login-timeout",
                           "30",
                           "--ban-after",
                           "10",
                           "--ban-minutes",
                           "5",
                           "--pasv-address",
                           "203.0.113.9",
                           "--shared-reads",
                           "--stall-timeout",
                           "45",
                           "--user-limit-reply",
                           "300",
                           "--listen-backlog",
                           "64",
                           "--recursive-delete",
                           "--outside-link-details",
                           "--save",
                           "--quiet"},
                          store);
  }
  const std::string file = tree.ReadFile("config/KOBIXServer/settings.json");
  // The list includes keys for options not given on the saving command line (IPv6,
  // TlsStrictDataSessions), so --save writes those values as well, not only the given options.
  for (const char* key : {"PasvPortMin", "PasvPortMax", "PasvAddress", "IdleTimeout", "LoginTimeout", "MaxPerAddress",
                          "BanAfter", "BanMinutes", "SharedReads", "IPv6", "StallTimeout", "UserLimitReply",
                          "ListenBacklog", "RecursiveDelete", "OutsideLinkDetails", "TlsStrictDataSessions"})
    EXPECT_NE(file.find(key), std::string::npos) << key;

  TServerdProcess server({"--quiet"}, store);
  TFtpTestClient first(server.Port());
  ASSERT_EQ(first.ReadReply().Code, 220);
  first.Command("USER u");
  ASSERT_EQ(first.Command("PASS pw").Code, 230);
  // Five PASV requests in a row must each fall inside the 20-port range.
  for (int i = 0; i < 5; ++i) {
    const TReply pasv = first.Command("PASV");
    // A loopback client keeps the local address; the port comes from the saved range.
    EXPECT_EQ(pasv.Text().rfind("Entering Passive Mode (127,0,0,1,", 0), 0u) << pasv.Text();
    EXPECT_GE(PasvPort(pasv), 50000);
    EXPECT_LE(PasvPort(pasv), 50019);
  }
  // Together with first these make three connections from 127.0.0.1. With the saved limit of 2 per
  // address, the third is turned away at once, with the 421 as its only line.
  TFtpTestClient second(server.Port());
  ASSERT_EQ(second.ReadReply().Code, 220);
  TFtpTestClient third(server.Port());
  EXPECT_EQ(third.ReadReply().Lines,
            std::vector<std::string>{"421 Too many connections from your address. Try again later."});
}

// The backlog of the listener on APort as the host reports it ("ss"), or -1.
int ListenBacklogOf(uint16_t APort) {
  // ss -H drops the header and -ltn lists listening TCP sockets numerically, filtered to this
  // source port. For a listening socket the Send-Q column holds the backlog, so of the fields
  // state, Recv-Q and Send-Q the third is returned.
  const std::string command = "ss -Hltn 'sport = :" + std::to_string(APort) + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[512] = {};
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  int queued = 0, backlog = -1;
  char state[32] = {};
  // Only the first line is read; no line, or fewer than three fields, gives -1.
  if (!read || std::sscanf(line, "%31s %d %d", state, &queued, &backlog) != 3) return -1;
  return backlog;
}

// Reads the kernel's largest allowed listen queue from /proc; gives -1 when the file cannot be
// opened or holds no number.
int SystemMaxBacklog() {
  FILE* file = std::fopen("/proc/sys/net/core/somaxconn", "r");
  int value = -1;
  if (file) {
    if (std::fscanf(file, "%d", &value) != 1) value = -1;
    std::fclose(file);
  }
  return value;
}

// A connection storm waits in the host's longest queue, not in one of 15.
TEST(ServerdAdvancedTest, TheListenQueueIsTheHostsLongestUnlessGiven) {
  // Skipped rather than failed where ss is absent, since ListenBacklogOf would then only return
  // -1.
  if (std::system("ss -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ss on this host";
  kobix::test::TTempTree tree;
  tree.MakeFolder("served");
  {
    // Without --listen-backlog the queue must equal somaxconn; this block ends the server's scope
    // before the second server starts.
    TServerdProcess server({"--folder", "A=" + tree.Path("served"), "--quiet"});
    EXPECT_EQ(ListenBacklogOf(server.Port()), SystemMaxBacklog());
  }
  TServerdProcess old({"--folder", "A=" + tree.Path("served"), "--quiet", "--listen-backlog", "15"});
  EXPECT_EQ(ListenBacklogOf(old.Port()), 15);
}

// Past the user limit a client gets 421, which it takes as "try again later" (300 only when asked
// for), and the owner sees the refusal in the output, once a minute for one address.
TEST(ServerdAdvancedTest, RefusalsAtTheUserLimitAre421AndNoted) {
  kobix::test::TTempTree tree;
  tree.MakeFolder("served");
  // Runs twice, once with the default reply code (the empty string adds no option) and once with
  // --user-limit-reply 300; the expected line starts with the code in use.
  for (const char* code : {"", "300"}) {
    SCOPED_TRACE(code);
    std::vector<std::string> arguments = {"--folder", "A=" + tree.Path("served"), "--max-users", "1"};
    if (*code) arguments.insert(arguments.end(), {"--user-limit-reply", code});
    TServerdProcess server(arguments);
    TFtpTestClient first(server.Port());
    ASSERT_EQ(first.ReadReply().Code, 220);
    // Three refusals come from one address, yet the output must hold exactly one note, because
    // notes for one address are limited to one a minute.
    for (int i = 0; i < 3; ++i) {
      TFtpTestClient refused(server.Port());
      EXPECT_EQ(refused.ReadReply().Lines, std::vector<std::string>{std::string(*code ? code : "421") +
                                                                    " Too many connections. Try again later."});
    }
    int notes = 0;
    // Reads output lines, each with a 2000 ms wait, until an empty line comes back, and counts the
    // refusal notes among them.
    for (std::string line; !(line = server.ReadOutputLine(2000)).empty();)
      if (line == "Refused a connection from 127.0.0.1: the limit of 1 users is reached.") ++notes;
    EXPECT_EQ(notes, 1);
  }
}

// Downloads of one file share it by default; --exclusive-reads gives back one at a time, and the
// refusal names the client's path, not the server's.
TEST(ServerdAdvancedTest, ReadsAreSharedUnlessExclusiveReadsIsGiven) {
  kobix::test::TTempTree tree;
  // 8 << 20 is 8 MiB (8,388,608 bytes), so the first transfer can still be under way when the
  // second RETR arrives.
  tree.WriteFile("served/big.bin", std::string(8 << 20, 'b'));
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "--exclusive-reads" : "by default");
    std::vector<std::string> arguments = {"--folder", "A=" + tree.Path("served"), "--quiet", "--anonymous"};
    if (exclusive) arguments.push_back("--exclusive-reads");
    TServerdProcess server(arguments);
    auto first = TFtpTestClient::LoggedIn(server.Port(), "anonymous", "me@example.org");
    auto second = TFtpTestClient::LoggedIn(server.Port(), "anonymous", "me@example.org");
    platform::TSocket firstData = OpenPassive(*first);
    // The first RETR gets 150 and its data socket is not read yet, so the file is still open in
    // the first session when the second asks for it.
    ASSERT_EQ(first->Command("RETR /A/big.bin").Code, 150);
    platform::TSocket secondData = OpenPassive(*second);
    const TReply reply = second->Command("RETR /A/big.bin");
    // With --exclusive-reads the second open fails, and the 550 quotes the client path /A/big.bin
    // rather than the file's place on disk. By default both transfers carry the full 8 MiB and end
    // in 226.
    if (exclusive) {
      EXPECT_EQ(reply.Lines,
                std::vector<std::string>{"550 Cannot open file \"/A/big.bin\". Resource temporarily unavailable"});
    } else {
      EXPECT_EQ(reply.Code, 150);
      EXPECT_EQ(ReadAll(secondData).size(), 8u << 20);
      EXPECT_EQ(second->ReadReply().Code, 226);
    }
    // The first transfer must complete in both modes.
    EXPECT_EQ(ReadAll(firstData).size(), 8u << 20);
    EXPECT_EQ(first->ReadReply().Code, 226);
  }
}

}  // namespace
}  // namespace kobix::test
