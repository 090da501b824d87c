/*
 * Builds the fixture's tree and starts the facade on a port the system picks. It then gives tests
 * a greeted client, a way to set a session's working folder, and file times converted between the
 * file system clock and the platform's UTC date-time through Unix milliseconds.
 */
#include "FileServerFixture.h"

#include "ftp/server/FTPContext.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace kobix::test {

TFileServerFixture::TFileServerFixture(bool AReadOnly) {
  Tree.WriteFile("a/file.txt", "hello");
  Tree.MakeFolder("a/sub");
  Tree.MakeFolder("b");
  Tree.WriteFile("outside.txt", "sentinel");
  // Port 0 lets the system choose a free port; Connect and LoggedIn read it back with BoundPort.
  Server.SetPort(0);
  Server.SetUserName("u");
  Server.SetPassWord("pw");
  Server.SetAliases({{"A", Tree.Path("a")}, {"B", Tree.Path("b")}});
  Server.SetReadOnly(AReadOnly);
  // A failed start throws, so no test runs against a server that is not listening.
  if (!Server.StartServer()) throw std::runtime_error("the server did not start");
}

std::unique_ptr<TFtpTestClient> TFileServerFixture::Connect() {
  auto client = std::make_unique<TFtpTestClient>(Server.BoundPort());
  EXPECT_EQ(client->ReadReply().Code, 220);
  return client;
}

void TFileServerFixture::EnterFolder(TFtpTestClient& AClient, const std::string& AFolder) {
  const TReply reply = AClient.Command("CWD " + AFolder);
  if (reply.Code == 250) return;
  // Only the server's not-implemented reply leads to the fallback; any other refusal fails the
  // test here.
  ASSERT_EQ(reply.Text(), "\"CWD\" Command not implemented.");
  // The client's local port is the session's peer port, which is how the server finds this
  // client's session.
  const uint16_t port = AClient.Socket().LocalAddress().Port;
  ASSERT_TRUE(
      Server.FindContextByPeerPort(port, [&](ftp::TIdFTPServerContext& AContext) { AContext.FCurrentDir = AFolder; }));
}

platform::TDateTime UTC(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMillisecond) {
  platform::TDateTime result;
  EXPECT_TRUE(platform::TryEncodeDateTime({AYear, AMonth, ADay, AHour, AMinute, ASecond, AMillisecond}, result));
  return result;
}

platform::TDateTime WriteTimeOnDisk(const std::string& APath) {
  using namespace std::chrono;
  // The file clock is converted to the system clock first, so the time is counted from the Unix
  // epoch.
  const auto system = file_clock::to_sys(std::filesystem::last_write_time(APath));
  return platform::DateTimeFromUnixMilliseconds(duration_cast<milliseconds>(system.time_since_epoch()).count());
}

void SetWriteTimeOnDisk(const std::string& APath, platform::TDateTime AUTC) {
  using namespace std::chrono;
  const sys_time<milliseconds> system{milliseconds(platform::UnixMillisecondsFromDateTime(AUTC))};
  std::filesystem::last_write_time(APath, file_clock::from_sys(system));
}

}  // namespace kobix::test
