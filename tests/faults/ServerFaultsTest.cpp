// The service in this process against faults of its surroundings: a passive port nobody connects
// to, a disk that fills during an upload, and a stop while five transfers run. Each case checks the
// replies, that the session goes on where it should, and that no thread or descriptor is left.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "common/DataConnection.h"
#include "common/FtpTestClient.h"
#include "common/ProcessCounts.h"
#include "common/TempTree.h"
#include "service/FTPServerUnit.h"

namespace kobix::test {
namespace {

using kobix::test::TTempTree;

class ServerFaults : public ::testing::Test {
 protected:
  ServerFaults() {
    std::signal(SIGPIPE, SIG_IGN);
    // A thread sanitizer starts a thread of its own with the first thread of the process; one
    // thread made and joined first keeps that one out of the comparison.
    std::thread([] {}).join();
    Baseline = OwnCounts();
    Tree.MakeFolder("served");
    Server.SetUserName("u");
    Server.SetPassWord("pw");
    Server.SetReadOnly(false);
    Server.SetPort(0);
    Server.SetMaxConnections(0);
  }

  void Serve(const std::string& AFolder) {
    Server.SetAliases({{"F", AFolder}});
    ASSERT_TRUE(Server.StartServer());
  }

  std::unique_ptr<TFtpTestClient> LoggedIn() { return TFtpTestClient::LoggedIn(Server.BoundPort(), "u", "pw"); }

  // After the server has stopped and every client is gone, this process is back where it began.
  void ExpectNothingLeft() {
    Server.StopServer();
    const TProcessCounts after = WaitForCounts(getpid(), Baseline);
    std::printf("%s: before %zu threads, %zu descriptors; after %zu threads, %zu descriptors\n",
                ::testing::UnitTest::GetInstance()->current_test_info()->name(), Baseline.Threads, Baseline.Descriptors,
                after.Threads, after.Descriptors);
    EXPECT_EQ(after, Baseline);
  }

  TProcessCounts Baseline;
  TTempTree Tree;
  service::TFTPServer Server;
};

TEST_F(ServerFaults, PassivePortNobodyConnectsToEndsTheTransferAndTheSession) {
  Tree.WriteFile("served/f.txt", "data");
  Server.Engine().PASVAcceptTimeoutMs = 300;  // 60 s in production
  Serve(Tree.Path("served"));
  {
    auto client = LoggedIn();
    ASSERT_EQ(client->Command("PASV").Code, 227);
    ASSERT_EQ(client->Command("RETR /F/f.txt").Code, 150);
    EXPECT_EQ(client->ReadReply().Lines[0], "426 Data connection closed abnormally.");
    EXPECT_TRUE(client->ClosedByServer());
    auto next = LoggedIn();  // the server goes on
    EXPECT_EQ(next->Command("SIZE /F/f.txt").Lines[0], "213 4");
  }
  ExpectNothingLeft();
}

// A small file system mounted for the test (which needs the right to mount; skipped elsewhere).
class TSmallDisk {
 public:
  explicit TSmallDisk(const std::string& AFolder) : FFolder(AFolder) {
    FMounted = geteuid() == 0 && mount("tmpfs", AFolder.c_str(), "tmpfs", 0, "size=2m") == 0;
  }
  ~TSmallDisk() {
    if (FMounted) umount2(FFolder.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return FMounted; }

 private:
  std::string FFolder;
  bool FMounted = false;
};

TEST_F(ServerFaults, DiskFullDuringAnUploadIsAFailureAndTheSessionGoesOn) {
  Tree.MakeFolder("disk");
  TSmallDisk disk(Tree.Path("disk"));
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and the right to mount)";
  Serve(Tree.Path("disk"));
  {
    auto client = LoggedIn();
    platform::TSocket data = ConnectPassive(*client);
    ASSERT_EQ(client->Command("STOR /F/big.bin").Code, 150);
    // Twice what the disk holds, from a thread of its own: the server stops reading when the disk
    // is full, and the send then fails.
    std::thread sender([&data] {
      const std::string piece(1 << 20, 'z');
      try {
        for (int i = 0; i < 4; ++i) data.SendAll(piece.data(), piece.size());
      } catch (const std::exception&) {
      }
      data.Shutdown();
    });
    const TReply final = client->ReadReply();
    sender.join();
    std::printf("upload to a full disk ended with: %s\n", final.Lines[0].c_str());
    EXPECT_EQ(final.Lines[0], "426 Data connection closed abnormally.");
    EXPECT_EQ(client->Command("NOOP").Code, 200);
    // What was written up to the failure stays; removing it makes room again.
    EXPECT_EQ(client->Command("SIZE /F/big.bin").Code, 213);
    EXPECT_EQ(client->Command("DELE /F/big.bin").Code, 250);
    platform::TSocket again = ConnectPassive(*client);
    ASSERT_EQ(client->Command("STOR /F/small.txt").Code, 150);
    again.SendAll("fits", 4);
    again.Close();
    EXPECT_EQ(client->ReadReply().Lines[0], "226 Closing data connection.");
    EXPECT_EQ(Tree.ReadFile("disk/small.txt"), "fits");
  }
  ExpectNothingLeft();
}

TEST_F(ServerFaults, StopWithFiveTransfersRunningReturnsPromptly) {
  for (int i = 0; i < 3; ++i) Tree.WriteFile("served/down" + std::to_string(i) + ".bin", std::string(32 << 20, 'd'));
  Serve(Tree.Path("served"));
  {
    std::vector<std::unique_ptr<TFtpTestClient>> clients;
    std::vector<platform::TSocket> data;
    for (int i = 0; i < 5; ++i) {
      clients.push_back(LoggedIn());
      data.push_back(ConnectPassive(*clients.back()));
      if (i < 3) {
        // Downloads nobody reads: the server blocks on a full connection.
        ASSERT_EQ(clients.back()->Command("RETR /F/down" + std::to_string(i) + ".bin").Code, 150);
      } else {
        // Uploads that stall halfway: the server blocks waiting for more.
        ASSERT_EQ(clients.back()->Command("STOR /F/up" + std::to_string(i) + ".bin").Code, 150);
        data.back().SendAll("partial", 7);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let every transfer block
    const auto before = std::chrono::steady_clock::now();
    Server.StopServer();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    std::printf("stop with five transfers running took %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_LT(took.count(), 5000) << "the stop hung";  // a hang guard, not a speed limit
    for (auto& client : clients) EXPECT_TRUE(client->ClosedByServer());
  }
  ExpectNothingLeft();
}

}  // namespace
}  // namespace kobix::test
