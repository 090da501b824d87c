#pragma once

#include "common/Eventually.h"
#include "common/FtpTestClient.h"
#include "ftp/server/FTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kobix::test {

/// The sessions AServer holds now. A session leaves this list only after its control connection
/// is closed, so a count of descriptors taken once it has shrunk no longer includes the session.
size_t LiveSessions(ftp::TIdFTPServer& AServer);

/// Waits (bounded, see Eventually) until AServer holds ACount sessions.
bool WaitForSessions(ftp::TIdFTPServer& AServer, size_t ACount);

/// An engine listening on 127.0.0.1 with a free port and one account, "user" / "secret".
class TEngineFixture {
 public:
  TEngineFixture();

  ftp::TIdFTPServer& Server() { return FServer; }
  void Start() { FServer.SetActive(true); }
  uint16_t Port() const { return FServer.BoundPort(); }

  /// A client that has read the greeting.
  std::unique_ptr<TFtpTestClient> Connect();

  /// A client logged in as "user".
  std::unique_ptr<TFtpTestClient> LoggedIn();

  std::atomic<int> Connects{0}, Disconnects{0};

 private:
  ftp::TIdUserManager FAccounts;
  ftp::TIdFTPServer FServer;  // last: stopped and joined before the accounts go
};

/// A table of cases that all talk to one engine, started once for the suite. TSuite is the test
/// class itself, so that each suite has an engine of its own.
template <typename TSuite, typename TParam>
class TSharedEngineTest : public testing::TestWithParam<TParam> {
 protected:
  static void SetUpTestSuite() {
    Engine = std::make_unique<TEngineFixture>();
    Engine->Start();
  }
  static void TearDownTestSuite() { Engine.reset(); }
  static inline std::unique_ptr<TEngineFixture> Engine;
};

}  // namespace kobix::test
