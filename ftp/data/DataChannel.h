#pragma once

#include "ftp/data/SimpleServer.h"
#include "ftp/data/StallClock.h"
#include "ftp/data/TransferProgress.h"
#include "ftp/server/Reply.h"
#include "platform/Files.h"
#include "platform/Socket.h"
#include "platform/Tls.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kobix::ftp {

class TIdFTPServerContext;
class TIdCommand;

/// Which way the bytes of an operation flow: from the server (downloads and listings) or to it.
enum TIdFTPOperation { ftpRetr, ftpStor };

/// One arranged data connection and the outcome of the one operation that uses it.
class TIdDataChannel {
 public:
  TIdDataChannel() = default;
  virtual ~TIdDataChannel() = default;
  TIdDataChannel(const TIdDataChannel&) = delete;
  TIdDataChannel& operator=(const TIdDataChannel&) = delete;

  /// Marks the channel stopped and closes its connection (or listener); safe from another thread.
  /// The sockets are only shut down here, so a thread blocked on them wakes; they are released by
  /// the session thread that owns the channel.
  virtual void Stop();
  bool Stopped() const { return FStopped; }

  // What the one operation moves, and its replies; set by the transfer and listing commands.
  TIdFTPOperation FFtpOperation = ftpRetr;
  std::unique_ptr<platform::TFileStream> FStream;  // a file to send or to fill
  std::vector<std::string> FLines;                 // or listing lines (already encoded, no CR LF)
  bool FHasLines = false;
  /// The file's size before an announced size (ALLO) extended it; -1 when it was not extended.
  /// Should the data connection never open, the runner gives the file this size back.
  int64_t FSizeBeforeExtension = -1;
  /// What a file transfer moves and has moved, for the server's watchers; none for listings.
  std::shared_ptr<TIdTransferProgress> FProgress;
  TIdReplyFTP FOKReply;
  TIdReplyFTP FErrorReply;
  TIdReplyFTP FReply;

  // How the connection is made, set by the data port commands.
  bool FPassive = false;
  std::unique_ptr<TIdSimpleServer> FListener;  // passive: the listener the client connects to
  platform::TSocketAddress FRemote;            // active: the client's address from PORT or EPRT
  std::string FLocalIP;                        // active: the control connection's local address
  uint16_t FLocalPort = 20;                    // active: the local port asked for first
  bool FRequirePASVFromSameIP = true;
  /// The server starts the TLS handshake of this data connection as the client (CPSV).
  bool FTlsClientMode = false;
  /// Set by the runner while an operation uses the channel (ABOR then leaves it to the runner).
  bool FOperationRunning = false;
  /// The stalled-transfer time-out of the operation, started by the runner once the connection is
  /// open; the transfer loops tell it when bytes move and bound their waits by it.
  TIdStallClock FStall;

  /// Opens the data connection: accepts on the passive listener or connects out. On failure the
  /// error reply is written on the control connection at once and the failure raised again.
  /// Returns false when the passive client came from a foreign address (the 504 refusal has been
  /// written), had already reset the connection, ABOR ended the wait for it (the error reply has
  /// been written), or, with PROT P, did not complete a TLS handshake that resumes the control
  /// connection's session (522 written): the operation must not run. While it waits for the
  /// passive client the control connection is served as during a transfer; a client that leaves
  /// ends the wait with a silent error. With AConnectMode (SSCN ON) or a channel made by CPSV the
  /// server starts the TLS handshake as the client, and the peer (usually another server) cannot
  /// resume the control connection's session, so that is not asked for.
  bool InitOperation(TIdFTPServerContext& AContext, bool AConnectMode);

  /// The open data connection (after InitOperation), plain or TLS. A plain one never blocks: it is
  /// accepted or connected that way, and the transfers wait for it themselves.
  const platform::TStreamSocket& Connection() const { return FSocket; }
  /// Closes the data connection (on the owning thread).
  void CloseConnection();
  /// The data connection's remote end; empty / 0 when there is none.
  std::string PeerIP() const;
  uint16_t PeerPort() const;

 protected:
  std::atomic<bool> FStopped{false};

 private:
  platform::TSocket ConnectActive(TIdFTPServerContext& AContext);
  bool StartTls(TIdFTPServerContext& AContext, bool AAsClient);

  mutable std::mutex FLock;  // guards the socket handle between Stop and CloseConnection
  platform::TStreamSocket FSocket;
};

/// Gives the session a new data channel (the old one is dropped first): passive with a listener
/// on the control connection's local address, or active towards an address set by the caller.
TIdDataChannel& NewDataChannel(TIdFTPServerContext& AContext, bool APassive);

/// Runs the operation the session's data channel was prepared for: opens the data connection,
/// moves the bytes while answering ABOR and STAT, sends the final reply and destroys the channel.
/// The commands that arrived meanwhile wait in the session's queue for the session loop. Does
/// nothing without a data channel.
void RunDataOperation(TIdCommand& ACommand, bool AConnectMode);

/// True when the session's data connections carry TLS (PROT P on a protected control connection).
bool DataConnectionProtected(const TIdFTPServerContext& AContext);

/// True when the session has a data channel it may use (one arranged and not refused).
bool DataChannelUsable(const TIdFTPServerContext& AContext);

}  // namespace kobix::ftp
