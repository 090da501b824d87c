#include "host/ServerHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/Eventually.h"
#include "common/FtpTestClient.h"
#include "common/TempTree.h"

// The server host as both programs use it: start and stop with their log lines and states, the
// sessions it publishes with their users, the trace it hands on and the entries it keeps, and a
// settings record applied as one change.

namespace kobix::host {
namespace {

using test::Eventually;
using test::TFtpTestClient;

constexpr uint32_t Loopback = 0x7F000001;

class ServerHostTest : public ::testing::Test {
 protected:
  ServerHostTest() {
    FTree.MakeFolder("a");
    FPreference.FPort = 0;  // any free port
    FPreference.FUsername = "u";
    FPreference.FPassword = "p";
    FPreference.FMaxUsers = 5;
    FPreference.FDirList = {{"A", FTree.Path("a")}};
    FHost.OnLogEntry = [this](const log::TLogItemRef& AItem) {
      std::lock_guard lock(FLock);
      FEntries.push_back(AItem);
    };
    FHost.OnSessionChanged = [this](TSessionChange AChange, uint16_t APort) {
      std::lock_guard lock(FLock);
      FChanges.emplace_back(AChange, APort);
    };
    FHost.OnTrace = [this](const std::string& AText) {
      std::lock_guard lock(FLock);
      FTrace.push_back(AText);
    };
    FHost.OnStateChanged = [this](THostState AState) {
      std::lock_guard lock(FLock);
      FStates.push_back(AState);
    };
  }

  std::vector<std::string> Texts() {
    std::lock_guard lock(FLock);
    std::vector<std::string> texts;
    for (const auto& entry : FEntries) texts.push_back(entry->GetLog());
    return texts;
  }
  std::vector<std::pair<TSessionChange, uint16_t>> Changes() {
    std::lock_guard lock(FLock);
    return FChanges;
  }
  std::vector<THostState> States() {
    std::lock_guard lock(FLock);
    return FStates;
  }
  bool Traced(const std::string& AText) {
    std::lock_guard lock(FLock);
    return std::find(FTrace.begin(), FTrace.end(), AText) != FTrace.end();
  }
  log::TLogItemRef EntryOf(uint16_t APort, const std::string& AText) {
    std::lock_guard lock(FLock);
    for (const auto& entry : FEntries)
      if (entry->GetPort() == APort && entry->GetLog() == AText) return entry;
    return nullptr;
  }

