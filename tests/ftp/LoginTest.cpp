// The login state machine, the failed-password pause and limit, REIN, and anonymous logins.

#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

namespace kobix::test {
namespace {

// One command line sent to the server and the whole last reply line it must get back, so both the
// code and the wording are pinned.
struct TStep {
  std::string Line;
  std::string Reply;  // the whole reply line expected
};

// Name feeds both the stream operator, used when gtest prints a failing parameter, and the
// test-name generator below. AllowAnonymous is copied into the server before it starts.
struct TLoginCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TLoginCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  bool AllowAnonymous;
  std::vector<TStep> Steps;
};

class LoginTest : public testing::TestWithParam<TLoginCase> {};

// The failed-login pause is shortened here; its real length is checked once below.
TEST_P(LoginTest, FollowsTheStateMachine) {
  // Each case gets its own engine and connection, so no login state carries over from one table
  // row to the next.
  TEngineFixture engine;
  engine.Server().AllowAnonymousLogin = GetParam().AllowAnonymous;
  // A short pause keeps rows with a wrong password fast. With the default pause, the last test
  // waits about three seconds for the 530.
  engine.Server().FTPSecurityOptions.InvalidPassDelay = 20;
  engine.Start();
  auto client = engine.Connect();
  // Only the last line of each reply is compared, and the command is streamed into the failure
  // message so a broken row names its step.
  for (const auto& step : GetParam().Steps) EXPECT_EQ(client->Command(step.Line).Lines.back(), step.Reply) << step.Line;
}

// The generator turns each case's Name into the test name, so every Name must be unique and made
// only of letters, digits or underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginTest,
    testing::Values(
        TLoginCase{"AccountInAnyLetterCase",
                   false,
                   {{"USER USER", "331 User name okay, need password."},
                    {"PASS SeCrEt", "230 User logged in, proceed."},
                    {"CWD /", "550 \"CWD\" Command not implemented."}}},
        TLoginCase{"WrongPasswordMayBeRetriedWithoutUser",
                   false,
                   {{"USER user", "331 User name okay, need password."},
                    {"PASS wrong", "530 Not logged in."},
                    {"PASS secret", "230 User logged in, proceed."}}},
        TLoginCase{"TrailingSpaceBelongsToTheName",
                   false,
                   {{"USER user ", "331 User name okay, need password."}, {"PASS secret", "530 Not logged in."}}},
        TLoginCase{"EmptyUserNeedsAccount",
                   false,
                   {{"USER", "332 Need account for login."}, {"PASS secret", "530 Not logged in."}}},
        TLoginCase{"AnonymousNamesAreOrdinaryWhenNotAllowed",
                   false,
                   {{"USER anonymous", "331 User name okay, need password."}, {"PASS a@b", "530 Not logged in."}}},
        TLoginCase{"AnonymousInAnyLetterCase",
                   true,
                   {{"USER AnonyMous", "331 Anonymous login OK, send e-mail as password."},
                    {"PASS me@example", "230 Anonymous user logged in, proceed."}}},
        TLoginCase{"AnonymousPasswordNeedsAtOrDot",
                   true,
                   {{"USER ftp", "331 Anonymous login OK, send e-mail as password."},
                    {"PASS plainword", "530 Not logged in."},
                    {"PASS a.b", "503 Login with USER first."}}},
        TLoginCase{"UserLogsOut",
                   false,
                   {{"USER user", "331 User name okay, need password."},
                    {"PASS secret", "230 User logged in, proceed."},
                    {"USER user", "331 User name okay, need password."},
                    {"REIN", "530 Not logged in."}}},
        TLoginCase{"ReinResetsTheLogin",
                   false,
                   {{"USER user", "331 User name okay, need password."},
                    {"PASS secret", "230 User logged in, proceed."},
                    {"REIN", "220 Service ready for new user."},
                    {"CWD /", "530 Not logged in."}}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A Korean account name and password log in as clients send them, in UTF-8 without OPTS UTF8;
// REIN after OPTS UTF8 OFF brings UTF-8 back, and under OPTS UTF8 OFF the same bytes read as
// ISO-8859-1 and fail.
TEST(LoginEncodingTest, KoreanAccountLogsInInUTF8UntilOptsUtf8Off) {
  // The name and password are raw UTF-8 bytes written as escapes, sent without any conversion by
  // the client.
  const std::string name = "\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90",
                    password = "\xEB\xB9\x84\xEB\xB0\x80";  // 사용자, 비밀
  // A bare server is built here instead of the fixture, so that the one account has a Korean name
  // and password.
  ftp::TIdUserManager accounts;
  accounts.AddAccount({name, password, "", 0});
  ftp::TIdFTPServer server;
  server.UserAccounts = &accounts;
  server.FTPSecurityOptions.InvalidPassDelay = 20;
  // Port 0 lets the system choose a free port, which BoundPort reads back for the client.
  server.Bindings().push_back({"127.0.0.1", 0, platform::TIPVersion::IPv4});
  server.SetActive(true);
  TFtpTestClient client(server.BoundPort());
  // The 220 greeting must be read before the first command, or every later reply would be off by
  // one.
  EXPECT_EQ(client.ReadReply().Code, 220);
  EXPECT_EQ(client.Command("USER " + name).Code, 331);
  EXPECT_EQ(client.Command("PASS " + password).Lines.back(), "230 User logged in, proceed.");
  EXPECT_EQ(client.Command("OPTS UTF8 OFF").Code, 200);
  // After OPTS UTF8 OFF, REIN must restore UTF-8, so the second login with the same bytes succeeds
  // again.
  EXPECT_EQ(client.Command("REIN").Code, 220);
  EXPECT_EQ(client.Command("USER " + name).Code, 331);
  EXPECT_EQ(client.Command("PASS " + password).Lines.back(), "230 User logged in, proceed.");
  EXPECT_EQ(client.Command("OPTS UTF8 OFF").Code, 200);
  // With UTF-8 off and no REIN, USER is still answered 331; the different reading of the bytes
  // only shows as a 530 at PASS.
  EXPECT_EQ(client.Command("USER " + name).Code, 331);
  EXPECT_EQ(client.Command("PASS " + password).Lines.back(), "530 Not logged in.");
  server.SetActive(false);
}

// The owner hears of each login that succeeds, with the session's user name, before its 230.
TEST(AfterUserLoginTest, RaisedOncePerSuccessfulLogin) {
  TEngineFixture engine;
  engine.Server().AllowAnonymousLogin = true;
  engine.Server().FTPSecurityOptions.InvalidPassDelay = 20;
  std::mutex lock;
  std::vector<std::string> logins;
  // The handler runs on the session's thread, hence the mutex. The marker would appear if the
  // event fired before the session counted as authenticated, so a plain name proves it fires
  // after.
  engine.Server().OnAfterUserLogin = [&](ftp::TIdFTPServerContext& AContext) {
    std::lock_guard guard(lock);
    logins.push_back(AContext.FUsername + (AContext.FAuthenticated ? "" : " (not yet logged in)"));
  };
  engine.Start();
  auto client = engine.Connect();
  const std::vector<std::pair<std::string, int>> steps = {
      {"USER user", 331},  {"PASS wrong", 530}, {"PASS secret", 230},         {"USER anonymous", 331},
      {"PASS plain", 530}, {"USER ftp", 331},   {"PASS me@example.org", 230}, {"REIN", 220}};
  for (const auto& [line, code] : steps) EXPECT_EQ(client->Command(line).Code, code) << line;
  // The lock is taken before reading so that no handler call can still be writing to the list.
  std::lock_guard guard(lock);
  EXPECT_EQ(logins, (std::vector<std::string>{"user", "ftp"}));
}

// Three wrong passwords end the session. The third gets a single 421 line instead of a 530, and
// then the server closes the connection.
TEST(LoginLimitTest, ThirdWrongPasswordClosesTheConnection) {
  TEngineFixture engine;
  engine.Server().FTPSecurityOptions.InvalidPassDelay = 20;
  engine.Start();
  auto client = engine.Connect();
  client->Command("USER user");
  EXPECT_EQ(client->Command("PASS a").Code, 530);
  client->Command("USER user");  // the count survives USER
  EXPECT_EQ(client->Command("PASS b").Code, 530);
  EXPECT_EQ(client->Command("PASS c").Lines,
            std::vector<std::string>{"421 Service not available, closing control connection."});
  EXPECT_TRUE(client->ClosedByServer());
}

// The pause is left at its default here; 2900 ms leaves slack for timer resolution below the three
// seconds.
TEST(LoginLimitTest, WrongPasswordIsAnsweredAfterThreeSeconds) {
  TEngineFixture engine;
  engine.Start();
  auto client = engine.Connect();
  client->Command("USER user");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client->Command("PASS wrong").Code, 530);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
}

}  // namespace
}  // namespace kobix::test
