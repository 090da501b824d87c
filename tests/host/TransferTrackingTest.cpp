#include "host/ServerHost.h"
#include "host/TransferLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/DataConnection.h"
#include "common/Eventually.h"
#include "common/FtpTestClient.h"
#include "common/TempTree.h"

// The transfers the host publishes: a real transfer through the engine on loopback shows its row
// while it runs and none after, ends with one record, and writes one xferlog line when the
// settings name a transfer log; an aborted transfer is logged as incomplete; a file that changes
// while it is sent leaves the server serving and the counts sane. The xferlog line and the rates
// are checked with fixed inputs as well.

namespace kobix::host {
namespace {

using test::Eventually;
using test::TFtpTestClient;

constexpr int64_t BigSize = 24 * 1024 * 1024;  // far more than loopback's socket buffers hold

std::vector<std::string> Fields(const std::string& ALine) {
  std::istringstream stream(ALine);
  std::vector<std::string> fields;
  for (std::string field; stream >> field;) fields.push_back(field);
  return fields;
}

std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> lines;
  std::istringstream stream(AText);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

class TransferTrackingTest : public ::testing::Test {
 protected:
  TransferTrackingTest() {
    FTree.MakeFolder("a");
    FTree.WriteFile("a/big.bin", std::string(BigSize, 'x'));
    FTree.WriteFile("a/small.txt", "hello\n");
    FPreference.FPort = 0;
    FPreference.FUsername = "u";
    FPreference.FPassword = "p";
    FPreference.FMaxUsers = 5;
    FPreference.FReadOnly = false;
    FPreference.FDirList = {{"A", FTree.Path("a")}};
    FHost.OnTransferEnded = [this](const TFinishedTransfer& ATransfer) {
      std::lock_guard lock(FLock);
      FEnded.push_back(ATransfer);
    };
  }

  std::vector<TFinishedTransfer> Ended() {
    std::lock_guard lock(FLock);
    return FEnded;
  }
  std::string TransferLog() const { return FTree.Exists("xferlog") ? FTree.ReadFile("xferlog") : std::string(); }

  std::unique_ptr<TFtpTestClient> LoggedIn() {
    auto client = TFtpTestClient::LoggedIn(FHost.BoundPort(), "u", "p");
    EXPECT_EQ(client->Command("TYPE I").Code, 200);
    return client;
  }

  test::TTempTree FTree;
  settings::TPreference FPreference;
  std::mutex FLock;  // guards FEnded, filled on session threads
  std::vector<TFinishedTransfer> FEnded;
  TServerHost FHost;
};

TEST_F(TransferTrackingTest, ADownloadShowsItsProgressWhileItRunsAndNoneAfter) {
  FPreference.FTransferLog = FTree.Path("xferlog");
  ASSERT_TRUE(FHost.Start(FPreference));
  auto client = LoggedIn();
  const uint16_t port = client->Socket().LocalAddress().Port;
  const platform::TSocket data = test::OpenPassive(*client);
  EXPECT_EQ(client->Command("RETR /A/big.bin").Code, 150);
  // The client reads a little and then nothing: the server sends what the socket buffers take.
  EXPECT_EQ(test::ReadSome(data, 65536).size(), 65536u);
  TTransferTracker::TSample sample;
  ASSERT_TRUE(Eventually([&] {
    sample = FHost.SampleTransfers();
    return sample.Rows.size() == 1 && sample.Rows[0].Done > 0;
  }));
  const TTransferRow& row = sample.Rows[0];
  EXPECT_EQ(row.Port, port);
  EXPECT_EQ(row.UserName, "u");
  EXPECT_EQ(row.Path, "/A/big.bin");
  EXPECT_FALSE(row.Upload);
  EXPECT_EQ(row.Total, BigSize);
  EXPECT_LT(row.Done, BigSize) << "the client has not read it all";
  EXPECT_GE(sample.TotalMoved, row.Done);
  EXPECT_TRUE(Ended().empty());
  EXPECT_EQ(TransferLog(), "");

  EXPECT_EQ(test::ReadAll(data).size() + 65536, static_cast<size_t>(BigSize));
  EXPECT_EQ(client->ReadReply().Code, 226);
  // The row is gone, and the line written, before the final reply.
  sample = FHost.SampleTransfers();
  EXPECT_TRUE(sample.Rows.empty());
  EXPECT_EQ(sample.TotalMoved, BigSize);
  ASSERT_EQ(Ended().size(), 1u);
  const TFinishedTransfer ended = Ended()[0];
  EXPECT_TRUE(ended.Completed);
  EXPECT_EQ(ended.Bytes, BigSize);
  EXPECT_EQ(ended.Port, port);
  EXPECT_EQ(ended.IP.ToString(), "127.0.0.1");
  EXPECT_GT(ended.Seconds, 0);
  const std::vector<std::string> lines = Lines(TransferLog());
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<std::string> fields = Fields(lines[0]);
  ASSERT_EQ(fields.size(), 18u) << lines[0];
  EXPECT_GE(std::stoi(fields[5]), 1);
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 6, fields.end()),
            (std::vector<std::string>{"127.0.0.1", std::to_string(BigSize), "/A/big.bin", "b", "_", "o", "r", "u",
                                      "ftp", "0", "*", "c"}));
}