  test::TTempTree FTree;
  settings::TPreference FPreference;
  std::mutex FLock;  // guards the four lists below, filled from connection threads
  std::vector<log::TLogItemRef> FEntries;
  std::vector<std::pair<TSessionChange, uint16_t>> FChanges;
  std::vector<std::string> FTrace;
  std::vector<THostState> FStates;
  // Last, so destroyed first: its stop joins the connection threads that fill the lists above.
  TServerHost FHost;
};

TEST_F(ServerHostTest, StartAndStopAreLoggedAndTold) {
  ASSERT_TRUE(FHost.Start(FPreference));
  EXPECT_TRUE(FHost.Active());
  EXPECT_NE(FHost.BoundPort(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Starting KOBIX server.", "Server started successfully."}));
  EXPECT_EQ(States(), std::vector<THostState>{THostState::hsListening});

  FHost.Stop();
  EXPECT_FALSE(FHost.Active());
  EXPECT_EQ(Texts().back(), "Stopping KOBIX server.");
  const std::vector<THostState> stopped{THostState::hsListening, THostState::hsStopping, THostState::hsStopped};
  EXPECT_EQ(States(), stopped);

  // Stopped already: nothing is logged or told.
  const auto count = Texts().size();
  FHost.Stop();
  EXPECT_EQ(Texts().size(), count);
  EXPECT_EQ(States(), stopped);
}

// A port that is no TCP port, and one that is taken, fail the start after its first line; the
// error goes to the caller, which logs it in its own way, and nothing is told.
TEST_F(ServerHostTest, AStartThatFailsRaisesAfterItsFirstLine) {
  FPreference.FPort = 70000;
  EXPECT_THROW(FHost.Start(FPreference), std::out_of_range);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Starting KOBIX server."});

  TServerHost holder;
  FPreference.FPort = 0;
  ASSERT_TRUE(holder.Start(FPreference));
  FPreference.FPort = holder.BoundPort();
  try {
    FHost.Start(FPreference);
    ADD_FAILURE() << "a taken port was bound";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Port " + std::to_string(holder.BoundPort()) + ": ", 0), 0u) << e.what();
  }
  EXPECT_FALSE(FHost.Active());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Starting KOBIX server.", "Starting KOBIX server."}));
  EXPECT_TRUE(States().empty());
}

TEST_F(ServerHostTest, SessionsArePublishedWithTheirUser) {
  ASSERT_TRUE(FHost.Start(FPreference));
  auto client = std::make_unique<TFtpTestClient>(FHost.BoundPort());
  const uint16_t port = client->Socket().LocalAddress().Port;
  EXPECT_EQ(client->ReadReply().Code, 220);
  ASSERT_TRUE(Eventually([&] { return FHost.SessionCount() == 1; }));
  EXPECT_EQ(FHost.Sessions(), (std::vector<TSession>{{port, Loopback, ""}}));

  ASSERT_TRUE(client->LogIn("u", "p"));
  EXPECT_EQ(FHost.Sessions(), (std::vector<TSession>{{port, Loopback, "u"}}));

  // The trace goes on whole; the log keeps the client's lines with its address and port.
  const std::string label = "127.0.0.1:" + std::to_string(port);
  EXPECT_TRUE(Traced(label + " Recv : USER u\r\n\r\n"));
  const log::TLogItemRef user = EntryOf(port, "Recv : USER u");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->GetIP(), Loopback);

  client->Command("QUIT");
  EXPECT_TRUE(client->ClosedByServer());
  ASSERT_TRUE(Eventually([&] { return Changes().size() == 3; }));
  EXPECT_EQ(FHost.SessionCount(), 0u);
  EXPECT_EQ(Changes(), (std::vector<std::pair<TSessionChange, uint16_t>>{{TSessionChange::scConnected, port},
                                                                         {TSessionChange::scLoggedIn, port},
                                                                         {TSessionChange::scDisconnected, port}}));
  FHost.Stop();
  EXPECT_TRUE(Traced(label + " Stat Disconnected.\r\n"));
  // Once the client is gone its port names no one: the line is traced but not kept.
  EXPECT_FALSE(EntryOf(port, "Stat Disconnected."));
}

// Without tracing (kobix-serverd --quiet) a session makes no trace line, neither for OnTrace nor
// for the log, and is published all the same; the next start with tracing on traces again.
TEST_F(ServerHostTest, SessionsOfAStartWithoutTracingMakeNoTraceLine) {
  const auto session = [&] {
    auto client = std::make_unique<TFtpTestClient>(FHost.BoundPort());
    const uint16_t port = client->Socket().LocalAddress().Port;
    EXPECT_EQ(client->ReadReply().Code, 220);
    EXPECT_TRUE(client->LogIn("u", "p"));
    client->Command("QUIT");
    EXPECT_TRUE(client->ClosedByServer());
    EXPECT_TRUE(
        Eventually([&] { return !Changes().empty() && Changes().back().first == TSessionChange::scDisconnected; }));
    return port;
  };
  FHost.TraceSessions = false;
  ASSERT_TRUE(FHost.Start(FPreference));
  const uint16_t quiet = session();
  EXPECT_EQ(Changes().size(), 3u);
  FHost.Stop();
  {
    std::lock_guard lock(FLock);
    EXPECT_TRUE(FTrace.empty());
  }
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Starting KOBIX server.", "Server started successfully.",
                                               "Stopping KOBIX server."}));
  FHost.TraceSessions = true;
  ASSERT_TRUE(FHost.Start(FPreference));
  const uint16_t traced = session();
  FHost.Stop();
  EXPECT_TRUE(Traced("127.0.0.1:" + std::to_string(traced) + " Recv : USER u\r\n\r\n"));
  EXPECT_TRUE(EntryOf(traced, "Recv : USER u"));
  EXPECT_FALSE(EntryOf(quiet, "Recv : USER u"));
}

