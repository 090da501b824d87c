#include "ftp/server/FTPServer.h"

#include "ftp/server/ReplyTexts.h"

#include <algorithm>
#include <chrono>

namespace kobix::ftp {

TIdFTPServer::TIdFTPServer() { DefaultPort = 21; }

TIdFTPServer::~TIdFTPServer() { StopAndWait(); }

void TIdFTPServer::Startup() {
  TIdFTPCommandTables tables = BuildCommandTables();
  FCommandHandlers = std::move(tables.Main);
  FSITECommands = std::move(tables.SITE);
  FOPTSCommands = std::move(tables.OPTS);
  FDataChannelCommands = std::move(tables.DataChannel);
}

std::unique_ptr<TIdContext> TIdFTPServer::CreateContext(platform::TSocket ASocket) {
  return std::make_unique<TIdFTPServerContext>(*this, std::move(ASocket));
}

void TIdFTPServer::ContextCreated(TIdContext& AContext) {
  auto& context = static_cast<TIdFTPServerContext&>(AContext);
  context.FServer = this;
  context.FDataPort = 0;
  context.FPasswordAttempts = 0;
  context.FDataPortDenied = false;
  context.FUserSecurity = FTPSecurityOptions;
  context.FMSDOSMode = DirFormat == ftpdfDOS || DirFormat == ftpdfOSDependent;
  context.FTLS = TLS();
}

void TIdFTPServer::SetTLS(TIdTLSSettings ASettings) {
  std::lock_guard lock(FTLSLock);
  FTLS = std::move(ASettings);
}

TIdTLSSettings TIdFTPServer::TLS() const {
  std::lock_guard lock(FTLSLock);
  return FTLS;
}

// Sessions speak UTF-8 from the start (RFC 2640), so clients that never send OPTS UTF8 ON still
// read and name files such as Korean ones; a line that is no UTF-8 is read as ISO-8859-1.
void TIdFTPServer::InitConnection(TIdContext& AContext) { AContext.Connection().SetEncoding(TIdTextEncoding::encUTF8); }

void TIdFTPServer::DoGreeting(TIdContext& AContext, TIdReplyRFC& AGreeting) {
  if (OnGreeting) OnGreeting(static_cast<TIdFTPServerContext&>(AContext), AGreeting);
}

void TIdFTPServer::DoDisconnect(TIdContext& AContext) {
  auto& context = static_cast<TIdFTPServerContext&>(AContext);
  if (UserAccounts) UserAccounts->UserDisconnected(context.FUsername);
  if (const platform::TTlsSession* tls = context.Connection().Tls()) TlsSessions.Ended(tls->ResumeTag());
  TIdCmdTCPServer::DoDisconnect(AContext);
}

void TIdFTPServer::DoTerminateContext(TIdContext& AContext) {
  static_cast<TIdFTPServerContext&>(AContext).StopDataChannel();
  TIdCmdTCPServer::DoTerminateContext(AContext);
}

namespace {

using Clock = std::chrono::steady_clock;

// How early a wait for the next command may end before a limit as measured by the clock here.
constexpr int TimeoutSlackMs = 50;

int ElapsedMs(Clock::time_point ASince) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ASince).count());
}

// The login limit still left to a session that has not logged in; negative when none applies.
int TimeLeftToLogInMs(const TIdFTPServerContext& AContext, int ALoginTimeout) {
  if (ALoginTimeout <= 0 || AContext.FAuthenticated) return -1;
  return std::max(ALoginTimeout * 1000 - ElapsedMs(AContext.FLoginWaitSince), 0);
}

void WriteReply(TIdTCPConnection& AConnection, int ACode, const std::string& AText) {
  AConnection.WriteText(TIdReplyFTP(ACode, AText).FormattedReply());
}

}  // namespace

int TIdFTPServer::LoginTimeLeftMs(const TIdFTPServerContext& AContext) const {
  return TimeLeftToLogInMs(AContext, LoginTimeout.load());
}

