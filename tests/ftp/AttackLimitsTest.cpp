// The limits against squatting and guessing: idle, login and stalled-transfer time-outs, sessions
// per address, the ban of addresses that keep sending wrong passwords, and the notes the log gets
// about refused connections.

#include "EngineFixture.h"
#include "TransferFixture.h"

#include "ftp/data/StallClock.h"
#include "ftp/server/AddressThrottle.h"
#include "ftp/server/LoginBan.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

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

// ---- stalled transfers ----

// How a transfer stops moving bytes.
enum class TStall { DownloadNotRead, DeflatedDownloadNotRead, UploadNothingSent, UploadStopsSending };

struct TStallCase {
  const char* Name;
  TStall How;
  friend std::ostream& operator<<(std::ostream& AOut, const TStallCase& ACase) { return AOut << ACase.Name; }
};

class StalledTransfer : public ::testing::TestWithParam<TStallCase> {
 protected:
  static constexpr size_t FileSize = 32 << 20;  // far more than the sockets hold
};

// A data connection that moves no byte for the time-out ends its transfer with 426 and its
// session with it: the slot and the file are free again. A STAT meanwhile is still answered, and
// lines on the control connection do not hold the time-out off.
TEST_P(StalledTransfer, EndsWith426AndFreesTheSessionAndTheFile) {
  TTransferEngine engine;
  engine.Tree.WriteFile("big.bin", Pattern(FileSize));
  engine.Server().StallTimeout = 1;
  engine.Start();
  auto client = engine.LoggedIn();
  const bool upload = GetParam().How == TStall::UploadNothingSent || GetParam().How == TStall::UploadStopsSending;
  if (GetParam().How == TStall::DeflatedDownloadNotRead) {
    ASSERT_EQ(client->Command("MODE Z").Code, 200);
  }
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command(upload ? "STOR /up.bin" : "RETR /big.bin").Code, 150);
  if (GetParam().How == TStall::UploadStopsSending) data.SendAll("first bytes", 11);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(client->Command("STAT").Lines.back(), "211 End of Status");
  client->SendLine("NOOP");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client->ReadReply().Lines,
            std::vector<std::string>{"426 No data moved for 1 seconds; closing control connection."});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(client->ClosedByServer());
  EXPECT_TRUE(WaitForSessions(engine.Server(), 0));
  // Nobody holds the file any more: it opens for writing at once.
  EXPECT_NO_THROW(
      platform::TFileStream(engine.Local(upload ? "/up.bin" : "/big.bin"), platform::TFileOpenMode::fomAppend));
  if (GetParam().How == TStall::UploadStopsSending) {
    EXPECT_EQ(engine.Tree.ReadFile("up.bin"), "first bytes");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StalledTransfer,
                         ::testing::Values(TStallCase{"DownloadNotRead", TStall::DownloadNotRead},
                                           TStallCase{"DeflatedDownloadNotRead", TStall::DeflatedDownloadNotRead},
                                           TStallCase{"UploadNothingSent", TStall::UploadNothingSent},
                                           TStallCase{"UploadStopsSending", TStall::UploadStopsSending}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A slow transfer that keeps moving lasts as long as it needs, far longer than the time-out; and
// with the time-out off (0) a transfer may stall as long as it likes.
TEST(StallTimeoutTest, OnlyATransferThatMovesNothingIsEnded) {
  TTransferEngine engine;
  const std::string content = Pattern(4 << 20, 7);
  engine.Tree.WriteFile("slow.bin", content);
  engine.Server().StallTimeout = 1;
  engine.Start();
  auto client = engine.LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  const int small = 32 * 1024;  // the server gets ahead of the reader by little more than this
  setsockopt(data.Handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(client->Command("RETR /slow.bin").Code, 150);
  const auto start = std::chrono::steady_clock::now();
  std::string received;
  for (std::string piece; (piece = ReadSome(data, 256 * 1024)).size() > 0;) {
    received += piece;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << "not slow enough to tell";
  EXPECT_TRUE(received == content);
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");

  engine.Server().StallTimeout = 0;
  platform::TSocket idle = OpenPassive(*client);
  ASSERT_EQ(client->Command("RETR /slow.bin").Code, 150);
  EXPECT_TRUE(client->Silent(2000)) << "no time-out";
  EXPECT_TRUE(ReadAll(idle) == content);
  EXPECT_EQ(client->ReadReply().Code, 226);
}

TEST(StallClockTest, WaitsAreCutToTheTimeLeftAndTheLimitPassesOnlyWithoutMoves) {
  using namespace std::chrono_literals;
  const auto start = ftp::TIdStallClock::TClock::now();
  ftp::TIdStallClock off(0, start);
  EXPECT_EQ(off.WaitMs(250, start + 1h), 250);
  EXPECT_EQ(off.WaitMs(-1, start + 1h), -1);
  EXPECT_NO_THROW(off.Check(start + 1h));

  ftp::TIdStallClock clock(2, start);
  EXPECT_EQ(clock.WaitMs(250, start), 250);
  EXPECT_EQ(clock.WaitMs(-1, start), 2000);
  EXPECT_EQ(clock.WaitMs(250, start + 1900ms), 100);
  EXPECT_NO_THROW(clock.Check(start + 1999ms));
  clock.Moved(start + 1500ms);
  EXPECT_NO_THROW(clock.Check(start + 3s));
  EXPECT_EQ(clock.WaitMs(-1, start + 3s), 500);
  EXPECT_THROW(clock.Check(start + 3500ms), ftp::EIdTransferStalled);
  EXPECT_EQ(clock.WaitMs(250, start + 1h), 0);
}

// ---- notes about refused connections ----

TEST(AddressThrottleTest, OneNotePerAddressAndMinuteCountingTheOnesHeldBack) {
  using namespace std::chrono_literals;
  ftp::TIdAddressThrottle throttle;
  const auto start = ftp::TIdAddressThrottle::TClock::now();
  int heldBack = -1;
  EXPECT_TRUE(throttle.Allow("10.0.0.1", heldBack, start));
  EXPECT_EQ(heldBack, 0);
  EXPECT_FALSE(throttle.Allow("10.0.0.1", heldBack, start + 10s));
  EXPECT_FALSE(throttle.Allow("10.0.0.1", heldBack, start + 59s));
  EXPECT_TRUE(throttle.Allow("10.0.0.2", heldBack, start + 30s)) << "another address has its own minute";
  EXPECT_EQ(heldBack, 0);
  EXPECT_TRUE(throttle.Allow("10.0.0.1", heldBack, start + 60s));
  EXPECT_EQ(heldBack, 2);
  EXPECT_FALSE(throttle.Allow("10.0.0.1", heldBack, start + 61s));
  EXPECT_TRUE(throttle.Allow("10.0.0.1", heldBack, start + 10min));
  EXPECT_EQ(heldBack, 1);
}

TEST(AddressThrottleTest, AFloodOfAddressesStaysBounded) {
  ftp::TIdAddressThrottle throttle;
  const auto now = ftp::TIdAddressThrottle::TClock::now();
  int heldBack = 0;
  for (size_t i = 0; i < ftp::TIdAddressThrottle::MaxAddresses * 2; ++i)
    EXPECT_TRUE(throttle.Allow("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), heldBack, now));
  EXPECT_LE(throttle.Count(), ftp::TIdAddressThrottle::MaxAddresses);
}

// Refusals reach the owner as notes, at most one per address and minute, whatever the reason.
TEST(RefusalNotesTest, EveryKindOfRefusalIsNotedOncePerAddress) {
  TEngineFixture engine;
  std::mutex lock;
  std::vector<std::string> notes;
  engine.Server().OnConnectionRefused = [&](const std::string& AIP, ftp::TIdConnectRefusal AReason, int AHeldBack) {
    std::lock_guard guard(lock);
    notes.push_back(AIP + " " + std::to_string(static_cast<int>(AReason)) + " " + std::to_string(AHeldBack));
  };
  engine.Server().MaxConnections = 2;
  engine.Server().MaxConnectionsPerAddress = 1;
  engine.Server().LoginBan.Threshold = 1;
  engine.Server().LoginBan.Minutes = 10;
  engine.Server().FTPSecurityOptions.InvalidPassDelay = 0;
  engine.Start();
  auto first = engine.Connect();
  for (int i = 0; i < 3; ++i) {  // over the per-address limit
    TFtpTestClient refused(engine.Port());
    EXPECT_EQ(refused.ReadReply().Code, 421);
  }
  auto other = std::make_unique<TFtpTestClient>(engine.Port(), "127.0.0.1", 10000, "127.0.0.2");
  EXPECT_EQ(other->ReadReply().Code, 220);
  TFtpTestClient full(engine.Port(), "127.0.0.1", 10000, "127.0.0.3");  // over the user limit
  EXPECT_EQ(full.ReadReply().Code, 421);
  other->Command("USER user");
  EXPECT_EQ(other->Command("PASS wrong").Code, 530);  // bans 127.0.0.2
  other.reset();
  ASSERT_TRUE(WaitForSessions(engine.Server(), 1));
  TFtpTestClient banned(engine.Port(), "127.0.0.1", 10000, "127.0.0.2");
  EXPECT_EQ(banned.ReadReply().Code, 421);
  engine.Server().SetActive(false);
  std::lock_guard guard(lock);
  EXPECT_EQ(notes, (std::vector<std::string>{"127.0.0.1 1 0", "127.0.0.3 0 0", "127.0.0.2 2 0"}));
}

}  // namespace
}  // namespace kobix::test
