// kobix-serverd against clients that break off at every stage: before the greeting, in the middle
// of a line, in the middle of a download or an upload, on either connection, with an orderly close
// or a reset; and a client that sends one byte a second. Each case checks the replies it still
// gets, then that the daemon is back to the threads and descriptors it had before and serves the
// next client.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "common/DataConnection.h"
#include "common/FtpTestClient.h"
#include "common/ProcessCounts.h"
#include "common/ServerdProcess.h"
#include "common/TempTree.h"

namespace kobix::test {
namespace {

using kobix::test::TTempTree;

constexpr size_t BigFileSize = 32 << 20;  // far more than the loopback buffers hold

// Closes with a reset instead of an orderly close.
void Reset(const platform::TSocket& ASocket) {
  const linger hard{1, 0};
  setsockopt(ASocket.Handle(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

class BrokenClient {
 public:
  static void SetUpTestSuite() {
    std::signal(SIGPIPE, SIG_IGN);
    Tree = new TTempTree;
    Tree->WriteFile("served/big.bin", std::string(BigFileSize, 'b'));
    Tree->WriteFile("served/small.txt", "small");
  }
  static void TearDownTestSuite() {
    delete Tree;
    Tree = nullptr;
  }

  BrokenClient()
      : Server({"--folder", "F=" + Tree->Path("served"), "--read-write", "--user", "u", "--password-env", "PW",
                "--max-users", "0", "--quiet"},
               {"PW=pw"}) {
    // Listening, past its start-up lines, before any session: the main thread and the listener.
    for (int i = 0; i < 50 && Server.ReadOutputLine().rfind("Clients may", 0) != 0; ++i) {
    }
    Baseline = CountsOf(Server.Pid());
  }

  std::unique_ptr<TFtpTestClient> Connected() {
    auto client = std::make_unique<TFtpTestClient>(Server.Port());
    EXPECT_EQ(client->ReadReply().Code, 220);
    return client;
  }

  std::unique_ptr<TFtpTestClient> LoggedIn() {
    auto client = Connected();
    client->LogIn("u", "pw");
    return client;
  }

  static TTempTree* Tree;
  TServerdProcess Server;
  TProcessCounts Baseline;
};

TTempTree* BrokenClient::Tree = nullptr;

// Starts a download of the big file and takes its first MiB, so the transfer is under way.
platform::TSocket DownloadUnderWay(TFtpTestClient& AClient) {
  platform::TSocket data = ConnectPassive(AClient);
  EXPECT_EQ(AClient.Command("RETR /F/big.bin").Code, 150);
  char chunk[65536];
  size_t received = 0;
  while (received < (1 << 20) &&
         platform::WaitReadable(data.Handle(), nullptr, 10000) == platform::TWaitResult::Ready) {
    const size_t count = data.Receive(chunk, sizeof chunk);
    if (count == 0) break;
    received += count;
  }
  EXPECT_GE(received, size_t(1) << 20);
  return data;
}

// Starts an upload and sends its first MiB.
platform::TSocket UploadUnderWay(TFtpTestClient& AClient, const std::string& AName) {
  platform::TSocket data = ConnectPassive(AClient);
  EXPECT_EQ(AClient.Command("STOR /F/" + AName).Code, 150);
  const std::string piece(1 << 20, 'u');
  data.SendAll(piece.data(), piece.size());
  return data;
}

// Sends the rest of an upload after its control connection has gone. The server watches the
// control connection during an upload and ends the upload when the client has left, so the rest
// may meet a closed data connection.
void SendRestAfterTheControlConnection(const platform::TSocket& AData) {
  const std::string rest(1 << 20, 'v');
  try {
    AData.SendAll(rest.data(), rest.size());
  } catch (const std::system_error&) {
  }
}

struct TFault {
  const char* Name;
  void (*Run)(BrokenClient&);
  friend std::ostream& operator<<(std::ostream& AOut, const TFault& AFault) { return AOut << AFault.Name; }
};

const TFault Faults[] = {
    {"ResetBeforeTheGreeting",
     [](BrokenClient& AFixture) {
       auto socket = platform::TSocket::Connect({}, false, {"127.0.0.1", AFixture.Server.Port()}, nullptr);
       Reset(socket);
     }},
    {"CloseBeforeTheGreeting",
     [](BrokenClient& AFixture) {
       platform::TSocket::Connect({}, false, {"127.0.0.1", AFixture.Server.Port()}, nullptr);
     }},
    {"CloseInTheMiddleOfALineBeforeLogin",
     [](BrokenClient& AFixture) {
       auto client = AFixture.Connected();
       client->SendRaw("USER u");
     }},
    {"ResetInTheMiddleOfALineAfterLogin",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       client->SendRaw("RETR /F/sma");
       Reset(client->Socket());
     }},
    {"CloseInTheMiddleOfATelnetSequence",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       client->SendRaw("NOOP\xff\xfa\x18");
     }},
    {"ResetTheDataConnectionInTheMiddleOfADownload",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       {
         platform::TSocket data = DownloadUnderWay(*client);
         Reset(data);
       }
       EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
       EXPECT_EQ(client->Command("NOOP").Code, 200);
     }},
    {"CloseTheDataConnectionInTheMiddleOfADownload",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       DownloadUnderWay(*client);
       EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
       EXPECT_EQ(client->Command("NOOP").Code, 200);
     }},
    {"ResetTheControlConnectionInTheMiddleOfADownload",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       platform::TSocket data = DownloadUnderWay(*client);
       Reset(client->Socket());
       client.reset();
       ReadAll(data);  // the server notices at its next look at the control connection and stops
     }},
    {"CloseTheControlConnectionInTheMiddleOfADownload",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       platform::TSocket data = DownloadUnderWay(*client);
       client.reset();
       ReadAll(data);
     }},
    {"ResetBothConnectionsInTheMiddleOfADownload",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       platform::TSocket data = DownloadUnderWay(*client);
       Reset(data);
       Reset(client->Socket());
     }},
    {"ResetTheDataConnectionInTheMiddleOfAnUpload",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       {
         platform::TSocket data = UploadUnderWay(*client, "reset-data.bin");
         Reset(data);
       }
       EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
       EXPECT_EQ(client->Command("NOOP").Code, 200);
     }},
    {"CloseTheDataConnectionInTheMiddleOfAnUpload",
     [](BrokenClient& AFixture) {
       // An orderly close is how a stream-mode upload ends: what arrived is the file.
       auto client = AFixture.LoggedIn();
       UploadUnderWay(*client, "close-data.bin");
       EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
       EXPECT_EQ(client->Command("SIZE /F/close-data.bin").Lines[0], "213 " + std::to_string(1 << 20));
     }},
    {"CloseTheControlConnectionInTheMiddleOfAnUpload",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       platform::TSocket data = UploadUnderWay(*client, "close-control.bin");
       client.reset();
       SendRestAfterTheControlConnection(data);
     }},
    {"ResetTheControlConnectionInTheMiddleOfAnUpload",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       platform::TSocket data = UploadUnderWay(*client, "reset-control.bin");
       Reset(client->Socket());
       client.reset();
       SendRestAfterTheControlConnection(data);
     }},
    {"ResetBothConnectionsInTheMiddleOfAnUpload",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       platform::TSocket data = UploadUnderWay(*client, "reset-both.bin");
       Reset(data);
       Reset(client->Socket());
     }},
    {"PassiveListenerLeftWhenTheClientGoes",
     [](BrokenClient& AFixture) {
       auto client = AFixture.LoggedIn();
       EXPECT_EQ(client->Command("PASV").Code, 227);
       Reset(client->Socket());
     }},
    {"OneByteASecond",
     [](BrokenClient& AFixture) {
       auto slow = AFixture.LoggedIn();
       auto other = AFixture.LoggedIn();
       for (char c : std::string("NOOP\r\n")) {
         slow->SendRaw(std::string(1, c));
         EXPECT_EQ(other->Command("PWD").Code, 257);  // the slow one holds nobody up
         std::this_thread::sleep_for(std::chrono::seconds(1));
       }
       EXPECT_EQ(slow->ReadReply().Lines[0], "200 NOOP Command successful.");
     }},
};