int TIdFTPServer::CommandWaitLimit(TIdContext& AContext) {
  const auto& context = static_cast<TIdFTPServerContext&>(AContext);
  const int idle = IdleTimeout.load();
  const int login = TimeLeftToLogInMs(context, LoginTimeout.load());
  if (idle <= 0) return login;
  return login < 0 ? idle * 1000 : std::min(idle * 1000, login);
}

void TIdFTPServer::DoCommandTimeout(TIdContext& AContext) {
  const auto& context = static_cast<TIdFTPServerContext&>(AContext);
  const int login = LoginTimeout.load();
  const int idle = IdleTimeout.load();
  // The wait may end a little before the login limit as measured here: without an idle limit it
  // was the login limit that passed, and with one, the login limit when it is all but over.
  const int loginLeft = TimeLeftToLogInMs(context, login);
  const bool loginExpired = loginLeft >= 0 && (idle <= 0 || loginLeft <= TimeoutSlackMs);
  WriteReply(AContext.Connection(), 421,
             loginExpired ? Format(RSFTPLoginTimeout, login) : Format(RSFTPIdleTimeout, idle));
}

bool TIdFTPServer::AddressRefused(const platform::TSocketAddress& APeer) { return LoginBan.Banned(APeer.IP); }

void TIdFTPServer::DoAddressRefused(TIdTCPConnection& AConnection) {
  NoteRefusal(AConnection, TIdConnectRefusal::Banned);
  WriteReply(AConnection, 421, std::string(RSFTPAddressBanned));
}

void TIdFTPServer::DoMaxPerAddressExceeded(TIdTCPConnection& AConnection) {
  NoteRefusal(AConnection, TIdConnectRefusal::AddressLimit);
  WriteReply(AConnection, 421, std::string(RSFTPTooManyFromAddress));
}

void TIdFTPServer::DoMaxConnectionsExceeded(TIdTCPConnection& AConnection) {
  NoteRefusal(AConnection, TIdConnectRefusal::UserLimit);
  TIdCmdTCPServer::DoMaxConnectionsExceeded(AConnection);
}

// Refusals are noted before the reply goes out: the reply may fail on a client that has gone.
void TIdFTPServer::NoteRefusal(const TIdTCPConnection& AConnection, TIdConnectRefusal AReason) {
  if (!OnConnectionRefused) return;
  const std::string& address = AConnection.PeerAddress().IP;
  int heldBack = 0;
  if (!FRefusalNotes.Allow(address, heldBack)) return;
  try {
    OnConnectionRefused(address, AReason, heldBack);
  } catch (const std::exception&) {
  }
}

bool TIdFTPServer::Admits(TIdCommand& ACommand) {
  const TIdCommandHandler& entry = *ACommand.CommandHandler;
  TIdFTPServerContext& context = FTPContext(ACommand);
  if (entry.Login == TLoginRule::RequiredWithArguments && ACommand.Params.empty()) {
    ACommand.Reply.SetReply(501, Format(RSFTPInvalidNumberArgs, entry.Command));
    return false;
  }
  if (entry.Login != TLoginRule::None && !context.FAuthenticated) {
    if (entry.Login == TLoginRule::FileAction)
      ACommand.Reply.SetReply(550, RSFTPFileActionNotTaken);
    else
      ACommand.Reply.SetReply(530, RSFTPUserNotLoggedIn);
    return false;
  }
  if (Served(context, entry)) return true;
  switch (entry.Refusal) {
    case TRefusal::NotUnderstood: CommandNotUnderstood(ACommand); break;
    case TRefusal::NotImplemented: ReplyNotImplemented(ACommand); break;
    case TRefusal::InvalidSite: ACommand.Reply = ReplyUnknownSITCommand; break;
  }
  return false;
}

bool Served(const TIdFTPServerContext& AContext, const TIdCommandHandler& AEntry) {
  switch (AEntry.Offer) {
    case TOffer::Always: return true;
    case TOffer::WithTLS: return AContext.FTLS.Offered();
    case TOffer::Never: return false;
  }
  return false;
}

}  // namespace kobix::ftp
