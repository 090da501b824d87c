/*
 * Counts and waits for the engine's live sessions, and builds the fixture's engine with one
 * account, a loopback binding and counters that its connect and disconnect events raise. Connect
 * and LoggedIn hand out clients that have already read the greeting, and LoggedIn has also logged
 * in.
 */
#include "EngineFixture.h"

#include <vector>

namespace kobix::test {

size_t LiveSessions(ftp::TIdFTPServer& AServer) {
  size_t count = 0;
  // Only the size is kept; the context pointers are not used outside the callback.
  AServer.WithContexts([&](const std::vector<ftp::TIdContext*>& AContexts) { count = AContexts.size(); });
  return count;
}

bool WaitForSessions(ftp::TIdFTPServer& AServer, size_t ACount) {
  return Eventually([&] { return LiveSessions(AServer) == ACount; });
}

TEngineFixture::TEngineFixture() {
  FAccounts.AddAccount({"user", "secret", "", 0});
  FServer.UserAccounts = &FAccounts;
  // Port 0 asks the system for a free port, and Port() later reads the one that was bound.
  FServer.Bindings().push_back({"127.0.0.1", 0, platform::TIPVersion::IPv4});
  FServer.OnConnect = [this](ftp::TIdContext&) { ++Connects; };
  FServer.OnDisconnect = [this](ftp::TIdContext&) { ++Disconnects; };
}

std::unique_ptr<TFtpTestClient> TEngineFixture::Connect() {
  auto client = std::make_unique<TFtpTestClient>(Port());
  client->ReadReply();  // the greeting
  return client;
}

std::unique_ptr<TFtpTestClient> TEngineFixture::LoggedIn() {
  auto client = Connect();
  client->LogIn("user", "secret");
  return client;
}

}  // namespace kobix::test
