// Start, stop, the connection limit and bind failures of the engine.

#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace kobix::test {
namespace {

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST(ConnectionLimitTest, ClientOverTheLimitIsRefusedUntilOneLeaves) {
  TEngineFixture engine;
  engine.Server().MaxConnections = 3;
  engine.Start();
  auto a = engine.Connect(), b = engine.Connect(), c = engine.Connect();
  {
    TFtpTestClient refused(engine.Port());
    EXPECT_EQ(refused.ReadReply().Lines, std::vector<std::string>{"421 Too many connections. Try again later."});
    EXPECT_TRUE(refused.ClosedByServer());
  }
  {
    // The reply of old, for the setups that expect it.
    engine.Server().MaxConnectionReplyCode = 300;
    TFtpTestClient refused(engine.Port());
    EXPECT_EQ(refused.ReadReply().Lines, std::vector<std::string>{"300 Too many connections. Try again later."});
    EXPECT_TRUE(refused.ClosedByServer());
  }
  // The connect event follows the greeting, so it may come just after the client has read it.
  EXPECT_TRUE(Eventually([&] { return engine.Connects == 3; }));
  EXPECT_EQ(engine.Connects, 3);
  a->Command("QUIT");
  EXPECT_TRUE(a->ClosedByServer());
  // The session leaves the live list just after its disconnect event.
  ASSERT_TRUE(WaitForSessions(engine.Server(), 2));
  auto d = engine.Connect();
  EXPECT_EQ(d->Command("NOOP").Code, 200);
}

TEST(ConnectionLimitTest, ZeroMeansNoLimit) {
  TEngineFixture engine;
  engine.Start();
  std::vector<std::unique_ptr<TFtpTestClient>> clients;
  for (int i = 0; i < 8; ++i) clients.push_back(engine.Connect());
  for (auto& client : clients) EXPECT_EQ(client->Command("NOOP").Code, 200);
}

TEST(StopTest, StopClosesSessionsWithoutReplyAndJoinsEveryThread) {
  std::thread([] {}).join();  // a thread sanitizer's own thread starts with the first thread
  const size_t threadsBefore = ThreadCount();
  const size_t descriptorsBefore = OpenDescriptors();
  TEngineFixture engine;
  engine.Start();
  {
    auto a = engine.LoggedIn(), b = engine.Connect(), c = engine.Connect();
    engine.Server().SetActive(false);
    EXPECT_FALSE(engine.Server().Active());
    EXPECT_EQ(engine.Disconnects, 3);
    for (auto* client : {a.get(), b.get(), c.get()}) EXPECT_TRUE(client->ClosedByServer());
  }
  EXPECT_EQ(ThreadCount(), threadsBefore);
  engine.Server().SetActive(true);  // starting again works
  EXPECT_EQ(engine.LoggedIn()->Command("NOOP").Code, 200);
  engine.Server().SetActive(false);
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

// A session thread that has served its session waits for the next one instead of ending, one at a
// time: sessions one after another reuse it, sessions that end together leave one waiting and the
// rest end, and the stop ends the waiting one too, with or without a session ever served.
TEST(StopTest, SessionThreadsWaitingForTheNextSessionEndWithTheStop) {
  std::thread([] {}).join();  // a thread sanitizer's own thread starts with the first thread
  const size_t threadsBefore = ThreadCount();
  // A joined thread leaves the task list a moment after the join has returned: the kernel lets the
  // join go on as the thread exits, before it has removed the thread.
  const auto allEnded = [&] { return Eventually([&] { return ThreadCount() == threadsBefore; }); };
  TEngineFixture engine;
  for (int round = 0; round < 3; ++round) {
    engine.Start();
    engine.Server().SetActive(false);
    EXPECT_TRUE(allEnded()) << round;
  }
  engine.Start();
  const size_t running = ThreadCount();  // the listener, and the thread that waits for a session
  for (int i = 1; i <= 20; ++i) {
    auto client = engine.LoggedIn();
    client->Command("QUIT");
    EXPECT_TRUE(client->ClosedByServer());
    ASSERT_TRUE(Eventually([&] { return engine.Disconnects == i; }));
  }
  // A thread still on its way back to waiting when the next client came leaves one more for a
  // moment; none is left per session.
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= running + 1; })) << ThreadCount() - running;
  {
    std::vector<std::unique_ptr<TFtpTestClient>> clients;
    for (int i = 0; i < 5; ++i) clients.push_back(engine.LoggedIn());
    EXPECT_GE(ThreadCount(), running + 4);
    for (auto& client : clients) client->SendLine("QUIT");
    for (auto& client : clients) EXPECT_TRUE(client->ClosedByServer());
  }
  ASSERT_TRUE(Eventually([&] { return engine.Disconnects == 25; }));
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == running; })) << ThreadCount() - running;
  auto last = engine.LoggedIn();  // served by the thread that waited
  EXPECT_EQ(last->Command("NOOP").Code, 200);
  engine.Server().SetActive(false);
  EXPECT_TRUE(last->ClosedByServer());
  EXPECT_TRUE(allEnded());
}

