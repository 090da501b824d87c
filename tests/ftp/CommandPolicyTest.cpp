// The command table's policy fields as a client meets them: every row's login rule, the refusal of
// every row this configuration does not serve, and the help lists that leave those rows out. Each
// check walks the whole table, so a row added or changed later is covered without a new case.

#include "EngineFixture.h"

#include <gtest/gtest.h>

namespace kobix::test {
namespace {

using ftp::TIdCommandHandler;

// The first line a command line gets when its row refuses it as not served here.
std::string Refusal(const TIdCommandHandler& AEntry, const std::string& ALine) {
  switch (AEntry.Refusal) {
    case ftp::TRefusal::NotUnderstood: return "500 '" + ALine + "': command not understood.";
    case ftp::TRefusal::NotImplemented: return "550 \"" + AEntry.Command + "\" Command not implemented.";
    case ftp::TRefusal::InvalidSite: return "500 Invalid SITE command.";
  }
  return {};
}

// The rows of one table together with the word that reaches them ("SITE " before a sub-command).
struct TTableCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TTableCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  std::string Prefix;
  const ftp::TIdCommandHandlers& (*Table)(const ftp::TIdFTPServer&);
};

class CommandPolicyTest : public TSharedEngineTest<CommandPolicyTest, TTableCase> {
 protected:
  const std::vector<TIdCommandHandler>& Rows() const { return GetParam().Table(Engine->Server()).Entries(); }
};

TEST_P(CommandPolicyTest, GuardedRowsAreRefusedBeforeLogin) {
  auto client = Engine->Connect();
  for (const TIdCommandHandler& entry : Rows()) {
    if (entry.Login == ftp::TLoginRule::None) continue;
    const std::string expected =
        entry.Login == ftp::TLoginRule::FileAction ? "550 Requested file action not taken." : "530 Not logged in.";
    EXPECT_EQ(client->Command(GetParam().Prefix + entry.Command + " x").Lines, std::vector<std::string>{expected})
        << entry.Command;
  }
}

// The engine here offers no TLS: the rows served only with TLS are refused like those never served.
TEST_P(CommandPolicyTest, RowsNotServedAreRefusedAfterLogin) {
  auto client = Engine->LoggedIn();
  int refused = 0;
  for (const TIdCommandHandler& entry : Rows()) {
    if (entry.Offer == ftp::TOffer::Always) continue;
    const std::string line = GetParam().Prefix + entry.Command + " x";
    EXPECT_EQ(client->Command(line).Lines, std::vector<std::string>{Refusal(entry, line)});
    ++refused;
  }
  EXPECT_GT(refused, 0);
}

// HELP with a word answers a row's help text only where it also lists the row: visible and served.
TEST(HelpPolicyTest, HelpAnswersExactlyTheRowsItLists) {
  TEngineFixture engine;
  engine.Start();
  auto client = engine.Connect();
  std::string list;
  for (const std::string& line : client->Command("HELP").Lines) list += line + " \n";
  for (const TIdCommandHandler& entry : engine.Server().CommandHandlers().Entries()) {
    const bool listed = entry.HelpVisible && entry.Offer == ftp::TOffer::Always;
    const std::string cell = " " + entry.Command + entry.HelpSuperScript + " ";
    EXPECT_EQ(list.find(cell) != std::string::npos, listed) << entry.Command;
    const std::vector<std::string> expected = {listed ? "214 " + entry.Description.front()
                                                      : "502 Unknown command " + entry.Command + "."};
    EXPECT_EQ(client->Command("HELP " + entry.Command).Lines, expected);
  }
}

// The same rules spelled out for the rows whose guard or refusal used to live in their handlers.
struct TLineCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TLineCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  bool LogIn;
  std::string Sent;
  std::string Reply;
};

class RowRuleTest : public TSharedEngineTest<RowRuleTest, TLineCase> {};

TEST_P(RowRuleTest, AnswersTheLine) {
  auto client = GetParam().LogIn ? Engine->LoggedIn() : Engine->Connect();
  EXPECT_EQ(client->Command(GetParam().Sent).Lines, std::vector<std::string>{GetParam().Reply});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowRuleTest,
    testing::Values(TLineCase{"SystBeforeLogin", false, "SYST", "530 Not logged in."},
                    TLineCase{"StatBeforeLogin", false, "STAT", "530 Not logged in."},
                    TLineCase{"StatWithPathBeforeLogin", false, "STAT /", "530 Not logged in."},
                    TLineCase{"MffWithoutArgumentsBeforeLogin", false, "MFF", "501 Invalid number of arguments MFF"},
                    TLineCase{"MffBeforeLogin", false, "MFF Modify=20200101000000; /f", "530 Not logged in."},
                    TLineCase{"AvblBeforeLogin", false, "AVBL", "550 Requested file action not taken."},
                    TLineCase{"AvblAfterLogin", true, "AVBL /", "550 \"AVBL\" Command not implemented."},
                    TLineCase{"CombAfterLogin", true, "COMB \"f\" 0 1", "550 \"COMB\" Command not implemented."},
                    TLineCase{"SscnWithoutTls", true, "SSCN ON", "550 \"SSCN\" Command not implemented."},
                    TLineCase{"CpsvWithoutTls", true, "CPSV", "500 'CPSV': command not understood."},
                    TLineCase{"CccWithoutTls", false, "ccc", "500 'CCC': command not understood."},
                    TLineCase{"MicBeforeLogin", false, "MIC abc", "500 'MIC abc': command not understood."},
                    TLineCase{"SiteAttribBeforeLogin", false, "SITE ATTRIB +R f", "530 Not logged in."},
                    TLineCase{"SiteAttribAfterLogin", true, "SITE ATTRIB +R f", "500 Invalid SITE command."},
                    TLineCase{"SiteChmodAfterLogin", true, "site chmod 644 f", "500 Invalid SITE command."},
                    TLineCase{"SiteUmaskAfterLogin", true, "SITE UMASK", "550 \"UMASK\" Command not implemented."},
                    TLineCase{"SiteChownAfterLogin", true, "SITE CHOWN me f", "200 Ok"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Tables, CommandPolicyTest,
    testing::Values(TTableCase{"Main", "",
                               [](const ftp::TIdFTPServer& AServer) -> const ftp::TIdCommandHandlers& {
                                 return AServer.CommandHandlers();
                               }},
                    TTableCase{"Site", "SITE ",
                               [](const ftp::TIdFTPServer& AServer) -> const ftp::TIdCommandHandlers& {
                                 return AServer.SITECommands();
                               }}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace kobix::test
