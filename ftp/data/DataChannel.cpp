#include "ftp/data/DataChannel.h"

#include "ftp/data/DataTransfer.h"
#include "ftp/server/Errors.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/ReplyTexts.h"

#include <cerrno>
#include <chrono>

namespace kobix::ftp {

namespace {

// Errors of binding the preferred local port of an active connection: not permitted (below 1024
// without the privilege) or in use. The host then picks the port.
bool LocalPortUnavailable(const std::system_error& AError) {
  const int code = AError.code().value();
  return code == EACCES || code == EPERM || code == EADDRINUSE || code == EADDRNOTAVAIL;
}

// How long a client has to complete the TLS handshake of a data connection.
constexpr int DataHandshakeTimeoutMs = 30000;
// How long a data connection that resumed the session of a sibling control connection still
// logging in waits for that login.
constexpr auto SiblingLoginWait = std::chrono::seconds(5);
// How long, and how much, a refused data connection is still read before it is closed.
constexpr int RefusedDataDrainMs = 2000;
constexpr size_t RefusedDataDrainBytes = 4 * 1024 * 1024;

void WriteReplyNow(TIdFTPServerContext& AContext, TIdReplyFTP AReply) {
  AReply.FillFallbackText();
  AContext.Connection().WriteText(AReply.FormattedReply());
}

}  // namespace

void TIdDataChannel::Stop() {
  std::lock_guard lock(FLock);
  FStopped = true;
  FSocket.Shutdown();
  if (FListener) FListener->Abort();
}

void TIdDataChannel::CloseConnection() {
  // The TLS closing message may wait for room in the send buffer: it goes out before the lock is
  // taken, so that Stop can still shut the socket down meanwhile.
  FSocket.CloseTls();
  std::lock_guard lock(FLock);
  FSocket.Close();
}

std::string TIdDataChannel::PeerIP() const {
  std::lock_guard lock(FLock);
  return FSocket.IsOpen() ? FSocket.PeerAddress().IP : std::string();
}

uint16_t TIdDataChannel::PeerPort() const {
  std::lock_guard lock(FLock);
  return FSocket.IsOpen() ? FSocket.PeerAddress().Port : 0;
}

platform::TSocket TIdDataChannel::ConnectActive(TIdFTPServerContext& AContext) {
  const platform::TSocketAddress local{FLocalIP, FLocalPort, FRemote.Version};
  // Data connections do not block, like the passive ones.
  try {
    return platform::TSocket::Connect(local, true, FRemote, &AContext.StopWaker(), true);
  } catch (const std::system_error& e) {
    if (!LocalPortUnavailable(e)) throw;
  }
  return platform::TSocket::Connect({FLocalIP, 0, FRemote.Version}, true, FRemote, &AContext.StopWaker(), true);
}

bool TIdDataChannel::InitOperation(TIdFTPServerContext& AContext, bool AConnectMode) {
  try {
    platform::TSocket socket;
    if (FPassive) {
      if (!FListener) throw EIdException("No passive listener.");
      TControlChannelWatch control(AContext, AContext.QueuedLines());
      try {
        socket = FListener->Accept(AContext.StopWaker(), AContext.FTPServer().PASVAcceptTimeoutMs, &control);
      } catch (const EIdSilentException&) {
        throw;  // the client has gone
      } catch (const EIdException&) {
        if (!FStopped || AContext.Stopping()) throw;
        // ABOR ended the wait: the operation ends with its error reply, the session goes on.
        WriteReplyNow(AContext, FErrorReply);
        return false;
      }
      const std::string peer = socket.PeerAddress().IP;
      if (peer.empty()) {
        // The client reset the connection before it was taken: a failed transfer, and nothing
        // that arrived on it is used.
        WriteReplyNow(AContext, FErrorReply);
        return false;
      }
      if (FRequirePASVFromSameIP && peer != AContext.Connection().PeerAddress().IP) {
        AContext.FDataPortDenied = true;
        FErrorReply.SetReply(504, RSFTPDataPortSameIP);
        WriteReplyNow(AContext, FErrorReply);
        return false;
      }
    } else {
      socket = ConnectActive(AContext);
    }
    socket.SetNoDelay();
    {
      std::lock_guard lock(FLock);
      if (FStopped) throw EIdException("The data connection was aborted.");
      FSocket = platform::TStreamSocket(std::move(socket));
    }
  } catch (const EIdSilentException&) {
    throw;  // the client has gone: nobody is left to answer
  } catch (const std::exception&) {
    WriteReplyNow(AContext, FErrorReply);
    throw;
  }
  return !DataConnectionProtected(AContext) || StartTls(AContext, AConnectMode || FTlsClientMode);
}

// The server side of TLS on the data connection. Only a client that holds the control connection's
// session (or that of another control connection of its login, from its address) can resume it,
// so a data connection made by anyone else is refused, even one from the same address.
bool TIdDataChannel::StartTls(TIdFTPServerContext& AContext, bool AAsClient) {
  const platform::TTlsSession* control = AContext.Connection().Tls();
  // Besides its own control connection's session, one of another control connection of the same
  // login from the same address will do, unless the settings ask for the session's own. A client
  // with one session cache for all its connections may present the ticket of a connection that
  // is still logging in: that one is taken in the handshake and confirmed (or refused) below.
  TIdTlsSessionOwners& owners = AContext.FTPServer().TlsSessions;
  const std::string own = control->ResumeTag();
  platform::TMayResume sameLogin;
  if (!AContext.FTLS.StrictDataSessions)
    sameLogin = [&owners, own](const std::string& ASibling) { return owners.MaySoonBeSameLogin(own, ASibling); };
  try {
    FSocket.StartTls(*AContext.FTLS.Context, platform::TTlsRole::Data, control->ResumeTag(), &AContext.StopWaker(),
                     DataHandshakeTimeoutMs, AAsClient, std::move(sameLogin));
  } catch (const platform::ETlsError&) {
    FErrorReply.SetReply(522, RSFTPDataTlsFailed);
    WriteReplyNow(AContext, FErrorReply);
    CloseConnection();
    return false;
  }
  const std::string resumed = AAsClient ? std::string() : FSocket.Tls()->ResumedTag();
  const bool ownLogin = resumed.empty() || resumed == own ||
                        owners.WaitForSameLogin(own, resumed, std::chrono::steady_clock::now() + SiblingLoginWait,
                                                [&] { return AContext.Stopping() || Stopped(); });
  if (!AAsClient && (resumed.empty() || !ownLogin) && !AContext.FTLS.AllowFreshDataSessions) {
    FErrorReply.SetReply(522, RSFTPDataTlsNotResumed);
    WriteReplyNow(AContext, FErrorReply);
    // The client has its 150 and may be sending an upload already: its bytes are read and dropped
    // before the close, or the close resets the connection and the client fails on its own end of
    // it instead of reading the 522.
    FSocket.FinishSending(&AContext.StopWaker(), RefusedDataDrainMs, RefusedDataDrainBytes);
    CloseConnection();
    return false;
  }
  return true;
}

bool DataConnectionProtected(const TIdFTPServerContext& AContext) {
  return AContext.FDataProtection == ftpdpsPrivate && AContext.FTLS.Offered() && AContext.Connection().Secure();
}

TIdDataChannel& NewDataChannel(TIdFTPServerContext& AContext, bool APassive) {
  AContext.DropDataChannel();
  auto channel = std::make_unique<TIdDataChannel>();
  channel->FPassive = APassive;
  channel->FRequirePASVFromSameIP = AContext.FUserSecurity.RequirePASVFromSameIP;
  channel->FLocalIP = AContext.Connection().LocalAddress().IP;
  channel->FLocalPort = AContext.FTPServer().DefaultDataPort;
  if (APassive) {
    channel->FListener = std::make_unique<TIdSimpleServer>();
    channel->FListener->BoundIP = channel->FLocalIP;
    channel->FListener->IPVersion = AContext.Connection().LocalAddress().Version;
  }
  TIdDataChannel& result = *channel;
  AContext.SetDataChannel(std::move(channel));
  return result;
}

bool DataChannelUsable(const TIdFTPServerContext& AContext) {
  return AContext.FDataChannel && !AContext.FDataPortDenied;
}

}  // namespace kobix::ftp
