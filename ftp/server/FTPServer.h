#pragma once

#include "ftp/server/AddressThrottle.h"
#include "ftp/server/CmdTCPServer.h"
#include "ftp/server/FTPContext.h"
#include "ftp/server/LoginBan.h"
#include "ftp/server/SecurityOptions.h"
#include "ftp/server/TlsSessionOwners.h"
#include "ftp/server/TlsSettings.h"
#include "ftp/server/UserManager.h"
#include "platform/DateTime.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kobix::platform {
class TFileStream;
}

namespace kobix::ftp {

class TIdFTPListOutput;
struct TIdTransferProgress;
class TIdCompressorZLib;

enum TIdFTPDirFormat { ftpdfDOS, ftpdfUnix, ftpdfEPLF, ftpdfCustom, ftpdfOSDependent };
enum TIdFTPPathProcessing { ftppDOS, ftppUnix, ftpOSDependent, ftppCustom };

/// Why a connection was refused before its greeting.
enum class TIdConnectRefusal { UserLimit, AddressLimit, Banned };

/// The FTP protocol engine. The owner configures it, binds the file events it serves and sets
/// Active; events left unbound make the commands that need them answer as "not implemented".
class TIdFTPServer : public TIdCmdTCPServer {
 public:
  using TStreamPtr = std::unique_ptr<platform::TFileStream>;

  using TOnGreetingEvent = std::function<void(TIdFTPServerContext&, TIdReply&)>;
  using TOnDirectoryEvent = std::function<void(TIdFTPServerContext&, std::string& VDirectory)>;
  using TOnListDirectoryEvent =
      std::function<void(TIdFTPServerContext&, const std::string& APath, TIdFTPListOutput& ADirectoryListing,
                         const std::string& ACmd, const std::string& ASwitches)>;
  using TOnRetrieveFileEvent =
      std::function<void(TIdFTPServerContext&, const std::string& AFileName, TStreamPtr& VStream)>;
  /// AAppend is set for APPE. AResume is set when a restart offset is in force for STOR or STOU:
  /// the existing file is then opened as it is, neither emptied nor created (the engine refuses the
  /// upload with 554 when the file is shorter than the offset).
  using TOnStoreFileEvent = std::function<void(TIdFTPServerContext&, const std::string& AFileName, bool AAppend,
                                               bool AResume, TStreamPtr& VStream)>;
  using TOnFileEvent = std::function<void(TIdFTPServerContext&, const std::string& APathName)>;
  using TOnRenameFileEvent =
      std::function<void(TIdFTPServerContext&, const std::string& ARenameFromFile, const std::string& ARenameToFile)>;
  using TOnGetFileSizeEvent =
      std::function<void(TIdFTPServerContext&, const std::string& AFileName, int64_t& VFileSize)>;
  using TOnGetFileDateEvent =
      std::function<void(TIdFTPServerContext&, const std::string& AFileName, platform::TDateTime& VFileDate)>;
  using TOnFileExistCheckEvent = std::function<void(TIdFTPServerContext&, const std::string& APathName, bool& VExist)>;
  using TOnSetFileTimeEvent =
      std::function<void(TIdFTPServerContext&, const std::string& AFileName, platform::TDateTime& AFileTime)>;
  using TOnPASVBeforeBindEvent = std::function<void(TIdFTPServerContext&, std::string& VIP, uint16_t& VPortMin,
                                                    uint16_t& VPortMax, platform::TIPVersion AIPVersion)>;
  using TOnPASVReplyEvent =
      std::function<void(TIdFTPServerContext&, std::string& VIP, uint16_t& VPort, platform::TIPVersion AIPVersion)>;
  using TOnAddressBannedEvent = std::function<void(const std::string& AIP, int AFailures, int AMinutes)>;
  using TOnConnectionRefusedEvent =
      std::function<void(const std::string& AIP, TIdConnectRefusal AReason, int AHeldBack)>;
  using TOnStatEvent = std::function<void(TIdFTPServerContext&, std::vector<std::string>& AStatusInfo)>;
  using TOnAfterUserLoginEvent = std::function<void(TIdFTPServerContext&)>;
  using TOnTransferEvent = std::function<void(TIdFTPServerContext&, const std::shared_ptr<TIdTransferProgress>&)>;

  TIdFTPServer();
  ~TIdFTPServer() override;

  // Settings, as the engine is created; the owner changes only those it needs.
  std::vector<std::string> AnonymousAccounts{"anonymous", "ftp", "guest"};
  std::atomic<bool> AllowAnonymousLogin{false};
  bool AnonymousPassStrictCheck = true;
  TIdUserManager* UserAccounts = nullptr;
  TIdFTPSecurityOptions FTPSecurityOptions;
  uint16_t DefaultDataPort = 20;
  uint16_t PASVBoundPortMin = 0;
  uint16_t PASVBoundPortMax = 0;
  /// How long a passive listener waits for the client's data connection before the transfer fails.
  int PASVAcceptTimeoutMs = 60000;
  /// The port the next passive listener tries first (0: the top of the range). Each search goes on
  /// below the port the one before took, so that the engine's first listener gets the highest
  /// port and the following ones the ports below it in turn. Starting every search at the
  /// top would put every data connection on one port, where the host keeps each closed connection
  /// for a minute and walks them all at every bind: after a few thousand transfers, each passive
  /// listener would take half a millisecond more to open.
  std::atomic<uint16_t> NextPassivePort{0};
  /// Passive listeners of a range take a port of it at random instead of the next one down.
  std::atomic<bool> PASVRandomPorts{false};
  /// Seconds a logged-in session may stay without a command before it gets 421; 0 = no limit.
  std::atomic<int> IdleTimeout{0};
  /// Seconds a session may take to log in before it gets 421; 0 = no limit. A TLS handshake on the
  /// control connection before the login counts against it.
  std::atomic<int> LoginTimeout{0};
  /// Seconds a data connection may move no byte before its transfer ends with 426 and the session
  /// is closed; 0 = no limit.
  std::atomic<int> StallTimeout{0};
  /// Addresses that guessed passwords too often, refused when they connect.
  TIdLoginBan LoginBan;
  /// The owners of the control connections' TLS sessions, for data connections that resume the
  /// session of another control connection of the same login.
  TIdTlsSessionOwners TlsSessions;
  TIdFTPDirFormat DirFormat = ftpdfUnix;
  TIdFTPPathProcessing PathProcessing = ftpOSDependent;
  std::string EndOfHelpLine;
  std::string SystemType, CustomSystID;
  TIdCompressorZLib* Compressor = nullptr;
  TIdReplyFTP ReplyUnknownSITCommand{500, "Invalid SITE command."};

