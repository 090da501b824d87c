#include "common/FtpTestClient.h"
#include "log/TraceParser.h"
#include "service/FTPServerUnit.h"

#include <gtest/gtest.h>

#include <mutex>

namespace kobix::log {
namespace {

// The exact lines the facade hands on for one short session: the label, the kind, and the bytes
// of each socket read or write (UTF-8 characters as they are, any other byte as one character),
// each line closed by CR LF.
TEST(TraceCaptureTest, SessionLinesCarryLabelKindAndExactBytes) {
  service::TFTPServer server;
  std::mutex lock;
  std::vector<std::string> lines;
  server.OnLog = [&](service::TFTPServer&, const std::string& AText) {
    std::lock_guard guard(lock);
    lines.push_back(AText);
  };
  server.SetPort(0);
  server.SetGreetingMessage("Hi");
  ASSERT_TRUE(server.StartServer());
  std::string label;
  {
    test::TFtpTestClient client(server.BoundPort());
    label = "127.0.0.1:" + std::to_string(client.Socket().LocalAddress().Port);
    EXPECT_EQ(client.ReadReply().Code, 220);
    client.SendRaw("NOOP\r\n");
    EXPECT_EQ(client.ReadReply().Code, 200);
    client.SendRaw("XYZ \xE9\r\n");  // one byte above ASCII: traced as the one character U+00E9
    client.ReadReply();
    client.SendRaw("CWD /\xEA\xB3\xB5\xEC\x9C\xA0\xB0\r\n");  // CWD /공유 and a stray byte
    client.ReadReply();
  }
  server.StopServer();  // joins the session thread, so every line has been delivered

  std::lock_guard guard(lock);
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], label + " Stat Connected.\r\n");
  EXPECT_EQ(lines[1], label + " Sent : 220 Hi\r\n\r\n");
  EXPECT_EQ(lines[2], label + " Recv : NOOP\r\n\r\n");
  EXPECT_EQ(lines[3].rfind(label + " Sent : 200 ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], label + " Recv : XYZ \xC3\xA9\r\n\r\n");
  EXPECT_EQ(lines[5].rfind(label + " Sent : 500 ", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6], label + " Recv : CWD /\xEA\xB3\xB5\xEC\x9C\xA0\xC2\xB0\r\n\r\n");
  EXPECT_EQ(lines.back(), label + " Stat Disconnected.\r\n");
}

// A password never reaches the log: the window's log and the daemon's output both take their lines
// from here, over TLS too.
TEST(TraceCaptureTest, PasswordsAreMaskedWhereTheLogBegins) {
  service::TFTPServer server;
  std::mutex lock;
  std::string all;
  server.OnLog = [&](service::TFTPServer&, const std::string& AText) {
    std::lock_guard guard(lock);
    all += AText;
  };
  server.SetPort(0);
  server.SetUserName("u");
  server.SetPassWord("right one");
  server.Engine().FTPSecurityOptions.InvalidPassDelay = 0;
  ASSERT_TRUE(server.StartServer());
  {
    test::TFtpTestClient client(server.BoundPort());
    EXPECT_EQ(client.ReadReply().Code, 220);
    client.SendRaw("USER u\r\nPASS wrong one\r\n");
    EXPECT_EQ(client.ReadReply().Code, 331);
    EXPECT_EQ(client.ReadReply().Code, 530);
    client.SendRaw("pass rig");
    client.SendRaw("ht one\r\n");
    EXPECT_EQ(client.ReadReply().Code, 230);
  }
  server.StopServer();
  std::lock_guard guard(lock);
  EXPECT_EQ(all.find("wrong"), std::string::npos) << all;
  EXPECT_EQ(all.find("one"), std::string::npos) << all;
  EXPECT_NE(all.find("Recv : USER u\r\nPASS ****\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Recv : pass ****"), std::string::npos) << all;
}

// An IPv6 client's label brackets its address, and the window's parser finds its port after it.
TEST(TraceCaptureTest, IPv6ClientIsLabelledWithItsBracketedAddress) {
  if (!platform::IPv6Supported()) GTEST_SKIP() << "no IPv6 on this host";
  service::TFTPServer server;
  std::mutex lock;
  std::vector<std::string> lines;
  server.OnLog = [&](service::TFTPServer&, const std::string& AText) {
    std::lock_guard guard(lock);
    lines.push_back(AText);
  };
  server.SetPort(0);
  service::TNetworkOptions options;
  options.IPv6 = true;
  server.SetNetworkOptions(options);
  try {
    server.StartServer();
  } catch (const std::exception& e) {
    GTEST_SKIP() << "cannot listen on IPv6: " << e.what();
  }
  uint16_t port = 0;
  try {
    test::TFtpTestClient client(server.BoundPort(), "::1");
    port = client.Socket().LocalAddress().Port;
    EXPECT_EQ(client.ReadReply().Code, 220);
  } catch (const std::system_error& e) {
    GTEST_SKIP() << "no IPv6 loopback: " << e.what();
  }
  server.StopServer();
  std::lock_guard guard(lock);
  ASSERT_GE(lines.size(), 2u);
  const std::string label = "[::1]:" + std::to_string(port);
  EXPECT_EQ(lines[0], label + " Stat Connected.\r\n");
  const auto entry = ParseTraceLine(lines[1], [&](uint16_t APort) -> std::optional<TIPAddress> {
    if (APort == port) return TIPAddress::IPv6("::1");
    return std::nullopt;
  });
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->IP.ToString(), "::1");
  EXPECT_EQ(entry->Port, port);
}

}  // namespace
}  // namespace kobix::log
