#pragma once

#include "host/ConnectInfo.h"
#include "host/PeerMap.h"
#include "host/Session.h"
#include "log/IPAddress.h"
#include "log/ServerLogUnit.h"
#include "platform/DnsSdAnnouncer.h"
#include "service/FTPServerUnit.h"
#include "settings/IPAddrMonUnit.h"
#include "settings/PreferenceUnit.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kobix::host {

/// What happened to a session.
enum class TSessionChange { scConnected, scLoggedIn, scDisconnected };

/// Where the server is in its life, as the programs report it.
enum class THostState { hsListening, hsStopping, hsStopped };

/// Settings the running server takes only when it starts, changed since it started.
struct TPendingRestart {
  bool Port = false;
  uint16_t ListeningPort = 0;  // the port listened on now
  uint16_t NextPort = 0;       // the port the next start asks for (0: any free one)
  bool IPv6 = false;
  bool NextIPv6 = false;  // whether the next start listens on IPv6 as well

  bool Any() const { return Port || IPv6; }
};

/// The server as both programs run it, without a window: it owns the FTP service, the activity log
/// and the peer map, copies a whole settings record into the service at once, turns the service's
/// trace lines into log entries of the clients it knows, and tells the program that shows it what
/// changed. Start, Stop and ApplySettings run on the owner's thread.
///
/// The notifications are called on the thread where the change happened, mostly a connection
/// thread: a listener must not block, and must hand what it shows to its own thread (the window
/// posts itself events). Set them before the first Start and leave them while the server runs.
class TServerHost {
 public:
  static constexpr std::size_t LogCapacity = 1000;

  /// An entry has been stored. Called under the log's lock (TServerLogLock), so that a listener
  /// keeping the entries it has not shown yet can tell them apart from a snapshot of the log taken
  /// under the same lock on its own thread.
  std::function<void(const log::TLogItemRef& AItem)> OnLogEntry;
  /// A session connected, logged in or left, known by its remote port; the peer map already shows
  /// the change (Sessions, SessionCount).
  std::function<void(TSessionChange AChange, uint16_t APort)> OnSessionChanged;
  /// Every trace text of a control connection as the service hands it on, before it is parsed
  /// (the daemon prints them); one at a time, under the service's trace lock.
  std::function<void(const std::string& AText)> OnTrace;
  /// A status text of the service (a refused or banned connection) or of the server's
  /// announcement on the network (a line led by "DNS-SD: "), already stored in the log without a
  /// client; on the thread that raised it, holding no lock of the host: the announcer's, or the
  /// thread calling Start or ApplySettings when the announcement cannot even begin (so a caller of
  /// those must not hold a lock that this listener takes).
  std::function<void(const std::string& AText)> OnStatus;
  /// The server listens (on BoundPort), is about to stop, or has stopped; on the owner's thread.
  std::function<void(THostState AState)> OnStateChanged;
  /// What ConnectInfo gives has changed: the server started or stopped, the settings changed the
  /// port or the account, or the local addresses changed (on the address monitor's thread then).
  std::function<void()> OnConnectInfoChanged;

  TServerHost();
  /// Stops the server quietly; no notification comes after it.
  ~TServerHost();
  TServerHost(const TServerHost&) = delete;
  TServerHost& operator=(const TServerHost&) = delete;

  /// Copies the settings record into the service as one value, then TLS (see ApplyToServer, whose
  /// errors it raises); logs the certificate's fingerprint when TLS is on. Also while the server
  /// runs; a new port takes effect at the next start. The announcement follows the settings: with
  /// Announce off there is none, and no connection to Avahi either.
  void ApplySettings(const settings::TPreference& APreference);
  /// Logs "Starting KOBIX server.", applies the settings and starts listening, then logs
  /// "Server started successfully." or "Starting Server failed.(Choose another port)". A settings
  /// error or a port that cannot be bound is raised to the caller, and the server stays stopped.
  /// With Announce on, the server is then announced on the network with the port it listens on.
  bool Start(const settings::TPreference& APreference);
  /// While the server runs: logs "Stopping KOBIX server.", withdraws its announcement and stops
  /// it, closing every session.
  void Stop();
  bool Active() const { return FServer.Active(); }
  /// The port actually listened on (differs from the configured one when that is 0).
  uint16_t BoundPort() const { return FServer.BoundPort(); }

  /// Stores an entry in the activity log and tells OnLogEntry. Callable from any thread.
  void AddLogEntry(log::TIPAddress AIP, uint16_t APort, const std::string& AText);

  /// The addresses to type or scan and the account, as the settings in effect give them.
  /// Callable from any thread.
  TConnectInfo ConnectInfo() const;
  /// The machine's addresses, the primary one first (see settings::TIdIPAddrMon). Callable from
  /// any thread.
  void SetLocalAddresses(std::vector<std::string> AIPv4, std::vector<std::string> AIPv6);
  /// Takes the monitor's addresses now and whenever a check changes them. The monitor must outlive
  /// the host; the host lets go of it when it goes.
  void FollowAddresses(settings::TIdIPAddrMon& AMonitor);
  /// While the server runs: the settings applied since it started that wait for the next start
  /// (the port, IPv6); nothing while it is stopped.
  TPendingRestart PendingRestart() const;

  /// The connected sessions, in the order they arrived.
  std::vector<TSession> Sessions() const { return FPeerMap.Entries(); }
  std::size_t SessionCount() const { return FPeerMap.Count(); }

  service::TFTPServer& Server() { return FServer; }
  const service::TFTPServer& Server() const { return FServer; }
  log::TServerLog& Logs() { return FLogs; }
  const TPeerMap& PeerMap() const { return FPeerMap; }

 private:
  void SessionConnected(ftp::TIdFTPServerContext& AContext);
  void SessionLoggedIn(ftp::TIdFTPServerContext& AContext);
  void SessionDisconnected(ftp::TIdFTPServerContext& AContext);
  void TraceLine(const std::string& AText);
  void Tell(TSessionChange AChange, uint16_t APort) const;
  void Tell(THostState AState) const;
  void FollowAnnouncement(const settings::TPreference& APreference);
  void ReportAnnouncement(const std::string& AText);

  /// Tells OnConnectInfoChanged when ConnectInfo differs from what it last told.
  void TellConnectInfo();

  log::TServerLog FLogs{LogCapacity};
  TPeerMap FPeerMap;
  // Only while Announce is on; its reports use the log and the notifications.
  std::unique_ptr<platform::TDnsSdAnnouncer> FAnnouncer;
  mutable std::mutex FAddressLock;  // guards the addresses and what the last start asked for
  std::vector<std::string> FIPv4, FIPv6;
  uint16_t FStartedPort = 0;
  bool FStartedIPv6 = false;
  std::mutex FToldLock;  // guards FTold
  TConnectInfo FTold;
  settings::TIdIPAddrMon* FMonitor = nullptr;
  // Declared last, so destroyed first: its stop joins every connection thread while the log, the
  // peer map and the notifications, which those threads use, still exist.
  service::TFTPServer FServer;
};

}  // namespace kobix::host
