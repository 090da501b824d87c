/*
 * The fixture shares one temporary tree between two aliases and runs a writable server with one
 * account on a port the system picks. Its log, connect and disconnect handlers only bump atomic
 * counters. Each test starts the server and drives clients from several threads through OnThreads,
 * or from a loop that rewrites settings on another thread. It then stops the server and checks
 * that every connect was matched by a disconnect.
 */
#include "service/FTPServerUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "common/DataConnection.h"
#include "common/FtpTestClient.h"
#include "common/TempTree.h"

// The facade under many threads at once: sessions that list, download and abort while the owner
// rewrites every setting, looks sessions up and starts and stops the server. Built to be run under
// ThreadSanitizer too; each test is bounded in rounds.

namespace kobix::service {
namespace {

using kobix::test::TTempTree;
using test::TFtpTestClient;

// 8 << 20 is 8,388,608 bytes, large enough that a reader who stops reading leaves the server's
// send blocked mid-file.
constexpr size_t LongFileSize = 8 << 20;  // more than the loopback buffers hold

class ConcurrencyTest : public ::testing::Test {
 protected:
  ConcurrencyTest() {
    // Writes to a data socket the client already closed, after ABOR or a stop, must fail with an
    // error rather than end the whole test process on SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    FTree.WriteFile("music/a.txt", "abc");
    FTree.WriteFile("music/sub/b.txt", "b");
    FTree.MakeFolder("video");
    FServer.SetAliases({{"Music", FTree.Path("music")}, {"Video", FTree.Path("video")}});
    FServer.SetUserName("u");
    FServer.SetPassWord("p");
    FServer.SetReadOnly(false);
    // Port 0 lets the system choose, and clients connect through BoundPort().
    FServer.SetPort(0);
    FServer.SetMaxConnections(0);
    // These handlers run on server threads, which is why the counters are atomics.
    FServer.OnLog = [this](TFTPServer&, const std::string&) { ++FLogLines; };
    FServer.OnConnect = [this](TFTPServer&, ftp::TIdFTPServerContext&) { ++FConnects; };
    FServer.OnDisconnect = [this](TFTPServer&, ftp::TIdFTPServerContext&) { ++FDisconnects; };
  }

  std::unique_ptr<TFtpTestClient> LoggedIn() { return TFtpTestClient::LoggedIn(FServer.BoundPort(), "u", "p"); }

  // Runs ABody on AThreads threads at once and joins them.
  static void OnThreads(int AThreads, const std::function<void(int)>& ABody) {
    // Each body runs inside a try. An exception escaping a std::thread would call std::terminate,
    // so it becomes a test failure naming the client index instead. A failed ASSERT inside ABody
    // only leaves that thread's lambda.
    std::vector<std::thread> threads;
    for (int i = 0; i < AThreads; ++i)
      threads.emplace_back([&ABody, i] {
        try {
          ABody(i);
        } catch (const std::exception& e) {
          ADD_FAILURE() << "client " << i << ": " << e.what();
        }
      });
    for (auto& thread : threads) thread.join();
  }