// One row per case: what the client does, and the transfer log's line from the remote host on.
TEST_F(TransferTrackingTest, EachEndedTransferIsOneLineOfTheTransferLog) {
  FPreference.FTransferLog = FTree.Path("xferlog");
  ASSERT_TRUE(FHost.Start(FPreference));
  struct TCase {
    const char* Name;
    std::function<void(TFtpTestClient&)> Run;
    std::vector<std::string> Fields;
  };
  const std::vector<TCase> cases = {
      {"a completed upload in TYPE A",
       [](TFtpTestClient& AClient) {
         EXPECT_EQ(AClient.Command("TYPE A").Code, 200);
         platform::TSocket data = test::OpenPassive(AClient);
         EXPECT_EQ(AClient.Command("STOR /A/up load.txt").Code, 150);
         data.SendAll("12345", 5);
         data = platform::TSocket();
         EXPECT_EQ(AClient.ReadReply().Code, 226);
       },
       {"127.0.0.1", "5", "/A/up_load.txt", "a", "_", "i", "r", "u", "ftp", "0", "*", "c"}},
      {"a download aborted after its first bytes",
       [](TFtpTestClient& AClient) {
         const platform::TSocket data = test::OpenPassive(AClient);
         EXPECT_EQ(AClient.Command("RETR /A/big.bin").Code, 150);
         EXPECT_EQ(test::ReadSome(data, 1000).size(), 1000u);
         AClient.SendLine("ABOR");
         EXPECT_EQ(AClient.ReadReply().Code, 226);
         EXPECT_EQ(AClient.ReadReply().Code, 426);
       },
       {"127.0.0.1", "?", "/A/big.bin", "b", "_", "o", "r", "u", "ftp", "0", "*", "i"}},
      {"a download whose client leaves",
       [](TFtpTestClient& AClient) {
         platform::TSocket data = test::OpenPassive(AClient);
         EXPECT_EQ(AClient.Command("RETR /A/big.bin").Code, 150);
         EXPECT_EQ(test::ReadSome(data, 1000).size(), 1000u);
         data = platform::TSocket();
         EXPECT_EQ(AClient.ReadReply().Code, 426);
       },
       {"127.0.0.1", "?", "/A/big.bin", "b", "_", "o", "r", "u", "ftp", "0", "*", "i"}},
  };
  size_t count = 0;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    auto client = LoggedIn();
    test.Run(*client);
    const std::vector<std::string> lines = Lines(TransferLog());
    ASSERT_EQ(lines.size(), ++count);
    std::vector<std::string> fields = Fields(lines.back());
    ASSERT_EQ(fields.size(), 18u) << lines.back();
    fields.erase(fields.begin(), fields.begin() + 6);
    if (test.Fields[1] == "?") {
      // An aborted download moved some of the file, never all of it.
      EXPECT_GT(std::stoll(fields[1]), 0);
      EXPECT_LT(std::stoll(fields[1]), BigSize);
      fields[1] = "?";
    }
    EXPECT_EQ(fields, test.Fields);
    EXPECT_TRUE(FHost.SampleTransfers().Rows.empty());
  }
  ASSERT_EQ(Ended().size(), 3u);
  EXPECT_FALSE(Ended()[1].Completed);
}

// Listings are no file transfers; without a transfer log no file is written.
TEST_F(TransferTrackingTest, ListingsAreNotTransfersAndNoLogIsWrittenUnlessNamed) {
  ASSERT_TRUE(FHost.Start(FPreference));
  auto client = LoggedIn();
  {
    const platform::TSocket data = test::OpenPassive(*client);
    EXPECT_EQ(client->Command("LIST /A").Code / 100, 1);
    test::ReadAll(data);
    EXPECT_EQ(client->ReadReply().Code, 226);
  }
  EXPECT_TRUE(Ended().empty());
  {
    const platform::TSocket data = test::OpenPassive(*client);
    EXPECT_EQ(client->Command("RETR /A/small.txt").Code, 150);
    EXPECT_EQ(test::ReadAll(data), "hello\n");
    EXPECT_EQ(client->ReadReply().Code, 226);
  }
  EXPECT_EQ(Ended().size(), 1u);
  EXPECT_FALSE(FTree.Exists("xferlog"));
}