// The pause is far longer than any test run: the stop returns only if it cuts the pause short (a
// stop that waited it out would hang until the test's time-out).
TEST(StopTest, StopEndsTheFailedLoginPause) {
  TEngineFixture engine;
  engine.Server().FTPSecurityOptions.InvalidPassDelay = 24 * 60 * 60 * 1000;
  engine.Start();
  auto client = engine.Connect();
  client->Command("USER user");
  client->SendLine("PASS wrong");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  engine.Server().SetActive(false);
  EXPECT_FALSE(engine.Server().Active());
  EXPECT_EQ(engine.Disconnects, 1);
  EXPECT_TRUE(client->ClosedByServer());
}

TEST(BindTest, PortInUseFailsWithTheInUseTextAndLeavesTheEngineInactive) {
  TEngineFixture first;
  first.Start();
  ftp::TIdFTPServer second;
  second.Bindings().push_back({"127.0.0.1", first.Port(), platform::TIPVersion::IPv4});
  try {
    second.SetActive(true);
    FAIL() << "the start should have failed";
  } catch (const ftp::EIdException& e) {
    EXPECT_STREQ(e.what(), "Could not bind socket. Address and port are already in use.");
  }
  EXPECT_FALSE(second.Active());
  second.Bindings().front().Port = 0;
  second.SetActive(true);
  EXPECT_TRUE(second.Active());
}

TEST(BindTest, OtherCausesAreNamed) {
  ftp::TIdFTPServer server;
  server.Bindings().push_back({"192.0.2.123", 0, platform::TIPVersion::IPv4});  // not an address of this host
  try {
    server.SetActive(true);
    FAIL() << "the start should have failed";
  } catch (const ftp::EIdException& e) {
    EXPECT_STREQ(e.what(), "Could not bind socket. Cannot assign requested address.");
  }
  EXPECT_FALSE(server.Active());
}

TEST(SessionEndTest, ClientClosingMidLineEndsOnlyItsSession) {
  TEngineFixture engine;
  engine.Start();
  auto other = engine.Connect();
  {
    auto client = engine.Connect();
    client->SendRaw("NOO");
  }
  EXPECT_TRUE(Eventually([&] { return engine.Disconnects == 1; }));
  EXPECT_EQ(engine.Disconnects, 1);
  EXPECT_EQ(other->Command("NOOP").Code, 200);
}

}  // namespace
}  // namespace kobix::test

namespace kobix::test {
namespace {

TEST(BindTest, RestartOnTheSamePortWhileClosedConnectionsLinger) {
  TEngineFixture engine;
  engine.Start();
  const uint16_t port = engine.Port();
  {
    auto client = engine.Connect();
    client->Command("QUIT");  // the server closes first, so its side of the connection lingers
    EXPECT_TRUE(client->ClosedByServer());
  }
  engine.Server().SetActive(false);
  engine.Server().Bindings().front().Port = port;
  engine.Server().SetActive(true);
  EXPECT_EQ(engine.Port(), port);
  EXPECT_EQ(engine.Connect()->Command("NOOP").Code, 200);
}

}  // namespace
}  // namespace kobix::test