  // Events bound by the owner.
  TOnGreetingEvent OnGreeting;
  TOnDirectoryEvent OnChangeDirectory;
  TOnListDirectoryEvent OnListDirectory;
  TOnRetrieveFileEvent OnRetrieveFile;
  TOnStoreFileEvent OnStoreFile;
  TOnFileEvent OnDeleteFile;
  TOnRenameFileEvent OnRenameFile;
  TOnDirectoryEvent OnMakeDirectory;
  TOnDirectoryEvent OnRemoveDirectory;
  TOnGetFileSizeEvent OnGetFileSize;
  TOnGetFileDateEvent OnGetFileDate;
  TOnFileExistCheckEvent OnFileExistCheck;
  TOnSetFileTimeEvent OnSetCreationTime;
  TOnSetFileTimeEvent OnSetModifiedTime;
  TOnPASVBeforeBindEvent OnPASVBeforeBind;
  /// May change the address and port that PASV and EPSV announce.
  TOnPASVReplyEvent OnPASVReply;
  /// An address has just been banned; raised on the session thread of its last wrong password.
  TOnAddressBannedEvent OnAddressBanned;
  /// A connection was refused before its greeting; raised on the listener thread, at most once a
  /// minute for one address, with the number of refusals of it held back since the last time.
  TOnConnectionRefusedEvent OnConnectionRefused;
  TOnStatEvent OnStat;
  /// A session has just logged in (with the account or anonymously), before its 230 reply is sent;
  /// raised on the session's thread.
  TOnAfterUserLoginEvent OnAfterUserLogin;
  /// A file transfer's data connection has opened, before its first byte moves; raised on the
  /// session's thread. The watcher may keep the progress and read its Done from any thread.
  TOnTransferEvent OnTransferBegin;
  /// The transfer has ended (its Ended and Completed are set), before its final reply is sent;
  /// raised on the session's thread.
  TOnTransferEvent OnTransferEnd;

  /// Explicit TLS; safe to change while sessions run (each new session takes a copy).
  void SetTLS(TIdTLSSettings ASettings);
  TIdTLSSettings TLS() const;

  const TIdCommandHandlers& SITECommands() const { return FSITECommands; }
  const TIdCommandHandlers& OPTSCommands() const { return FOPTSCommands; }
  const TIdCommandHandlers& DataChannelCommands() const { return FDataChannelCommands; }

  bool Admits(TIdCommand& ACommand) override;

  /// The milliseconds left of the login time-out to a session that has not logged in; negative
  /// when none applies (no time-out, or logged in).
  int LoginTimeLeftMs(const TIdFTPServerContext& AContext) const;

 protected:
  void Startup() override;
  std::unique_ptr<TIdContext> CreateContext(platform::TSocket ASocket) override;
  void ContextCreated(TIdContext& AContext) override;
  void InitConnection(TIdContext& AContext) override;
  void DoGreeting(TIdContext& AContext, TIdReplyRFC& AGreeting) override;
  void DoDisconnect(TIdContext& AContext) override;
  void DoTerminateContext(TIdContext& AContext) override;
  int CommandWaitLimit(TIdContext& AContext) override;
  void DoCommandTimeout(TIdContext& AContext) override;
  bool AddressRefused(const platform::TSocketAddress& APeer) override;
  void DoAddressRefused(TIdTCPConnection& AConnection) override;
  void DoMaxPerAddressExceeded(TIdTCPConnection& AConnection) override;
  void DoMaxConnectionsExceeded(TIdTCPConnection& AConnection) override;

 private:
  void NoteRefusal(const TIdTCPConnection& AConnection, TIdConnectRefusal AReason);

  TIdAddressThrottle FRefusalNotes;
  TIdCommandHandlers FSITECommands, FOPTSCommands, FDataChannelCommands;
  mutable std::mutex FTLSLock;  // guards FTLS between the owner's changes and new sessions
  TIdTLSSettings FTLS;
};

/// The session of the command being served.
inline TIdFTPServerContext& FTPContext(TIdCommand& ACommand) {
  return static_cast<TIdFTPServerContext&>(*ACommand.Context);
}

/// Whether the session's configuration serves the entry (its offer: always, with TLS, never).
bool Served(const TIdFTPServerContext& AContext, const TIdCommandHandler& AEntry);

/// The four command tables, built once at the first activation.
struct TIdFTPCommandTables {
  TIdCommandHandlers Main, SITE, OPTS, DataChannel;
};
TIdFTPCommandTables BuildCommandTables();

}  // namespace kobix::ftp