// A settings record is applied as one change: a reader at any moment sees every setting of the
// record before or of the record after, never some of each. Two records that differ in every
// setting are applied in turn while another thread reads the service's settings and tries the
// logins the two accounts would mix to (run under ThreadSanitizer too).
TEST_F(ServerHostTest, ASettingsChangeIsSeenWholeOrNotAtAll) {
  settings::TPreference first = FPreference;
  first.FAllowAnonymous = true;
  first.FGreetingMessage = "first";
  first.FUsername = "alice";
  first.FPassword = "a";
  first.FPort = 2121;
  first.FMaxUsers = 1;
  first.FReadOnly = true;
  first.FShowHiddenFiles = true;
  first.FShowSystemFiles = true;
  first.FIdleTimeout = 100;
  first.FDirList = {{"A", "/a"}};
  settings::TPreference second = FPreference;
  second.FAllowAnonymous = false;
  second.FGreetingMessage = "second";
  second.FUsername = "bob";
  second.FPassword = "b";
  second.FPort = 2122;
  second.FMaxUsers = 5;
  second.FReadOnly = false;
  second.FShowHiddenFiles = false;
  second.FShowSystemFiles = false;
  second.FIdleTimeout = 200;
  second.FDirList = {{"B", "/b"}, {"C", "/c"}};
  const auto same = [](const service::TFTPServerSettings& ASettings, const settings::TPreference& APreference) {
    return ASettings.AllowAnonymous == APreference.FAllowAnonymous &&
           ASettings.GreetingMessage == APreference.FGreetingMessage && ASettings.UserName == APreference.FUsername &&
           ASettings.PassWord == APreference.FPassword && ASettings.Port == APreference.FPort &&
           ASettings.MaxConnections == APreference.FMaxUsers && ASettings.ReadOnly == APreference.FReadOnly &&
           ASettings.ShowHiddenFiles == APreference.FShowHiddenFiles &&
           ASettings.ShowSystemFiles == APreference.FShowSystemFiles &&
           ASettings.Network.IdleTimeout == APreference.FIdleTimeout && ASettings.Aliases == APreference.FDirList;
  };
  FHost.ApplySettings(first);

  std::atomic<bool> done = false;
  std::atomic<int> reads = 0, mixed = 0, mixedLogins = 0;
  std::thread reader([&] {
    const ftp::TIdUserManager& accounts = *FHost.Server().Engine().UserAccounts;
    while (!done) {
      const auto settings = FHost.Server().Settings();
      if (!same(*settings, first) && !same(*settings, second)) ++mixed;
      if (accounts.AuthenticateUser("alice", "b") || accounts.AuthenticateUser("bob", "a")) ++mixedLogins;
      ++reads;
    }
  });
  // Enough changes, and enough reads among them (bounded, for a starved reader).
  for (int round = 0; round < 2000 || (reads < 1000 && round < 200000); ++round)
    FHost.ApplySettings(round % 2 ? first : second);
  done = true;
  reader.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
  EXPECT_EQ(mixedLogins, 0) << "of " << reads << " reads";
}

// What the programs show to connect with follows the server: the port listened on while it runs
// (the one of the next start while it is stopped), the account in effect, the machine's addresses
// (IPv6 ones only while the server listens on IPv6), and a change is told once.
TEST_F(ServerHostTest, ConnectInfoFollowsTheServerTheSettingsAndTheAddresses) {
  std::atomic<int> told = 0;
  FHost.OnConnectInfoChanged = [&told] { ++told; };
  FHost.SetLocalAddresses({"192.0.2.2", "198.51.100.7"}, {"2001:db8::2"});
  EXPECT_EQ(told, 1);
  FPreference.FPort = 0;
  FPreference.FAllowAnonymous = true;
  FHost.ApplySettings(FPreference);
  TConnectInfo info = FHost.ConnectInfo();
  EXPECT_FALSE(info.Listening);
  EXPECT_EQ(info.Port, 0);
  EXPECT_EQ(info.UserName, "u");
  EXPECT_TRUE(info.AllowAnonymous);

  told = 0;
  FPreference.FIPv6 = platform::IPv6Supported();
  ASSERT_TRUE(FHost.Start(FPreference));
  EXPECT_GE(told, 1);
  const uint16_t port = FHost.BoundPort();
  const std::string p = std::to_string(port);
  std::vector<std::string> expected{"ftp://192.0.2.2:" + p + "/", "ftp://198.51.100.7:" + p + "/"};
  if (FPreference.FIPv6) expected.push_back("ftp://[2001:db8::2]:" + p + "/");
  info = FHost.ConnectInfo();
  EXPECT_TRUE(info.Listening);
  EXPECT_EQ(info.Port, port);
  EXPECT_EQ(info.Addresses, expected);

  // The same addresses again: nothing to tell. Others: told, and shown.
  told = 0;
  FHost.SetLocalAddresses({"192.0.2.2", "198.51.100.7"}, {"2001:db8::2"});
  EXPECT_EQ(told, 0);
  FHost.SetLocalAddresses({"192.0.2.9"}, {});
  EXPECT_EQ(told, 1);
  EXPECT_EQ(FHost.ConnectInfo().Addresses, std::vector<std::string>{"ftp://192.0.2.9:" + p + "/"});

  // A new port waits for the next start; the account changes at once.
  told = 0;
  FPreference.FPort = port == 2121 ? 2122 : 2121;
  FPreference.FAllowAnonymous = false;
  FHost.ApplySettings(FPreference);
  EXPECT_EQ(told, 1);
  info = FHost.ConnectInfo();
  EXPECT_EQ(info.Port, port);
  EXPECT_FALSE(info.AllowAnonymous);

  told = 0;
  FHost.Stop();
  EXPECT_EQ(told, 1);
  info = FHost.ConnectInfo();
  EXPECT_FALSE(info.Listening);
  EXPECT_EQ(info.Port, FPreference.FPort);
}

