// The limits against squatting and guessing: idle and login time-outs, sessions per address, and
// the ban of addresses that keep sending wrong passwords.

#include "EngineFixture.h"

#include "ftp/server/LoginBan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace kobix::test {
namespace {

using namespace std::chrono_literals;

// The limits a test turns on; the others stay off.
struct TLimits {
  int IdleTimeout = 0;
  int LoginTimeout = 0;
  int MaxConnections = 0;
  int MaxPerAddress = 0;
};

// An engine started with the limits of one test.
class LimitedEngine : public ::testing::Test {
 protected:
  void StartWith(const TLimits& ALimits) {
    auto& server = engine.Server();
    server.IdleTimeout = ALimits.IdleTimeout;
    server.LoginTimeout = ALimits.LoginTimeout;
    server.MaxConnections = ALimits.MaxConnections;
    server.MaxConnectionsPerAddress = ALimits.MaxPerAddress;
    engine.Start();
  }

  TEngineFixture engine;
};

using IdleTimeoutTest = LimitedEngine;
using LoginTimeoutTest = LimitedEngine;
using PerAddressLimitTest = LimitedEngine;

TEST_F(IdleTimeoutTest, SilentSessionGets421AndIsClosed) {
  StartWith({.IdleTimeout = 1});
  auto client = engine.LoggedIn();
  EXPECT_EQ(client->ReadReply().Lines,
            std::vector<std::string>{"421 No command for 1 seconds; closing control connection."});
  EXPECT_TRUE(client->ClosedByServer());
}

// A client that sends a line a byte at a time, and never ends it, is idle all the same.
TEST_F(IdleTimeoutTest, UnfinishedLineDoesNotKeepTheSessionAlive) {
  StartWith({.IdleTimeout = 1});
  auto client = engine.LoggedIn();
  client->SendRaw("NO");
  std::this_thread::sleep_for(400ms);
  client->SendRaw("O");
  EXPECT_EQ(client->ReadReply().Code, 421);
  EXPECT_TRUE(client->ClosedByServer());
}

TEST_F(LoginTimeoutTest, ConnectionThatNeverLogsInIsClosed) {
  StartWith({.LoginTimeout = 1});
  auto client = engine.Connect();
  EXPECT_EQ(client->Command("USER user").Code, 331);
  EXPECT_EQ(client->ReadReply().Lines,
            std::vector<std::string>{"421 Not logged in within 1 seconds; closing control connection."});
  EXPECT_TRUE(client->ClosedByServer());
}

TEST_F(LoginTimeoutTest, LoggedInSessionIsNotTouched) {
  StartWith({.LoginTimeout = 1});
  auto client = engine.LoggedIn();
  EXPECT_TRUE(client->Silent(1500));
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

// Three squatting connections from one address no longer fill a server of three users: the third
// is refused, and the owner, from another address, gets the slot.
TEST_F(PerAddressLimitTest, SquattersCannotLockTheOwnerOut) {
  StartWith({.MaxConnections = 3, .MaxPerAddress = 2});
  auto a = engine.Connect(), b = engine.Connect();
  {
    TFtpTestClient third(engine.Port());
    EXPECT_EQ(third.ReadReply().Lines,
              std::vector<std::string>{"421 Too many connections from your address. Try again later."});
    EXPECT_TRUE(third.ClosedByServer());
  }
  TFtpTestClient owner(engine.Port(), "127.0.0.1", 10000, "127.0.0.2");
  EXPECT_EQ(owner.ReadReply().Code, 220);
  EXPECT_EQ(owner.Command("USER user").Code, 331);
  EXPECT_EQ(owner.Command("PASS secret").Code, 230);
  // Once a squatter leaves, its address may connect again.
  a->Command("QUIT");
  EXPECT_TRUE(a->ClosedByServer());
  ASSERT_TRUE(WaitForSessions(engine.Server(), 2));
  auto again = engine.Connect();
  EXPECT_EQ(again->Command("NOOP").Code, 200);
}

class LoginBanTest : public LimitedEngine {
 protected:
  LoginBanTest() {
    auto& server = engine.Server();
    server.FTPSecurityOptions.InvalidPassDelay = 0;
    server.FTPSecurityOptions.PasswordAttempts = 0;
    server.LoginBan.Threshold = 3;
    server.LoginBan.Minutes = 10;
    server.OnAddressBanned = [this](const std::string& AIP, int AFailures, int AMinutes) {
      std::lock_guard lock(FLock);
      Bans.push_back(AIP + " " + std::to_string(AFailures) + " " + std::to_string(AMinutes));
    };
    StartWith({});
  }
  // The ban handler writes to the members below: the engine stops before they go.
  void TearDown() override { engine.Server().SetActive(false); }

  std::vector<std::string> BansSoFar() {
    std::lock_guard lock(FLock);
    return Bans;
  }

  std::mutex FLock;
  std::vector<std::string> Bans;
};

TEST_F(LoginBanTest, AddressIsRefusedAfterTheLimitWhileOthersGetIn) {
  auto guesser = engine.Connect();
  guesser->Command("USER user");
  EXPECT_EQ(guesser->Command("PASS a").Code, 530);
  EXPECT_EQ(guesser->Command("PASS b").Code, 530);
  EXPECT_TRUE(BansSoFar().empty());
  EXPECT_EQ(guesser->Command("PASS c").Code, 530);
  EXPECT_EQ(BansSoFar(), std::vector<std::string>{"127.0.0.1 3 10"});
  // Even the right password is refused now, on this session and on any new one.
  EXPECT_EQ(guesser->Command("PASS secret").Lines,
            std::vector<std::string>{"421 Too many failed logins from your address. Try again later."});
  EXPECT_TRUE(guesser->ClosedByServer());
  TFtpTestClient refused(engine.Port());
  EXPECT_EQ(refused.ReadReply().Lines,
            std::vector<std::string>{"421 Too many failed logins from your address. Try again later."});
  EXPECT_TRUE(refused.ClosedByServer());
  TFtpTestClient other(engine.Port(), "127.0.0.1", 10000, "127.0.0.2");
  EXPECT_EQ(other.ReadReply().Code, 220);
  other.Command("USER user");
  EXPECT_EQ(other.Command("PASS secret").Code, 230);
  EXPECT_EQ(BansSoFar().size(), 1u);
}

// Failures on parallel connections add up: guessing on many sessions at once is no way round.
TEST_F(LoginBanTest, FailuresOfParallelSessionsAddUp) {
  std::vector<std::unique_ptr<TFtpTestClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(engine.Connect());
    clients.back()->Command("USER user");
  }
  for (auto& client : clients) EXPECT_EQ(client->Command("PASS wrong").Code, 530);
  EXPECT_EQ(clients.front()->Command("PASS secret").Code, 421);
}

TEST(LoginBanRecordTest, FailuresOutsideTheWindowDoNotBan) {
  ftp::TIdLoginBan ban;
  ban.Threshold = 2;
  ban.Minutes = 10;
  const auto start = ftp::TIdLoginBan::TClock::now();
  EXPECT_FALSE(ban.RecordFailure("10.0.0.1", start));
  EXPECT_FALSE(ban.RecordFailure("10.0.0.1", start + 11min));  // a new window
  EXPECT_FALSE(ban.Banned("10.0.0.1", start + 11min));
  EXPECT_TRUE(ban.RecordFailure("10.0.0.1", start + 12min));
  EXPECT_TRUE(ban.Banned("10.0.0.1", start + 21min));
  EXPECT_FALSE(ban.Banned("10.0.0.1", start + 22min));  // the ban is over
  EXPECT_FALSE(ban.Banned("10.0.0.2", start + 12min));
}

TEST(LoginBanRecordTest, OffByDefaultAndBoundedInMemory) {
  ftp::TIdLoginBan ban;
  const auto now = ftp::TIdLoginBan::TClock::now();
  EXPECT_FALSE(ban.RecordFailure("10.0.0.1", now));
  EXPECT_FALSE(ban.Banned("10.0.0.1", now));
  ban.Threshold = 1;
  ban.Minutes = 10;
  EXPECT_TRUE(ban.RecordFailure("10.9.9.9", now));
  // A flood of addresses pushes out the oldest records, never grows the store past its bound.
  for (size_t i = 0; i < ftp::TIdLoginBan::MaxAddresses * 2; ++i)
    ban.RecordFailure("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), now + 1s);
  EXPECT_LE(ban.Count(), ftp::TIdLoginBan::MaxAddresses);
}

}  // namespace
}  // namespace kobix::test
