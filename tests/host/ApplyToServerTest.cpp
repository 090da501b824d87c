/*
 * Checks that ApplyToServer copies a preference record into a TFTPServer. Sample builds one record
 * in which only the port varies, and ExpectEverythingButThePort checks every other setting. A port
 * outside 0 to 65535 must raise out_of_range, while the other settings are still copied and the
 * earlier port stays.
 */
#include "host/ApplyToServer.h"

#include <gtest/gtest.h>

#include <stdexcept>

// The one copy of the settings into the server that both programs make before a start.

namespace kobix::host {
namespace {

settings::TPreference Sample(int APort) {
  settings::TPreference preference;
  preference.FAllowAnonymous = true;
  preference.FGreetingMessage = "Hi";
  preference.FUsername = "me";
  preference.FPassword = "pw";
  preference.FPort = APort;
  preference.FMaxUsers = 4;
  preference.FReadOnly = false;
  preference.FShowHiddenFiles = true;
  preference.FShowSystemFiles = true;
  preference.FDirList = {{"A", "/srv/a"}, {"B", "/srv/b"}};
  return preference;
}

void ExpectEverythingButThePort(const service::TFTPServer& AServer) {
  EXPECT_TRUE(AServer.AllowAnonymous());
  EXPECT_EQ(AServer.GreetingMessage(), "Hi");
  EXPECT_EQ(AServer.UserName(), "me");
  EXPECT_EQ(AServer.PassWord(), "pw");
  EXPECT_EQ(AServer.MaxConnections(), 4);
  EXPECT_FALSE(AServer.ReadOnly());
  EXPECT_TRUE(AServer.ShowHiddenFiles());
  EXPECT_TRUE(AServer.ShowSystemFiles());
  // The aliases are compared as a vector, so they must arrive in the order of FDirList.
  EXPECT_EQ(AServer.Aliases(), (std::vector<service::TFTPDirectoryAlias>{{"A", "/srv/a"}, {"B", "/srv/b"}}));
}

TEST(ApplyToServerTest, CopiesEverySetting) {
  service::TFTPServer server;
  ApplyToServer(Sample(2121), server);
  ExpectEverythingButThePort(server);
  EXPECT_EQ(server.Port(), 2121);
}

// Cut to 16 bits, 70000 would be port 4464 and -1 port 65535: such a port is never copied.
TEST(ApplyToServerTest, APortThatIsNoTcpPortIsRefusedAfterTheRestIsCopied) {
  // 65536 is the first value past the range; it sits beside the two values that cutting to 16 bits
  // would turn into valid ports.
  for (const int port : {70000, -1, 65536}) {
    service::TFTPServer server;
    // The port set before the call is the one that must survive, so the later check can tell that
    // the refused port was never written.
    server.SetPort(2121);
    try {
      ApplyToServer(Sample(port), server);
      ADD_FAILURE() << port << " was taken";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), "Port " + std::to_string(port) + " is not a TCP port (0 to 65535).");
    }
    EXPECT_EQ(server.Port(), 2121) << port;
    ExpectEverythingButThePort(server);
  }
  // IsTcpPort accepts both ends of the range, so 0 and 65535 are valid while their neighbours -1
  // and 65536 above are not.
  for (const int port : {0, 65535}) EXPECT_TRUE(IsTcpPort(port));
}

}  // namespace
}  // namespace kobix::host
