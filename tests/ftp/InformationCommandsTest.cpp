// The informational commands, OPTS with its sub-commands, SITE with its own, and the checksum
// refusals, over a real loopback connection. Each case is a short dialogue on a fresh connection.

#include "EngineFixture.h"
#include "ftp/commands/InformationCommands.h"
#include "ftp/server/Command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>

namespace kobix::test {
namespace {

// One command line sent and the reply expected for it.
struct TStep {
  std::string Sent;
  std::vector<std::string> Reply;  // every line of the reply, without CR LF
};

// A named dialogue; LogIn chooses whether the steps run after logging in as user/secret or
// straight after the greeting.
struct TDialogueCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TDialogueCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  bool LogIn;
  std::vector<TStep> Steps;
};

// The engine reports the session's text encoding, NLST flag and MODE Z level through its STAT
// event, with leading blanks the status form must remove.
std::vector<std::string> Status(const std::string& AEncoding, const std::string& ANlst, int ALevel) {
  // The STAT reply when OnStat is bound: the event's line appears after "211-" and four spaces,
  // with the event's own leading blanks and tab gone.
  return {"211-System status",
          "211-    session encoding=" + AEncoding + " nlst=" + ANlst + " level=" + std::to_string(ALevel),
          "211 End of Status"};
}

// The MODE Z report, which always names ZLIB and method 8 and shows the level the session holds
// after the command.
std::vector<std::string> ModeZReport(int ALevel) {
  return {"200-MODE Z ENGINE set to ZLIB.", "200-MODE Z LEVEL set to " + std::to_string(ALevel) + ".",
          "200 MODE Z METHOD set to 8."};
}

// The whole FEAT reply; only the MLST line differs between cases, where a star marks a fact
// currently selected by OPTS MLST.
std::vector<std::string> Features(const std::string& AMLSTLine) {
  return {"211-Extensions supported:",
          " EPRT",
          " EPSV",
          " LIST -laT",
          " MDTM",
          " MDTM YYYYMMDDHHMMSS filename",
          " MFCT",
          " MFF Create;Modify;",
          " MFMT",
          " MLSD",
          " " + AMLSTLine,
          " MODE Z",
          " OPTS MLST;MODE;UTF8",
          " REST STREAM",
          " SITE ZONE;UTIME",
          " SIZE",
          " SPSV",
          " STAT -laT",
          " TVFS",
          " UTF8",
          " RFC 959 2389 2577 3659",
          "211 End of extentions."};
}

// All dialogue cases share one running engine, but each case opens its own connection, so session
// settings such as the MLST selection, encoding and MODE Z level start fresh every time.
class InformationDialogueTest : public testing::TestWithParam<TDialogueCase> {
 protected:
  // Binds both events and only then starts the server, once for the whole suite.
  static void SetUpTestSuite() {
    Engine = new TEngineFixture;
    // A server that can set creation times offers them (see FeatOffersOnlyTheTimesThatCanBeSet).
    Engine->Server().OnSetCreationTime = [](ftp::TIdFTPServerContext&, const std::string&, platform::TDateTime&) {};
    // Reports the session's encoding, NLST flag and compression level so the dialogues can see
    // what OPTS changed.
    Engine->Server().OnStat = [](ftp::TIdFTPServerContext& AContext, std::vector<std::string>& AInfo) {
      const bool utf8 = AContext.Connection().Encoding() == ftp::TIdTextEncoding::encUTF8;
      // The leading space, tab and spaces check that the status form strips blanks of both kinds.
      AInfo.push_back(" \t  session encoding=" + std::string(utf8 ? "UTF-8" : "Latin-1") + " nlst=" +
                      (AContext.FNLSTUtf8 ? "on" : "off") + " level=" + std::to_string(AContext.FZLibCompressionLevel));
    };
    Engine->Start();
  }
  // Deleting the fixture stops and joins the server before its account list is destroyed.
  static void TearDownTestSuite() { delete Engine; }
  static TEngineFixture* Engine;
};

TEngineFixture* InformationDialogueTest::Engine = nullptr;

TEST_P(InformationDialogueTest, AnswersEveryStep) {
  auto client = GetParam().LogIn ? Engine->LoggedIn() : Engine->Connect();
  // Compares every line of each reply; the streamed text names the command that failed.
  for (const auto& step : GetParam().Steps) EXPECT_EQ(client->Command(step.Sent).Lines, step.Reply) << step.Sent;
  // Nothing more was sent: the next reply is the next command's.
  EXPECT_EQ(client->Command("NOOP").Lines, std::vector<std::string>{"200 NOOP Command successful."});
}

// Replies shared by several tables below.
const std::vector<std::string> NotLoggedIn = {"530 Not logged in."};
const std::vector<std::string> NotRecognised = {"501 Option not recognized."};
const std::vector<std::string> Ok = {"200 Ok"};

// FEAT works before login and ignores parameters; by default all three facts are starred. "OPTS
// MLST type;;" drops the empty fact and stars only Type.
INSTANTIATE_TEST_SUITE_P(
    Feat, InformationDialogueTest,
    testing::Values(
        TDialogueCase{"BeforeLoginAllStars", false, {{"FEAT", Features("MLST size*;Type*;Modify*;")}}},
        TDialogueCase{"ParametersIgnored", true, {{"feat anything at all", Features("MLST size*;Type*;Modify*;")}}},
        TDialogueCase{"AfterTypeOnly",
                      false,
                      {{"OPTS MLST type;;", {"200 MLST OPTS type;"}}, {"FEAT", Features("MLST size;Type*;Modify;")}}},
        TDialogueCase{"AfterNothingSelected",
                      false,
                      {{"OPTS MLST", {"200 MLST OPTS"}}, {"FEAT", Features("MLST size;Type;Modify;")}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The OPTS MLST echo lists the kept facts in the fixed order size, type, modify, lower-cased,
// whatever order or case they arrive in. Unknown facts and facts the server never lists are
// dropped, and a fact without its semicolon still counts. A space anywhere in the list gets 501,
// and FEAT then shows the earlier selection (Type only) still in force.
INSTANTIATE_TEST_SUITE_P(
    OptsMLST, InformationDialogueTest,
    testing::Values(
        TDialogueCase{"EchoInFactOrder",
                      false,
                      {{"OPTS MLST modify;SIZE;bogus;;", {"200 MLST OPTS size;modify;"}},
                       {"FEAT", Features("MLST size*;Type;Modify*;")}}},
        TDialogueCase{"TypeSizeEchoedSizeFirst", false, {{"opts mlst type;size;", {"200 MLST OPTS size;type;"}}}},
        TDialogueCase{
            "UnservedFactsSelectNothing", false, {{"OPTS MLST perm;UNIX.mode;unique;win32.ea;", {"200 MLST OPTS"}}}},
        TDialogueCase{"NoSemicolonStillAFact", false, {{"OPTS MLST Modify", {"200 MLST OPTS modify;"}}}},
        TDialogueCase{"SpaceRefusedSelectionKept",
                      false,
                      {{"OPTS MLST type;", {"200 MLST OPTS type;"}},
                       {"OPTS MLST size; modify;", {"501 Invalid MLST options"}},
                       {"OPTS MLST  size;", {"501 Invalid MLST options"}},
                       {"OPTS MLST size;modify; ", {"501 Invalid MLST options"}},
                       {"FEAT", Features("MLST size;Type*;Modify;")}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A new session starts as UTF-8 with NLST on and level 7. OPTS UTF8 takes ON or OFF in any case,
// with blanks around it, and OFF switches to Latin-1 with NLST off. Refusals echo the argument
// inside "501 Invalid ... options", so an empty argument leaves two spaces. The dashed form takes
// only nothing (UTF-8 with NLST off) or NLST.
INSTANTIATE_TEST_SUITE_P(
    OptsUTF8, InformationDialogueTest,
    testing::Values(
        TDialogueCase{"NewSessionIsUTF8", true, {{"STAT", Status("UTF-8", "on", 7)}}},
        TDialogueCase{"OnLowerCase", true, {{"OPTS UTF8 on", Ok}, {"STAT", Status("UTF-8", "on", 7)}}},
        TDialogueCase{"OnWithBlanks", true, {{"opts utf8   ON  ", Ok}, {"STAT", Status("UTF-8", "on", 7)}}},
        TDialogueCase{"OffTurnsToLatin1",
                      true,
                      {{"OPTS UTF8 ON", Ok}, {"OPTS UTF8 off", Ok}, {"STAT", Status("Latin-1", "off", 7)}}},
        TDialogueCase{"MaybeRefused",
                      true,
                      {{"OPTS UTF8 MAYBE", {"501 Invalid MAYBE options"}}, {"STAT", Status("UTF-8", "on", 7)}}},
        TDialogueCase{"EmptyRefusedTwoSpaces",
                      false,
                      {{"OPTS UTF8", {"501 Invalid  options"}}, {"OPTS UTF8 ", {"501 Invalid  options"}}}},
        TDialogueCase{"BeforeLoginAccepted", false, {{"OPTS UTF8 ON", Ok}}},
        TDialogueCase{"DashEmptyIsUTF8WithoutNLST",
                      true,
                      {{"OPTS UTF8 ON", Ok}, {"OPTS UTF-8", Ok}, {"STAT", Status("UTF-8", "off", 7)}}},
        TDialogueCase{"DashNLST", true, {{"OPTS UTF-8 nlst", Ok}, {"STAT", Status("UTF-8", "on", 7)}}},
        TDialogueCase{"DashOtherRefused",
                      true,
                      {{"OPTS UTF-8 x", {"501 Invalid x options"}}, {"OPTS UTF-8 ON", {"501 Invalid ON options"}}}},
        TDialogueCase{"DashedWordsAreNotSwapped", true, {{"OPTS UTF8 NLST", {"501 Invalid NLST options"}}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The OPTS word must follow exactly one space; a second space or a tab makes the word
// unrecognised, and MODE is accepted only with Z after a single space.
INSTANTIATE_TEST_SUITE_P(
    Opts, InformationDialogueTest,
    testing::Values(
        TDialogueCase{"Alone", false, {{"OPTS", NotRecognised}, {"OPTS ", NotRecognised}}},
        TDialogueCase{"UnknownWord", false, {{"OPTS FOO", NotRecognised}, {"OPTS MLSTX a;", NotRecognised}}},
        TDialogueCase{"LeadingBlank", false, {{"OPTS  UTF8 ON", NotRecognised}}},
        TDialogueCase{"TabIsNoDelimiter", false, {{"OPTS UTF8\tON", NotRecognised}}},
        TDialogueCase{"ModeWithoutZ", false, {{"OPTS MODE", NotRecognised}, {"OPTS MODE  Z", NotRecognised}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The default level is 7, and both ENGINE ZLIB and an empty option list reset it to 7. Level 8 or
// 9 is refused with 501 and the earlier level stays, as the later STAT shows. The refusal echoes
// everything after "MODE " in the case it was received.
INSTANTIATE_TEST_SUITE_P(
    OptsModeZ, InformationDialogueTest,
    testing::Values(
        TDialogueCase{"EmptyReportsDefault", false, {{"OPTS MODE Z", ModeZReport(7)}}},
        TDialogueCase{"Level5", true, {{"OPTS MODE Z LEVEL 5", ModeZReport(5)}, {"STAT", Status("UTF-8", "on", 5)}}},
        TDialogueCase{"Level0", false, {{"opts mode z level 0", ModeZReport(0)}}},
        TDialogueCase{"EngineResetsLevel",
                      false,
                      {{"OPTS MODE Z LEVEL 3", ModeZReport(3)}, {"OPTS MODE Z ENGINE ZLIB", ModeZReport(7)}}},
        TDialogueCase{
            "EmptyResetsLevel", false, {{"OPTS MODE Z LEVEL 2", ModeZReport(2)}, {"OPTS MODE Z", ModeZReport(7)}}},
        TDialogueCase{"Level9RefusedLevelKept",
                      true,
                      {{"OPTS MODE Z LEVEL 4", ModeZReport(4)},
                       {"OPTS MODE Z LEVEL 9", {"501 Invalid Z LEVEL 9 options"}},
                       {"OPTS MODE Z LEVEL 8", {"501 Invalid Z LEVEL 8 options"}},
                       {"STAT", Status("UTF-8", "on", 4)}}},
        TDialogueCase{"LevelWithoutValue", false, {{"OPTS MODE Z LEVEL", {"501 Invalid Z LEVEL options"}}}},
        TDialogueCase{"UnknownSingleOption", false, {{"OPTS MODE Z SPEED 1", {"501 Invalid Z SPEED 1 options"}}}},
        TDialogueCase{"RefusalKeepsReceivedCase", false, {{"OPTS mode z level x", {"501 Invalid z level x options"}}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// HELP looks only at its first parameter and upper-cases it in replies. Commands marked
// unimplemented still get their entry, while names missing from the main list, SITE sub-commands
// among them, get 502. A 3000-character word comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Help, InformationDialogueTest,
    testing::Values(
        TDialogueCase{"OneCommand", false, {{"HELP CWD", {"214 Syntax: CWD [ <sp> directory-name ]"}}}},
        TDialogueCase{"FirstParameterOnly", false, {{"help cwd pwd", {"214 Syntax: CWD [ <sp> directory-name ]"}}}},
        TDialogueCase{
            "UnimplementedIsListed", false, {{"HELP acct", {"214 ACCT        (specify account); unimplemented."}}}},
        TDialogueCase{"NotOffered",
                      false,
                      {{"HELP XSHA1", {"502 Unknown command XSHA1."}}, {"HELP md5", {"502 Unknown command MD5."}}}},
        TDialogueCase{"NotOfferedUpperCased", false, {{"HELP auth", {"502 Unknown command AUTH."}}}},
        TDialogueCase{"HiddenEntry", false, {{"HELP p@sw", {"502 Unknown command P@SW."}}}},
        TDialogueCase{"SiteWordsAreNotMain", false, {{"HELP ZONE", {"502 Unknown command ZONE."}}}},
        TDialogueCase{"LongWord",
                      false,
                      {{"HELP " + std::string(3000, 'q'), {"502 Unknown command " + std::string(3000, 'Q') + "."}}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// SITE HELP lists ZONE alone, in the same column layout as HELP.
const std::vector<std::string> SiteHelp = {"214-The following SITE commands are supported:", "214     ZONE      "};
// The SITE reply when DIRSTYLE is given, with or without login and arguments.
const std::vector<std::string> InvalidSite = {"500 Invalid SITE command."};

// SITE HELP needs a login but an unknown sub-command does not: it is answered with the whole line
// echoed. A tab, whether after SITE or after the sub-command, keeps the word from matching.
INSTANTIATE_TEST_SUITE_P(
    Site, InformationDialogueTest,
    testing::Values(
        TDialogueCase{"HelpBeforeLogin", false, {{"SITE HELP", NotLoggedIn}}},
        TDialogueCase{"HelpAfterLogin", true, {{"SITE HELP", SiteHelp}, {"site help zone", SiteHelp}}},
        TDialogueCase{
            "DirstyleBeforeLogin", false, {{"SITE DIRSTYLE", InvalidSite}, {"SITE DIRSTYLE on", InvalidSite}}},
        TDialogueCase{"DirstyleAfterLogin", true, {{"site dirstyle", InvalidSite}}},
        TDialogueCase{"Alone", false, {{"SITE", {"500 'SITE ': command not understood."}}}},
        TDialogueCase{"UnknownSubCommand", false, {{"site foo Bar", {"500 'SITE foo Bar': command not understood."}}}},
        TDialogueCase{"TrailingTab", false, {{"SITE ZONE\t", {"500 'SITE ZONE\t': command not understood."}}}},
        TDialogueCase{"TabAfterSite", false, {{"SITE\tZONE", {"500 'SITE\tZONE': command not understood."}}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// SYST and STAT need a login, while CLNT is noted at any time, even with no argument. STAT
// followed only by blanks is the status form, not a listing.
INSTANTIATE_TEST_SUITE_P(
    Session, InformationDialogueTest,
    testing::Values(
        TDialogueCase{"SystBeforeLogin", false, {{"SYST", NotLoggedIn}}},
        TDialogueCase{"Syst", true, {{"syst", {"215 UNIX Type: L8"}}}},
        TDialogueCase{"StatBeforeLogin", false, {{"STAT", NotLoggedIn}, {"STAT /", NotLoggedIn}}},
        TDialogueCase{"StatBlanksOnlyIsStatus", true, {{"STAT   ", Status("UTF-8", "on", 7)}}},
        TDialogueCase{"ClntBeforeLogin", false, {{"CLNT curl/8.0 (x86_64)", {"200 Noted."}}, {"CLNT", {"200 Noted."}}}},
        TDialogueCase{"ClntAfterLogin", true, {{"clnt lftp", {"200 Noted."}}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// XCRC, XMD5 and XSHA1 are answered as not understood even before login, with the command word
// upper-cased in the echo. MD5 and MMD5 first demand a login and only then give the same answer.
INSTANTIATE_TEST_SUITE_P(
    Checksum, InformationDialogueTest,
    testing::Values(
        TDialogueCase{"XcrcBeforeLogin",
                      false,
                      {{"xcrc \"a b.txt\" 0 10", {"500 'XCRC \"a b.txt\" 0 10': command not understood."}}}},
        TDialogueCase{"XcrcAfterLogin", true, {{"XCRC \"a.txt\"", {"500 'XCRC \"a.txt\"': command not understood."}}}},
        TDialogueCase{"Xmd5AndXsha1",
                      false,
                      {{"xmd5 f", {"500 'XMD5 f': command not understood."}},
                       {"XSHA1", {"500 'XSHA1': command not understood."}}}},
        TDialogueCase{"Md5BeforeLogin", false, {{"MD5 file", NotLoggedIn}, {"MMD5 a, b", NotLoggedIn}}},
        TDialogueCase{"Md5AfterLogin",
                      true,
                      {{"md5 file", {"500 'MD5 file': command not understood."}},
                       {"MMD5 a, b", {"500 'MMD5 a, b': command not understood."}}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Without a way to set creation times, FEAT names neither MFCT nor the Create fact of MFF: a client
// that trusts FEAT would otherwise send what can only fail.
TEST(FeatTest, OffersOnlyTheTimesThatCanBeSet) {
  // A fresh engine without the creation-time handler that the shared suite binds.
  TEngineFixture engine;
  engine.Start();
  std::vector<std::string> expected = Features("MLST size*;Type*;Modify*;");
  // Starts from the full list and takes away what a server that cannot set creation times must not
  // offer.
  expected.erase(std::find(expected.begin(), expected.end(), " MFCT"));
  *std::find(expected.begin(), expected.end(), " MFF Create;Modify;") = " MFF Modify;";
  EXPECT_EQ(engine.LoggedIn()->Command("FEAT").Lines, expected);
}

// Checks the raw bytes, trailing blanks and CR LF included, which the line-based reply would hide.
TEST(HelpListTest, WholeReplyOnTheWire) {
  TEngineFixture engine;
  engine.Start();
  auto client = engine.Connect();
  const std::string expected =
      "214-The following commands are recognized (* => unimplemented, + => extension).\r\n"
      "214-    ABOR      EPSV      MKD       MSOM*     REIN      SPSV      XCWD      \r\n"
      "214-    ACCT*     FEAT      MLFL*     NLST      REST      STAT      XMKD      \r\n"
      "214-    ALLO      HELP      MLSD      NOOP      RETR      STOR      XPWD      \r\n"
      "214-    APPE      LIST      MLST      OPTS      RMD       STOU      XRMD      \r\n"
      "214-    CDUP      MAIL*     MODE      PASS      RNFR      STRU      \r\n"
      "214-    CLNT      MDTM      MRCP*     PASV      RNTO      SYST      \r\n"
      "214-    CWD       MFCT      MRSQ*     PORT      SITE      TYPE      \r\n"
      "214-    DELE      MFF       MSAM*     PWD       SIZE      USER      \r\n"
      "214-    EPRT      MFMT      MSND*     QUIT      SMNT*     XCUP      \r\n"
      "214 \r\n";
  client->SendLine("HELP");
  // Reads exactly the expected byte count, then Silent checks that nothing further arrives within
  // the wait.
  EXPECT_EQ(client->ReadBytes(expected.size()), expected);
  EXPECT_TRUE(client->Silent(100));
  // Blanks alone are no parameter.
  client->SendLine("help   ");
  EXPECT_EQ(client->ReadBytes(expected.size()), expected);
}

// A fresh engine with no STAT event, so the status has only its opening and closing lines.
TEST(StatStatusTest, TwoLinesWithoutStatusEvent) {
  TEngineFixture engine;
  engine.Start();
  auto client = engine.LoggedIn();
  EXPECT_EQ(client->Command("STAT").Lines, (std::vector<std::string>{"211-System status", "211 End of Status"}));
}

// A STAT read while a transfer runs is matched in the data-channel table; even with a path it
// reports the status and lists nothing. The greeting event runs that entry on a live session.
TEST(StatStatusTest, DataChannelEntryAlwaysReportsStatus) {
  TEngineFixture engine;
  // The greeting event runs before the 220 line is sent, so the client reads this STAT reply
  // first.
  engine.Server().OnGreeting = [&engine](ftp::TIdFTPServerContext& AContext, ftp::TIdReply&) {
    // The STAT entry of the data-channel table, which is separate from the main command table.
    const ftp::TIdCommandHandler* entry = engine.Server().DataChannelCommands().FindByName("STAT");
    ASSERT_NE(entry, nullptr);
    // Marking the session as logged in lets STAT pass its login check; clearing it again leaves
    // the session as a new connection would be.
    AContext.FAuthenticated = true;
    // The path argument is given on purpose: this entry must still report status and list nothing.
    ftp::DoCommand(AContext, *entry, "STAT /some/path", "/some/path");
    AContext.FAuthenticated = false;
  };
  engine.Start();
  TFtpTestClient client(engine.Port());
  EXPECT_EQ(client.ReadReply().Lines, (std::vector<std::string>{"211-System status", "211 End of Status"}));
  // The greeting still follows the status reply on the same connection.
  EXPECT_EQ(client.ReadReply().Code, 220);
}

// Each case sets TZ to a POSIX zone string and calls tzset so the C library rereads it; TearDown
// restores the earlier value or unsets TZ.
class SiteZoneTest : public testing::TestWithParam<std::pair<const char*, const char*>> {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) FSavedTZ = tz;
    setenv("TZ", GetParam().first, 1);
    tzset();
  }
  void TearDown() override {
    if (FSavedTZ)
      setenv("TZ", FSavedTZ->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // The TZ value from before the case; empty when TZ was not set.
  std::optional<std::string> FSavedTZ;
};

// SITE ZONE answers before login and ignores any words after ZONE.
TEST_P(SiteZoneTest, AnswersOffsetInMinutesBeforeLogin) {
  TEngineFixture engine;
  engine.Start();
  auto client = engine.Connect();
  EXPECT_EQ(client->Command("SITE ZONE").Lines, std::vector<std::string>{GetParam().second});
  EXPECT_EQ(client->Command("site zone ignored words").Lines, std::vector<std::string>{GetParam().second});
}

// POSIX zone strings count west as positive: "XXX5" is five hours behind UTC.
INSTANTIATE_TEST_SUITE_P(Zones, SiteZoneTest,
                         testing::Values(std::pair{"UTC0", "210 UTC+0"}, std::pair{"KST-9", "210 UTC+540"},
                                         std::pair{"EST5", "210 UTC-300"}, std::pair{"IST-5:30", "210 UTC+330"},
                                         std::pair{"NST3:30", "210 UTC-210"}));

// Junk after every prefix these commands parse; each line gets one reply and the session goes on.
TEST(InformationHostileInputTest, JunkLinesAreAnsweredAndSessionContinues) {
  TEngineFixture engine;
  engine.Start();
  auto client = engine.LoggedIn();
  // Every prefix these commands parse, including the bare "SITE" with no space.
  const std::vector<std::string> prefixes = {"OPTS ",       "OPTS MLST ",     "OPTS MLST", "OPTS MODE Z ", "OPTS UTF8 ",
                                             "OPTS UTF-8 ", "OPTS  ",         "HELP ",     "SITE ",        "SITE HELP ",
                                             "SITE ZONE ",  "SITE DIRSTYLE ", "SYST ",     "FEAT ",        "XCRC ",
                                             "MD5 ",        "CLNT ",          "SITE"};
  constexpr char Alphabet[] =
      " ;;;==  \t\t\x01\x7f\x80\xc3\xa9\xfe sizetypemodifyLEVEL5ENGINEZLIBONOFFNLSTZONEHELP0123456789";
  std::mt19937 random(20261211);
  for (int i = 0; i < 400; ++i) {
    std::string line = prefixes[random() % prefixes.size()];
    // One line in five gets 2000 junk characters; the rest get 0 to 39.
    const size_t length = random() % 5 == 0 ? 2000 : random() % 40;
    for (size_t k = 0; k < length; ++k) line += Alphabet[random() % (sizeof Alphabet - 1)];
    client->SendLine(line);
    const TReply reply = client->ReadReply();
    // Each junk line must get exactly one final reply with a code from 200 to 599; NOOP and SYST
    // afterwards show the session still works.
    ASSERT_GE(reply.Code, 200) << line;
    ASSERT_LT(reply.Code, 600) << line;
  }
  EXPECT_EQ(client->Command("NOOP").Code, 200);
  EXPECT_EQ(client->Command("SYST").Lines, std::vector<std::string>{"215 UNIX Type: L8"});
}

// A list of names and the exact text HelpColumns must make of it.
struct TColumnsCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TColumnsCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  std::vector<std::string> Names;
  std::string Text;
};

class HelpColumnsTest : public testing::TestWithParam<TColumnsCase> {};

// Each cell is 10 characters wide after a four-space indent, each row ends in CR, and there are at
// most seven columns filled top to bottom. Thirteen names therefore need two rows: column one
// holds a and b, and the first row reads a c e g i k m.
TEST_P(HelpColumnsTest, LaysOutColumnByColumn) { EXPECT_EQ(ftp::HelpColumns(GetParam().Names), GetParam().Text); }

// The LongNameNotCut case shows that a 12-character name overflows its cell uncut and the next
// name follows it with no gap.
INSTANTIATE_TEST_SUITE_P(
    Layouts, HelpColumnsTest,
    testing::Values(TColumnsCase{"OneName", {"ZONE"}, "    ZONE      \r"},
                    TColumnsCase{"FiveNamesOneRow",
                                 {"a", "b", "c", "d", "e"},
                                 "    a         b         c         d         e         \r"},
                    TColumnsCase{"SixNamesOneRow",
                                 {"a", "b", "c", "d", "e", "f"},
                                 "    a         b         c         d         e         f         \r"},
                    TColumnsCase{"SevenNamesSeventhColumn",
                                 {"a", "b", "c", "d", "e", "f", "g"},
                                 "    a         b         c         d         e         f         g         \r"},
                    TColumnsCase{"ThirteenNames",
                                 {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"},
                                 "    a         c         e         g         i         k         m         \r"
                                 "    b         d         f         h         j         l         \r"},
                    TColumnsCase{"LongNameNotCut", {"ABCDEFGHIJKL", "B"}, "    ABCDEFGHIJKLB         \r"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace kobix::test