// A file that grows or shrinks while it is sent: the server answers, keeps serving, and the counts
// stay sane (never negative; more than the total only when the file grew).
TEST_F(TransferTrackingTest, AFileThatChangesWhileItIsSentLeavesTheServerServing) {
  ASSERT_TRUE(FHost.Start(FPreference));
  for (const bool grow : {true, false}) {
    SCOPED_TRACE(grow ? "grows" : "shrinks");
    FTree.WriteFile("a/big.bin", std::string(BigSize, 'x'));
    auto client = LoggedIn();
    platform::TSocket data = test::OpenPassive(*client);
    EXPECT_EQ(client->Command("RETR /A/big.bin").Code, 150);
    EXPECT_EQ(test::ReadSome(data, 65536).size(), 65536u);
    if (grow) {
      std::ofstream(FTree.Path("a/big.bin"), std::ios::app) << std::string(1024 * 1024, 'y');
    } else {
      std::ofstream(FTree.Path("a/big.bin"), std::ios::trunc) << "short";
    }
    const TTransferTracker::TSample sample = FHost.SampleTransfers();
    for (const TTransferRow& row : sample.Rows) EXPECT_GE(row.Done, 0);
    const size_t received = test::ReadAll(data).size() + 65536;
    const int code = client->ReadReply().Code;
    ASSERT_EQ(Ended().size(), grow ? 1u : 2u);
    const TFinishedTransfer ended = Ended().back();
    EXPECT_GE(ended.Bytes, 0);
    EXPECT_EQ(static_cast<size_t>(ended.Bytes), received);
    if (grow) {
      // The size was taken when the transfer began: that much is sent, and the transfer completes.
      EXPECT_EQ(code, 226);
      EXPECT_EQ(received, static_cast<size_t>(BigSize));
    } else {
      EXPECT_EQ(code, 426);
      EXPECT_FALSE(ended.Completed);
      EXPECT_LT(received, static_cast<size_t>(BigSize));
    }
    EXPECT_EQ(client->Command("NOOP").Code, 200) << "the session goes on";
    EXPECT_TRUE(FHost.SampleTransfers().Rows.empty());
  }
}

TEST(XferlogLineTest, EveryFieldIsWhereLogAnalysersLookForIt) {
  TFinishedTransfer transfer;
  transfer.IP = *log::ParseIPAddress("192.0.2.7");
  transfer.UserName = "anonymous";
  transfer.Anonymous = true;
  transfer.Path = "/Music/a b\tc.mp3";
  transfer.Binary = true;
  transfer.Compressed = true;
  transfer.Bytes = 1048576;
  transfer.Seconds = 2.6;
  transfer.Completed = true;
  platform::TDateTime at;
  ASSERT_TRUE(platform::TryEncodeDateTime({2026, 12, 7, 9, 5, 3, 0}, at));
  EXPECT_EQ(XferlogLine(transfer, at),
            "Mon Dec  7 09:05:03 2026 3 192.0.2.7 1048576 /Music/a_b_c.mp3 b C o a anonymous ftp 0 * c\n");

  transfer.Anonymous = false;
  transfer.UserName = "";
  transfer.Upload = true;
  transfer.Binary = false;
  transfer.Compressed = false;
  transfer.Seconds = 0.01;  // a transfer takes at least a second
  transfer.Completed = false;
  ASSERT_TRUE(platform::TryEncodeDateTime({2027, 2, 28, 23, 59, 59, 0}, at));
  EXPECT_EQ(XferlogLine(transfer, at),
            "Sun Feb 28 23:59:59 2027 1 192.0.2.7 1048576 /Music/a_b_c.mp3 a _ i r _ ftp 0 * i\n");
}

TEST(TransferTrackerTest, RatesComeFromTheBytesBetweenSamples) {
  using namespace std::chrono_literals;
  TTransferTracker tracker;
  auto progress = std::make_shared<ftp::TIdTransferProgress>();
  progress->Path = "/x";
  progress->Total = 1000000;
  const auto start = TTransferTracker::TClock::now();
  progress->Started = start;
  tracker.Begin(1234, "u", progress);
  progress->Moved(100000);
  TTransferTracker::TSample sample = tracker.Sample(start + 1s);
  ASSERT_EQ(sample.Rows.size(), 1u);
  EXPECT_DOUBLE_EQ(sample.Rows[0].Rate, 100000);
  // Too soon after the last sample: the rate stays.
  progress->Moved(100000);
  EXPECT_DOUBLE_EQ(tracker.Sample(start + 1s + 50ms).Rows[0].Rate, 100000);
  // Then half the newest rate (300000/s since the sample at 1 s) and half the one before.
  progress->Moved(200000);
  sample = tracker.Sample(start + 2s);
  EXPECT_DOUBLE_EQ(sample.Rows[0].Rate, 200000);
  EXPECT_DOUBLE_EQ(sample.TotalRate, 200000);
  EXPECT_EQ(sample.TotalMoved, 400000);
  tracker.End(1234);
  sample = tracker.Sample(start + 3s);
  EXPECT_TRUE(sample.Rows.empty());
  EXPECT_EQ(sample.TotalMoved, 400000) << "ended transfers still count in the total";
  EXPECT_EQ(sample.TotalRate, 0);
  EXPECT_EQ(FormatBytes(512), "512 B");
  EXPECT_EQ(FormatBytes(1536), "1.5 KB");
  EXPECT_EQ(FormatRate(300 * 1024), "300 KB/s");
  EXPECT_EQ(FormatBytes(int64_t(20) * 1024 * 1024), "20.0 MB");
}

}  // namespace
}  // namespace kobix::host