// Settings the running server took at its start and that changed since wait for the next one; the
// others apply at once and wait for nothing.
TEST_F(ServerHostTest, PendingRestartNamesThePortAndIPv6Changes) {
  EXPECT_FALSE(FHost.PendingRestart().Any()) << "stopped";
  FPreference.FPort = 0;
  ASSERT_TRUE(FHost.Start(FPreference));
  const uint16_t port = FHost.BoundPort();
  struct Row {
    const char* Name;
    int Port;
    bool IPv6, ReadOnly;
    bool PortPending, IPv6Pending;
  };
  const Row rows[] = {
      {"applied at once", 0, false, true, false, false},
      {"a fixed port", port, false, false, true, false},
      {"IPv6", 0, true, false, false, true},
      {"both", 2121, true, false, true, true},
      {"back as it was", 0, false, false, false, false},
  };
  for (const Row& row : rows) {
    FPreference.FPort = row.Port;
    FPreference.FIPv6 = row.IPv6;
    FPreference.FReadOnly = row.ReadOnly;
    FHost.ApplySettings(FPreference);
    const TPendingRestart pending = FHost.PendingRestart();
    EXPECT_EQ(pending.Port, row.PortPending) << row.Name;
    EXPECT_EQ(pending.IPv6, row.IPv6Pending) << row.Name;
    EXPECT_EQ(pending.Any(), row.PortPending || row.IPv6Pending) << row.Name;
    EXPECT_EQ(pending.ListeningPort, port) << row.Name;
    EXPECT_EQ(pending.NextPort, row.Port) << row.Name;
    EXPECT_EQ(pending.NextIPv6, row.IPv6) << row.Name;
  }
  FPreference.FPort = 2121;
  FHost.ApplySettings(FPreference);
  FHost.Stop();
  EXPECT_FALSE(FHost.PendingRestart().Any()) << "the next start takes every setting";
}

// The host follows an address monitor: what a check finds becomes the addresses shown, and once
// the host is gone the monitor calls nothing of it.
TEST_F(ServerHostTest, FollowsTheAddressMonitor) {
  std::vector<std::string> ipv4{"192.0.2.2"}, ipv6{"2001:db8::2"};
  settings::TIdIPAddrMon monitor;
  monitor.SetAddressSource([&] { return ipv4; });
  monitor.SetIPv6AddressSource([&] { return ipv6; });
  monitor.ForceCheck();
  {
    TServerHost host;
    host.FollowAddresses(monitor);
    FPreference.FIPv6 = platform::IPv6Supported();
    ASSERT_TRUE(host.Start(FPreference));
    const std::string p = std::to_string(host.BoundPort());
    std::vector<std::string> expected{"ftp://192.0.2.2:" + p + "/"};
    if (FPreference.FIPv6) expected.push_back("ftp://[2001:db8::2]:" + p + "/");
    EXPECT_EQ(host.ConnectInfo().Addresses, expected);
    ipv4 = {"10.0.0.5", "192.0.2.2"};
    monitor.ForceCheck();
    expected.insert(expected.begin(), "ftp://10.0.0.5:" + p + "/");
    EXPECT_EQ(host.ConnectInfo().Addresses, expected);
  }
  ipv4 = {"10.0.0.6"};
  monitor.ForceCheck();  // would call into the host that is gone
  EXPECT_EQ(monitor.IPAddresses(), ipv4);
}

}  // namespace
}  // namespace kobix::host
