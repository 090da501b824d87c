// What one session may cost and leave behind: an announced size that never becomes data, a restart
// offset that cannot be taken, a working directory that grows with every CWD, the descriptors a
// session holds and the probing of a control connection that went silent.

#include "TransferFixture.h"
#include "ftp/server/VirtualPath.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <filesystem>
#include <thread>

namespace kobix::test {
namespace {

// How the data connection of an upload fails to open.
enum class TNoConnection { RefusedActive, PassiveTimeout, ForeignPassivePeer, AborDuringWait, ServerStops };

struct TAnnouncedCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TAnnouncedCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  TNoConnection How;
};

// The failure, and whether the upload resumes an existing file (REST) or creates one.
class AnnouncedSize : public ::testing::TestWithParam<std::tuple<TAnnouncedCase, bool>> {};

TEST_P(AnnouncedSize, IsTakenBackWhenTheDataConnectionNeverOpens) {
  const auto& [failure, resume] = GetParam();
  TTransferEngine engine;
  engine.Tree.WriteFile("kept.bin", Pattern(300));
  engine.Server().PASVAcceptTimeoutMs = failure.How == TNoConnection::PassiveTimeout ? 300 : 600000;
  engine.Start();
  auto client = engine.LoggedIn();
  ASSERT_EQ(client->Command("ALLO 100000").Code, 200);
  const std::string name = resume ? "kept.bin" : "new.bin";
  if (resume) {
    ASSERT_EQ(client->Command("REST 100").Code, 350);
  }
  bool sessionEnds = false;
  switch (failure.How) {
    case TNoConnection::RefusedActive: {
      const uint16_t port = platform::TSocket::Listen("127.0.0.1", 0, 1, false).LocalAddress().Port;  // closed again
      ASSERT_EQ(client->Command("PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256)).Code,
                200);
      ASSERT_EQ(client->Command("STOR /" + name).Code, 150);
      EXPECT_EQ(client->ReadReply().Code, 426);
      sessionEnds = true;
      break;
    }
    case TNoConnection::PassiveTimeout:
      ASSERT_EQ(client->Command("PASV").Code, 227);
      ASSERT_EQ(client->Command("STOR /" + name).Code, 150);
      EXPECT_EQ(client->ReadReply().Code, 426);
      sessionEnds = true;
      break;
    case TNoConnection::ForeignPassivePeer: {
      const uint16_t port = AnnouncedPort(client->Command("PASV"));
      ASSERT_EQ(client->Command("STOR /" + name).Code, 150);
      platform::TSocket foreign = ConnectData(port, "127.0.0.2");
      EXPECT_EQ(client->ReadReply().Code, 504);
      break;
    }
    case TNoConnection::AborDuringWait:
      ASSERT_EQ(client->Command("PASV").Code, 227);
      ASSERT_EQ(client->Command("STOR /" + name).Code, 150);
      EXPECT_EQ(client->Command("ABOR").Code, 226);
      EXPECT_EQ(client->ReadReply().Code, 426);
      break;
    case TNoConnection::ServerStops:
      ASSERT_EQ(client->Command("PASV").Code, 227);
      ASSERT_EQ(client->Command("STOR /" + name).Code, 150);
      engine.Server().SetActive(false);  // returns once the session has ended
      sessionEnds = true;
      break;
  }
  if (sessionEnds)
    EXPECT_TRUE(client->ClosedByServer());
  else
    EXPECT_EQ(client->Command("NOOP").Code, 200);  // the upload is over for the server
  const uintmax_t expected = resume ? 300 : 0;
  // A session that ended may still be closing the file: a bounded wait, not a time limit.
  for (int i = 0; i < 100 && std::filesystem::file_size(engine.Local("/" + name)) != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(std::filesystem::file_size(engine.Local("/" + name)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AnnouncedSize,
    ::testing::Combine(::testing::Values(TAnnouncedCase{"RefusedActive", TNoConnection::RefusedActive},
                                         TAnnouncedCase{"PassiveTimeout", TNoConnection::PassiveTimeout},
                                         TAnnouncedCase{"ForeignPassivePeer", TNoConnection::ForeignPassivePeer},
                                         TAnnouncedCase{"AborDuringWait", TNoConnection::AborDuringWait},
                                         TAnnouncedCase{"ServerStops", TNoConnection::ServerStops}),
                       ::testing::Bool()),
    [](const auto& AInfo) {
      return std::string(std::get<0>(AInfo.param).Name) + (std::get<1>(AInfo.param) ? "Resumed" : "New");
    });

TEST(RestartOffset, ThatCannotBeTakenServesOneUploadOnly) {
  TTransferEngine engine;
  engine.Tree.WriteFile("far.bin", "old");
  engine.Start();
  auto client = engine.LoggedIn();
  ASSERT_EQ(client->Command("REST 9223372036854775000").Code, 350);
  ASSERT_EQ(client->Command("PASV").Code, 227);
  EXPECT_EQ(client->Command("STOR /far.bin").Lines,
            std::vector<std::string>{"554 Requested action not taken: invalid REST parameter."});
  EXPECT_EQ(engine.Tree.ReadFile("far.bin"), "old");
  platform::TSocket data = OpenPassive(*client);
  ASSERT_EQ(client->Command("STOR /far.bin").Code, 150);
  data.SendAll("near", 4);
  data.Close();
  EXPECT_EQ(client->ReadReply().Code, 226);
  EXPECT_EQ(engine.Tree.ReadFile("far.bin"), "near");
}

// Every command that names a path, with a path past the bound: refused with its exception code.
TEST(VirtualPathBound, LongerPathsAreRefusedAndTheWorkingDirectoryStaysBounded) {
  TTransferEngine engine;
  engine.Tree.MakeFolder("d");
  engine.Server().OnChangeDirectory = [](ftp::TIdFTPServerContext&, std::string&) {};
  engine.Start();
  auto client = engine.LoggedIn();
  const std::string longName(ftp::MaxVirtualPathLength, 'n');
  ASSERT_EQ(client->Command("PASV").Code, 227);
  EXPECT_EQ(client->Command("RETR " + longName).Lines[0], "550 Access denied.");
  EXPECT_EQ(client->Command("CWD /" + longName).Lines[0], "550 Access denied.");
  EXPECT_EQ(client->Command("PWD").Lines[0], "257 \"/\" is working directory.");
  // Each CWD "./././." keeps its dots: the directory grows until the bound refuses the next one.
  const std::string dots = "./././././././././././././././././././././././././././././././.";
  int accepted = 0;
  for (int i = 0; i < 200; ++i) {
    const TReply reply = client->Command("CWD " + dots);
    if (reply.Code != 250) {
      EXPECT_EQ(reply.Lines[0], "550 Access denied.");
      break;
    }
    ++accepted;
  }
  EXPECT_LT(accepted, 200);
  const TReply pwd = client->Command("PWD");
  EXPECT_EQ(pwd.Code, 257);
  EXPECT_LE(pwd.Lines[0].size(), ftp::MaxVirtualPathLength + 32);
  EXPECT_EQ(client->Command("CDUP").Code, 250);  // going up still works
}

// The server's end of a connection, found among this process's descriptors by its peer's port.
int ServerSocketOf(const TFtpTestClient& AClient) {
  const uint16_t port = AClient.Socket().LocalAddress().Port;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int handle = std::stoi(entry.path().filename().string());
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
        ntohs(peer.sin_port) == port && handle != AClient.Socket().Handle())
      return handle;
  }
  return -1;
}

TEST(ControlConnection, IsProbedWhenSilentSoAVanishedClientFreesItsSlot) {
  TTransferEngine engine;
  engine.Start();
  auto client = engine.LoggedIn();
  const int handle = ServerSocketOf(*client);
  ASSERT_GE(handle, 0);
  int on = 0, idle = 0, interval = 0, probes = 0;
  socklen_t size = sizeof on;
  getsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, &on, &size);
  getsockopt(handle, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
  getsockopt(handle, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size);
  getsockopt(handle, IPPROTO_TCP, TCP_KEEPCNT, &probes, &size);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(idle, 60);
  EXPECT_EQ(interval, 10);
  EXPECT_EQ(probes, 6);
}

// A session holds one descriptor, its socket: the stop waker is the engine's, shared.
TEST(ControlConnection, ASessionHoldsOneDescriptor) {
  TTransferEngine engine;
  engine.Start();
  { auto warm = engine.LoggedIn(); }
  ASSERT_TRUE(WaitForSessions(engine.Server(), 0));  // its socket is closed: not in the count below
  const size_t before = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  std::vector<std::unique_ptr<TFtpTestClient>> clients;
  constexpr size_t Count = 10;
  for (size_t i = 0; i < Count; ++i) clients.push_back(engine.LoggedIn());
  const size_t after = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  EXPECT_EQ(after - before, 2 * Count);  // each client's socket and the server's end of it
}

}  // namespace
}  // namespace kobix::test
