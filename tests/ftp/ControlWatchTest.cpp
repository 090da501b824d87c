// The control connection while a data operation waits or runs: ABOR and STAT are answered during
// the wait for a passive client and during an upload that sends nothing, a client that leaves ends
// its session at once, and lines that arrive meanwhile are queued up to a bound.

#include "TransferFixture.h"
#include "common/ProcessCounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kobix::test {
namespace {

constexpr size_t LargeFileSize = 48 * 1024 * 1024;  // far more than the sockets buffer

class ControlWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine.Tree.WriteFile("large.bin", Pattern(LargeFileSize, 4));
    Engine.Tree.WriteFile("small.bin", Pattern(250));
    Engine.Server().OnException = [this](ftp::TIdContext&, const std::exception&) { ++Exceptions; };
    Engine.Start();
  }

  // The live sessions of the engine.
  size_t Sessions() {
    size_t count = 0;
    Engine.Server().WithContexts([&](const std::vector<ftp::TIdContext*>& AContexts) { count = AContexts.size(); });
    return count;
  }

  // Waits (bounded: a hang guard, not a time limit) until no session is left.
  bool AllSessionsEnded() {
    for (int i = 0; i < 200; ++i) {
      if (Sessions() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  TTransferEngine Engine;
  std::atomic<int> Exceptions{0};  // sessions that ended with an error rather than the client's close
};

// What the client does while the server waits: for its passive connection (RETR, STOR), or for
// bytes of an upload whose data connection stays open.
enum class TWait { PassiveRetrieve, PassiveStore, IdleUpload };

struct TWaitCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TWaitCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  TWait Wait;
};

class ControlWatchDuringWait : public ControlWatch, public ::testing::WithParamInterface<TWaitCase> {
 protected:
  // Brings the session into the wait; the returned socket is the open data connection (none while
  // the server still waits for it).
  platform::TSocket EnterWait(TFtpTestClient& AClient) {
    const TReply pasv = AClient.Command("PASV");
    EXPECT_EQ(pasv.Code, 227);
    platform::TSocket data;
    switch (GetParam().Wait) {
      case TWait::PassiveRetrieve: EXPECT_EQ(AClient.Command("RETR /small.bin").Code, 150); break;
      case TWait::PassiveStore: EXPECT_EQ(AClient.Command("STOR /up.bin").Code, 150); break;
      case TWait::IdleUpload: {
        data = ConnectData(AnnouncedPort(pasv));
        EXPECT_EQ(AClient.Command("STOR /up.bin").Code, 150);
        const std::string some = Pattern(1000);
        data.SendAll(some.data(), some.size());
        break;
      }
    }
    return data;
  }
};

TEST_P(ControlWatchDuringWait, AborIsAnsweredAtOnceAndTheSessionGoesOn) {
  Engine.Server().PASVAcceptTimeoutMs = 600000;  // only the answer to ABOR can end the wait
  auto client = Engine.LoggedIn();
  platform::TSocket data = EnterWait(*client);
  client->SendLine("ABOR");
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
  EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
  EXPECT_EQ(client->Command("NOOP").Code, 200);
  platform::TSocket next = OpenPassive(*client);
  EXPECT_EQ(client->Command("RETR /small.bin").Code, 150);
  EXPECT_EQ(ReadAll(next), Pattern(250));
  EXPECT_EQ(client->ReadReply().Code, 226);
}

TEST_P(ControlWatchDuringWait, StatIsAnsweredAndTheOperationStillRuns) {
  auto client = Engine.LoggedIn();
  const TReply pasv = client->Command("PASV");
  ASSERT_EQ(pasv.Code, 227);
  const bool upload = GetParam().Wait != TWait::PassiveRetrieve;
  platform::TSocket data;
  if (GetParam().Wait == TWait::IdleUpload) data = ConnectData(AnnouncedPort(pasv));
  ASSERT_EQ(client->Command(upload ? "STOR /up.bin" : "RETR /small.bin").Code, 150);
  client->SendLine("NOOP");  // queued: answered after the final reply
  const TReply stat = client->Command("STAT");
  EXPECT_EQ(stat.Code, 211) << stat.Lines[0];
  if (!data.IsOpen()) data = ConnectData(AnnouncedPort(pasv));
  if (upload) {
    const std::string bytes = Pattern(5000, 2);
    data.SendAll(bytes.data(), bytes.size());
    data.Close();
    EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
    EXPECT_EQ(Engine.Tree.ReadFile("up.bin"), bytes);
  } else {
    EXPECT_EQ(ReadAll(data), Pattern(250));
    EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
  }
  EXPECT_EQ(client->ReadReply().Code, 200);
}

TEST_P(ControlWatchDuringWait, AClientThatLeavesEndsItsSessionAtOnce) {
  Engine.Server().PASVAcceptTimeoutMs = 600000;
  const TProcessCounts before = OwnCounts();
  {
    auto client = Engine.LoggedIn();
    platform::TSocket data = EnterWait(*client);
    client.reset();  // the control connection closes; the data connection (if any) stays open
    EXPECT_TRUE(AllSessionsEnded());
    EXPECT_EQ(Exceptions, 0);
  }
  EXPECT_EQ(WaitForCounts(getpid(), before), before);
}

INSTANTIATE_TEST_SUITE_P(Waits, ControlWatchDuringWait,
                         ::testing::Values(TWaitCase{"PassiveRetrieve", TWait::PassiveRetrieve},
                                           TWaitCase{"PassiveStore", TWait::PassiveStore},
                                           TWaitCase{"IdleUpload", TWait::IdleUpload}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Past the bound the server reads no further line until the transfer ends: a flood of lines
// followed by ABOR no longer aborts, the whole file arrives, and every line is then answered in
// order.
TEST_F(ControlWatch, LinesPastTheQueueBoundWaitForTheEndOfTheTransfer) {
  constexpr size_t Flood = ftp::TCommandQueue::MaxLines + 8;
  auto client = Engine.LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("RETR /large.bin").Code, 150);
  std::string received = ReadSome(data, 1 << 20);
  std::string lines;
  for (size_t i = 0; i < Flood; ++i) lines += "NOOP\r\n";
  client->SendRaw(lines + "ABOR\r\n");
  received += ReadAll(data);
  EXPECT_EQ(received.size(), LargeFileSize);
  EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
  for (size_t i = 0; i < Flood; ++i) ASSERT_EQ(client->ReadReply().Lines[0], "200 NOOP Command successful.") << i;
  EXPECT_EQ(client->ReadReply().Code, 226);  // ABOR with no transfer left
  EXPECT_EQ(client->Command("NOOP").Code, 200);
}

// A client that floods lines and then closes its control connection is noticed although the server
// no longer reads its lines: the transfer stops and the session ends.
TEST_F(ControlWatch, AClosedControlConnectionIsNoticedWithAFullQueue) {
  const TProcessCounts before = OwnCounts();
  {
    auto client = Engine.LoggedIn();
    platform::TSocket data = OpenPassive(*client);
    ASSERT_EQ(client->Command("RETR /large.bin").Code, 150);
    std::string received = ReadSome(data, 1 << 20);
    std::string lines;
    for (size_t i = 0; i < ftp::TCommandQueue::MaxLines * 2; ++i) lines += "NOOP\r\n";
    client->SendRaw(lines);
    ReadSome(data, 8 << 20);  // the server reads lines until its queue is full
    client.reset();
    received += ReadAll(data);
    EXPECT_LT(received.size(), LargeFileSize);
    EXPECT_TRUE(AllSessionsEnded());
    EXPECT_EQ(Exceptions, 0);
  }
  EXPECT_EQ(WaitForCounts(getpid(), before), before);
}

// Queued transfers run one after the other from the session loop, each with its own replies.
TEST_F(ControlWatch, QueuedTransfersRunInOrderAfterTheFinalReply) {
  auto client = Engine.LoggedIn();
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("RETR /large.bin").Code, 150);
  std::string received = ReadSome(data, 1 << 20);
  client->SendRaw("PASV\r\nRETR /small.bin\r\nNOOP\r\n");
  received += ReadAll(data);
  EXPECT_EQ(received.size(), LargeFileSize);
  EXPECT_EQ(client->ReadReply().Code, 226);
  const TReply pasv = client->ReadReply();
  ASSERT_EQ(pasv.Code, 227);
  platform::TSocket next = ConnectData(AnnouncedPort(pasv));
  EXPECT_EQ(client->ReadReply().Code, 150);
  EXPECT_EQ(ReadAll(next), Pattern(250));
  EXPECT_EQ(client->ReadReply().Code, 226);
  EXPECT_EQ(client->ReadReply().Code, 200);
}

}  // namespace
}  // namespace kobix::test
