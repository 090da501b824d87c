#include <gtest/gtest.h>

#include <regex>

#include "common/FtpTestClient.h"
#include "common/ServerdProcess.h"
#include "common/TempTree.h"
#include "e2e/DaemonRun.h"

// kobix-serverd's options for the passive range and address, IPv6 and the limits: refused when
// malformed, kept by --save, and in force at the next start.

namespace kobix::test {
namespace {

constexpr int ExitWaitMs = 15000;  // a hang detector, not a speed limit

uint16_t PasvPort(const TReply& AReply) {
  std::smatch match;
  const std::string text = AReply.Text();
  if (!std::regex_search(text, match, std::regex(R"(\(\d+,\d+,\d+,\d+,(\d+),(\d+)\))"))) throw std::runtime_error(text);
  return static_cast<uint16_t>(std::stoi(match[1]) * 256 + std::stoi(match[2]));
}

TEST(ServerdAdvancedTest, MalformedValuesExitWithTwo) {
  const std::vector<std::vector<std::string>> rows = {
      {"--pasv-ports", "2000-1000"}, {"--pasv-ports", "0-100"}, {"--pasv-ports", "1000"},
      {"--pasv-ports", "1-70000"},   {"--idle-timeout", "-1"},  {"--login-timeout", "x"},
      {"--max-per-address", ""},     {"--ban-after", "ten"},    {"--ban-minutes"},
  };
  for (const auto& arguments : rows) {
    TDaemonRun run(arguments);
    ASSERT_TRUE(run.WaitExit(ExitWaitMs)) << arguments.front();
    EXPECT_EQ(run.ExitStatus(), 2) << arguments.front() << " " << arguments.back();
    const std::string errors = run.Errors();
    EXPECT_EQ(errors.rfind("kobix-serverd: ", 0), 0u) << errors;
    EXPECT_NE(errors.find(arguments.front()), std::string::npos) << errors;
  }
}

TEST(ServerdAdvancedTest, SavedOptionsHoldAtTheNextStart) {
  kobix::test::TTempTree tree;
  tree.MakeFolder("served");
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
                           "--save",
                           "--quiet"},
                          store);
  }
  const std::string file = tree.ReadFile("config/KOBIXServer/settings.json");
  for (const char* key : {"PasvPortMin", "PasvPortMax", "PasvAddress", "IdleTimeout", "LoginTimeout", "MaxPerAddress",
                          "BanAfter", "BanMinutes", "SharedReads", "IPv6"})
    EXPECT_NE(file.find(key), std::string::npos) << key;

  TServerdProcess server({"--quiet"}, store);
  TFtpTestClient first(server.Port());
  ASSERT_EQ(first.ReadReply().Code, 220);
  first.Command("USER u");
  ASSERT_EQ(first.Command("PASS pw").Code, 230);
  for (int i = 0; i < 5; ++i) {
    const TReply pasv = first.Command("PASV");
    // A loopback client keeps the local address; the port comes from the saved range.
    EXPECT_EQ(pasv.Text().rfind("Entering Passive Mode (127,0,0,1,", 0), 0u) << pasv.Text();
    EXPECT_GE(PasvPort(pasv), 50000);
    EXPECT_LE(PasvPort(pasv), 50019);
  }
  TFtpTestClient second(server.Port());
  ASSERT_EQ(second.ReadReply().Code, 220);
  TFtpTestClient third(server.Port());
  EXPECT_EQ(third.ReadReply().Lines,
            std::vector<std::string>{"421 Too many connections from your address. Try again later."});
}

}  // namespace
}  // namespace kobix::test