  // The members are destroyed in reverse order, so FServer goes first. Handlers raised while it
  // shuts down still find the counters and the tree alive.
  TTempTree FTree;
  std::atomic<int> FLogLines{0}, FConnects{0}, FDisconnects{0};
  TFTPServer FServer;
};

TEST_F(ConcurrencyTest, SessionsWorkWhileEverySettingIsRewritten) {
  ASSERT_TRUE(FServer.StartServer());
  // The flag is set only after every client thread has joined, so the settings keep changing for
  // the whole client run.
  std::atomic<bool> done{false};
  std::thread owner([&] {
    for (int i = 0; !done; ++i) {
      // The copy keeps the current account and bound port, which the clients log in with and are
      // connected to. Only the fields set below change.
      TFTPServerSettings settings = *FServer.Settings();  // the account and the port stay
      settings.Aliases = {{"Music", FTree.Path("music")}, {"Video", FTree.Path("video")}};
      // Odd rounds add a third alias. /Music and /Video are in every set, so the client paths
      // below stay valid.
      if (i % 2) settings.Aliases.push_back({"Other", FTree.Path("video")});
      settings.ReadOnly = i % 3 == 0;
      settings.ShowHiddenFiles = i % 5 == 0;
      settings.GreetingMessage = i % 2 ? "hello" : "two\nlines";
      FServer.SetSettings(settings);
      // This overrides the ReadOnly just set through SetSettings. A STOR may therefore meet either
      // state, as the test accepts below.
      FServer.SetReadOnly(i % 4 == 0);
      FServer.SetShowSystemFiles(i % 2 == 0);
      FServer.SetAllowAnonymous(i % 2 == 0);
      FServer.SetMaxConnections(0);
      FServer.SetUserName("u");
      FServer.SetPassWord("p");
      // The port cycles through all 16-bit values, so this lookup may or may not hit a live
      // session. The visitor reads the user name so a racing access would show up under
      // ThreadSanitizer.
      FServer.FindContextByPeerPort(static_cast<uint16_t>(i),
                                    [](ftp::TIdFTPServerContext& AContext) { (void)AContext.FUsername.size(); });
      std::this_thread::yield();
    }
  });
  // Each of eight clients gets its own upload name from AIndex, so two sessions never write the
  // same file.
  OnThreads(8, [&](int AIndex) {
    auto client = LoggedIn();
    for (int round = 0; round < 6; ++round) {
      EXPECT_EQ(client->Command("CWD /Music/sub").Code, 250);
      EXPECT_EQ(client->Command("PWD").Code, 257);
      {
        platform::TSocket data = test::ConnectPassive(*client);
        const int code = client->Command("LIST /Music").Code;
        // Either preliminary reply is accepted, because which one the server sends is not fixed
        // here.
        EXPECT_TRUE(code == 125 || code == 150) << code;
        // The listing is read to its end before the 226 reply is read.
        EXPECT_NE(test::ReadAll(data).find("a.txt"), std::string::npos);
        EXPECT_EQ(client->ReadReply().Code, 226);
      }
      {
        platform::TSocket data = test::ConnectPassive(*client);
        const std::string name = "/Video/up" + std::to_string(AIndex) + ".txt";
        const int code = client->Command("STOR " + name).Code;
        if (code == 150) {
          // One byte is sent and the socket closed, and the close marks the end of the upload.
          data.SendAll("x", 1);
          data.Close();
          EXPECT_EQ(client->ReadReply().Code, 226);
        } else {
          // 550 is the only other reply allowed, meaning the owner had just made the server
          // read-only.
          EXPECT_EQ(code, 550);  // read-only at that moment
        }
      }
      // a.txt holds "abc", so its size is 3 whatever the settings are.
      EXPECT_EQ(client->Command("SIZE /Music/a.txt").Lines[0], "213 3");
    }
    client->Command("QUIT");
  });
  done = true;
  owner.join();
  FServer.StopServer();
  // Equal counts after the stop mean every session that raised a connect also raised a disconnect.
  EXPECT_EQ(FConnects.load(), FDisconnects.load());
  EXPECT_GT(FLogLines.load(), 0);
}

TEST_F(ConcurrencyTest, AborDuringTransfersInManySessionsAtOnce) {
  // Each client gets its own 8 MiB file, so the six transfers never share a source.
  for (int i = 0; i < 6; ++i)
    FTree.WriteFile("music/long" + std::to_string(i) + ".bin", std::string(LongFileSize, 'l'));
  ASSERT_TRUE(FServer.StartServer());
  OnThreads(6, [&](int AIndex) {
    auto client = LoggedIn();
    for (int round = 0; round < 2; ++round) {
      platform::TSocket data = test::ConnectPassive(*client);
      ASSERT_EQ(client->Command("RETR /Music/long" + std::to_string(AIndex) + ".bin").Code, 150);
      char chunk[4096];
      // The test waits, bounded by 10000, for the first data to arrive. That way the ABOR lands
      // during a transfer already under way, not before it.
      ASSERT_EQ(platform::WaitReadable(data.Handle(), nullptr, 10000), platform::TWaitResult::Ready);
      data.Receive(chunk, sizeof chunk);
      // SendLine is used rather than Command because ABOR draws two replies, which are read one at
      // a time below.
      client->SendLine("ABOR");
      EXPECT_LT(test::ReadAll(data).size(), LongFileSize);  // the server sees ABOR between two blocks
      // The server answers 226 first and then 426, both on the control connection.
      EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
      EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
      // After the abort the session still answers commands.
      EXPECT_EQ(client->Command("NOOP").Code, 200);
    }
  });
  FServer.StopServer();
  EXPECT_EQ(FConnects.load(), FDisconnects.load());
}

TEST_F(ConcurrencyTest, StartAndStopAgainAndAgainWithClientsConnected) {
  FTree.WriteFile("music/long.bin", std::string(LongFileSize, 'l'));
  // Each round restarts the same server object, so a stop must leave it able to start again.
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(FServer.StartServer());
    std::vector<std::unique_ptr<TFtpTestClient>> clients;
    std::vector<platform::TSocket> data;
    for (int i = 0; i < 6; ++i) clients.push_back(LoggedIn());
    data.push_back(test::ConnectPassive(*clients[0]));
    // Nobody reads this transfer, so the server's send is left blocked when the stop comes.
    EXPECT_EQ(clients[0]->Command("RETR /Music/long.bin").Code, 150);  // a transfer nobody reads
    EXPECT_EQ(clients[1]->Command("PASV").Code, 227);                  // a passive port nobody uses
    // A command without its line end leaves the session waiting mid-line.
    clients[2]->SendRaw("NOO");                                        // half a line
    // Sessions arrive while the stop runs, too.
    std::thread late([&] {
      for (int i = 0; i < 4; ++i) {
        try {
          // Late clients may be refused or cut off by the stop, and either outcome is swallowed.
          // Only a thread that never finishes would fail the test.
          TFtpTestClient client(FServer.BoundPort(), "127.0.0.1", 2000);
          client.ReadReply();
        } catch (const std::exception&) {
          // refused or closed: the stop came first
        }
      }
    });
    FServer.StopServer();
    late.join();
    // All six sessions, including the blocked transfer and the half line, must be closed by the
    // stop itself.
    for (auto& client : clients) EXPECT_TRUE(client->ClosedByServer());
  }
  EXPECT_EQ(FConnects.load(), FDisconnects.load());
}

}  // namespace
}  // namespace kobix::service