class BrokenClientTest : public BrokenClient, public ::testing::TestWithParam<TFault> {
 public:
  static void SetUpTestSuite() { BrokenClient::SetUpTestSuite(); }
  static void TearDownTestSuite() { BrokenClient::TearDownTestSuite(); }
};

TEST_P(BrokenClientTest, LeavesNothingBehindAndTheNextClientIsServed) {
  GetParam().Run(*this);
  const TProcessCounts after = WaitForCounts(Server.Pid(), Baseline);
  std::printf("%s: before %zu threads, %zu descriptors; after %zu threads, %zu descriptors\n", GetParam().Name,
              Baseline.Threads, Baseline.Descriptors, after.Threads, after.Descriptors);
  EXPECT_EQ(after, Baseline);
  auto next = LoggedIn();
  EXPECT_EQ(next->Command("SIZE /F/small.txt").Lines[0], "213 5");
  next->Command("QUIT");
  EXPECT_TRUE(next->ClosedByServer());
  next.reset();
  EXPECT_EQ(WaitForCounts(Server.Pid(), Baseline), Baseline);
  EXPECT_EQ(Server.Stop(), 0) << "kobix-serverd did not stop cleanly";
}

INSTANTIATE_TEST_SUITE_P(Stages, BrokenClientTest, ::testing::ValuesIn(Faults),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace kobix::test
