#pragma once

#include "ftp/data/Compressor.h"
#include "ftp/data/TransferProgress.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/Intercept.h"
#include "ftp/server/NetworkOptions.h"
#include "ftp/server/UserManager.h"
#include "service/FileHandlers.h"
#include "service/VirtualFolders.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kobix::service {

/// Every setting of the service as one immutable value. An update while the server runs swaps in a
/// whole new value, and a command reads the value once, so it sees the settings before an update or
/// after it, never part of each.
struct TFTPServerSettings : TFileHandlerSettings {
  std::string GreetingMessage;
  bool AllowAnonymous = false;
  /// The one account: its name and password change together.
  std::string UserName;
  std::string PassWord;
  /// At most this many sessions at once; 0 = no limit.
  int MaxConnections = 0;
  /// The port of the next start.
  uint16_t Port = 21;
  TNetworkOptions Network;
};

/// The one object through which the application uses the FTP engine: it owns and configures the
/// engine, serves the engine's file events from the virtual folders, and passes connect,
/// disconnect, login, status and trace notifications on. Listeners are called on connection threads.
class TFTPServer {
 public:
  using TLogEvent = std::function<void(TFTPServer&, const std::string& AText)>;
  using TConnectEvent = std::function<void(TFTPServer&, ftp::TIdFTPServerContext&)>;
  using TStatusEvent = std::function<void(TFTPServer&, int AStatus, const std::string& AText)>;
  using TTransferEvent =
      std::function<void(TFTPServer&, ftp::TIdFTPServerContext&, const std::shared_ptr<ftp::TIdTransferProgress>&)>;

  TFTPServer();
  ~TFTPServer();
  TFTPServer(const TFTPServer&) = delete;
  TFTPServer& operator=(const TFTPServer&) = delete;

  bool Active() const { return FServer.Active(); }
  /// Binds the port and starts serving; a bind failure raises the engine's error, led by
  /// "Port N: ", and leaves the server stopped.
  bool StartServer();
  void StopServer();
  /// The port actually listened on (differs from Port when Port is 0).
  uint16_t BoundPort() const { return FServer.BoundPort(); }

  /// Calls AVisit, under the engine's session-list lock, with the first live session whose remote
  /// port is APort; returns false when there is none. The session may end as soon as the call returns.
  bool FindContextByPeerPort(uint16_t APort, const std::function<void(ftp::TIdFTPServerContext&)>& AVisit);

  // Properties. The settings are one value, swapped in as a whole (SetSettings); each setter below
  // swaps in a copy with its one field changed.
  std::shared_ptr<const TFTPServerSettings> Settings() const;
  void SetSettings(TFTPServerSettings ASettings);
  std::vector<TFTPDirectoryAlias> Aliases() const { return Settings()->Aliases; }
  void SetAliases(std::vector<TFTPDirectoryAlias> AAliases);
  std::string GreetingMessage() const { return Settings()->GreetingMessage; }
  void SetGreetingMessage(std::string AText);
  bool ReadOnly() const { return Settings()->ReadOnly; }
  void SetReadOnly(bool AValue);
  bool ShowHiddenFiles() const { return Settings()->ShowHiddenFiles; }
  void SetShowHiddenFiles(bool AValue);
  bool ShowSystemFiles() const { return Settings()->ShowSystemFiles; }
  void SetShowSystemFiles(bool AValue);
  bool RecursiveDelete() const { return Settings()->RecursiveDelete; }
  void SetRecursiveDelete(bool AValue);
  bool OutsideLinkDetails() const { return Settings()->OutsideLinkDetails; }
  void SetOutsideLinkDetails(bool AValue);

  bool AllowAnonymous() const { return Settings()->AllowAnonymous; }
  void SetAllowAnonymous(bool AValue);
  int MaxConnections() const { return Settings()->MaxConnections; }
  void SetMaxConnections(int AValue);
  std::string UserName() const { return Settings()->UserName; }
  void SetUserName(const std::string& AValue);
  std::string PassWord() const { return Settings()->PassWord; }
  void SetPassWord(const std::string& AValue);
  /// Takes effect at the next start.
  uint16_t Port() const { return Settings()->Port; }
  void SetPort(uint16_t AValue);
  /// The passive, IPv6 and limit switches. Everything but IPv6 applies at once, to sessions already
  /// running too; IPv6 takes effect at the next start.
  TNetworkOptions NetworkOptions() const { return Settings()->Network; }
  void SetNetworkOptions(const TNetworkOptions& AValue);

  /// Explicit TLS: AMode 0 off, 1 on the client's request, 2 required before login and on every
  /// data connection (anonymous sessions excepted when AClearAnonymous). With AAllowFreshDataSessions
  /// data connections need not resume any TLS session; with AStrictDataSessions they must resume
  /// their own control connection's, not that of another control connection of the same login from
  /// the same address. Without a certificate file
  /// a self-signed pair is made in AFolder on first use and kept there. Returns the certificate's
  /// SHA-256 fingerprint (empty when off); throws platform::ETlsError when the certificate cannot be
  /// used, leaving TLS as it was. Sessions that start afterwards get the new setting.
  std::string SetTls(int AMode, const std::string& ACertFile, const std::string& AKeyFile, bool AClearAnonymous,
                     bool AAllowFreshDataSessions, const std::string& AFolder, bool AStrictDataSessions = false);
  /// The fingerprint of the certificate in use; empty while TLS is off.
  std::string TlsFingerprint() const;

  /// The trace of every control connection, a line per socket read or write. Bound before
  /// StartServer: without it the sessions of that run are not traced at all (no line is made).
  TLogEvent OnLog;
  TConnectEvent OnConnect;
  TConnectEvent OnDisconnect;
  TStatusEvent OnStatus;
  /// A session has logged in; its user name is the session's FUsername.
  TConnectEvent OnLogin;
  /// A file transfer has begun (its data connection is open) or ended, on the session's thread; see
  /// ftp::TIdFTPServer::OnTransferBegin and OnTransferEnd.
  TTransferEvent OnTransferBegin;
  TTransferEvent OnTransferEnd;

  /// The engine, for tests and for handlers that need it.
  ftp::TIdFTPServer& Engine() { return FServer; }

 private:
  void BindEngineEvents();
  void BindFileEvents();
  void ResolvePassiveAddress(ftp::TIdFTPServerContext& AContext);
  std::string RefusalNote(const std::string& AIP, ftp::TIdConnectRefusal AReason, int AHeldBack) const;
  void UpdateSettings(const std::function<void(TFTPServerSettings&)>& AChange, bool ANetworkChanged = false);
  void Publish(std::shared_ptr<const TFTPServerSettings> ASettings, bool ANetworkChanged);

  ftp::TIdUserManager FUserManager;
  ftp::TIdServerInterceptLogEvent FLogManager;
  ftp::TIdCompressorZLib FCompressor;
  // Held by every update from its start to its end, so that two updates never interleave: the
  // value and the engine's copies of its switches always come from the same update.
  std::mutex FUpdateLock;
  mutable std::mutex FSettingsLock;  // guards FSettings (the pointer, not the value it points to)
  std::shared_ptr<const TFTPServerSettings> FSettings;
  mutable std::mutex FTlsLock;  // guards FTlsFingerprint
  std::string FTlsFingerprint;
  // Declared last so that it is destroyed first: its stop joins every session thread while the
  // account store, the intercept and the settings above still exist.
  ftp::TIdFTPServer FServer;
};

}  // namespace kobix::service
