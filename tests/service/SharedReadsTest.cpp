// Downloads of one file at the same time: refused after the first without the switch, all served
// whole with it, while uploads, deletes and renames of the file still wait until no one reads it.

#include "common/DataConnection.h"
#include "common/FtpTestClient.h"
#include "common/TempTree.h"
#include "platform/OpenFiles.h"
#include "platform/Socket.h"
#include "service/FTPServerUnit.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kobix::test {
namespace {

constexpr size_t FileSize = 32 << 20;  // more than loopback buffers hold, so every reader stays in its transfer

class SharedReads : public ::testing::TestWithParam<bool> {
 protected:
  SharedReads() : FContent(FileSize, '\0') {
    std::signal(SIGPIPE, SIG_IGN);
    for (size_t i = 0; i < FContent.size(); ++i) FContent[i] = static_cast<char>((i * 7919) >> 3);
    FTree.WriteFile("a/big.bin", FContent);
    FServer.SetPort(0);
    FServer.SetUserName("u");
    FServer.SetPassWord("pw");
    FServer.SetReadOnly(false);
    FServer.SetAliases({{"A", FTree.Path("a")}});
    service::TNetworkOptions options;
    options.SharedReads = GetParam();
    FServer.SetNetworkOptions(options);
    FServer.Engine().FTPSecurityOptions.InvalidPassDelay = 0;
    if (!FServer.StartServer()) throw std::runtime_error("the server did not start");
  }
  ~SharedReads() override {
    FServer.StopServer();
    platform::TOpenFiles::Instance().SetSharedReads(false);  // the registry is the process's
  }

  std::unique_ptr<TFtpTestClient> LoggedIn() { return TFtpTestClient::LoggedIn(FServer.BoundPort(), "u", "pw"); }

  TTempTree FTree;
  std::string FContent;
  service::TFTPServer FServer;
};

TEST_P(SharedReads, FiveDownloadsOfOneFile) {
  std::vector<std::unique_ptr<TFtpTestClient>> clients;
  std::vector<platform::TSocket> data;
  std::vector<int> codes;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(LoggedIn());
    data.push_back(ConnectPassive(*clients.back()));
    codes.push_back(clients.back()->Command("RETR /A/big.bin").Code);
  }
  // Every download has begun (or been refused) before any byte is read: they overlap.
  EXPECT_EQ(codes[0], 150);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(codes[i], GetParam() ? 150 : 550) << "download " << i;
  for (int i = 0; i < 5; ++i) {
    if (codes[i] != 150) continue;
    EXPECT_TRUE(ReadAll(data[i]) == FContent) << "download " << i << " is not the whole file";
    EXPECT_EQ(clients[i]->ReadReply().Lines[0], "226 Closing data connection.");
  }
}

// While a download runs, the file may not be replaced, deleted or renamed, whatever the switch.
TEST_P(SharedReads, ChangesWaitUntilNoOneReads) {
  auto first = LoggedIn();
  platform::TSocket firstData = ConnectPassive(*first);
  ASSERT_EQ(first->Command("RETR /A/big.bin").Code, 150);
  auto other = LoggedIn();
  EXPECT_EQ(other->Command("DELE /A/big.bin").Code, 550);
  other->Command("RNFR /A/big.bin");
  EXPECT_EQ(other->Command("RNTO /A/moved.bin").Code, 550) << "the rename is refused";
  platform::TSocket upload = ConnectPassive(*other);
  EXPECT_NE(other->Command("STOR /A/big.bin").Code, 150);
  EXPECT_TRUE(ReadAll(firstData) == FContent);
  EXPECT_EQ(first->ReadReply().Code, 226);
  EXPECT_EQ(other->Command("DELE /A/big.bin").Code, 250) << "refused only while the file is read";
}

INSTANTIATE_TEST_SUITE_P(Switch, SharedReads, ::testing::Values(false, true),
                         [](const auto& AInfo) { return AInfo.param ? std::string("On") : std::string("Off"); });

}  // namespace
}  // namespace kobix::test
