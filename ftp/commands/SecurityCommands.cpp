#include "ftp/commands/SecurityCommands.h"

#include "ftp/commands/LoginCommands.h"
#include "ftp/data/DataChannel.h"
#include "ftp/data/DataPortCommands.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/ReplyTexts.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kobix::ftp {

namespace {

// How long a client has to complete the TLS handshake after 234.
constexpr int ControlHandshakeTimeoutMs = 30000;

// The mechanisms a client may name: TLS, and the names older clients use for the same thing.
constexpr std::array<std::string_view, 4> Mechanisms = {"TLS", "TLS-C", "SSL", "TLS-P"};

std::string Trimmed(std::string_view AText) {
  const size_t first = AText.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = AText.find_last_not_of(' ');
  return std::string(AText.substr(first, last - first + 1));
}

bool AllDigits(std::string_view AText) {
  return !AText.empty() && std::all_of(AText.begin(), AText.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// Whether a session may keep its data connections (and its login) in clear text although TLS is
// required: anonymous sessions, when the owner allows it.
bool ClearAnonymousSession(const TIdFTPServerContext& AContext) {
  return AContext.FTLS.ClearAnonymous && AContext.FUserType == utAnonymousUser;
}

// The commands that need TLS on the control connection first (PBSZ, PROT, CCC): 503 without it.
bool RefuseWithoutAuth(TIdCommand& ACommand, TIdFTPServerContext& AContext) {
  if (AContext.Connection().Secure()) return false;
  ACommand.Reply.SetReply(503, Format(RSFTPNeedAuthFirst, ACommand.CommandHandler->Command));
  return true;
}

}  // namespace

void CommandAUTH(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  const std::string mechanism = UpperCaseASCII(Trimmed(ACommand.UnparsedParams));
  if (mechanism.empty()) {
    ACommand.Reply.SetReply(501, RSFTPAuthMissing);
    return;
  }
  if (context.Connection().Secure()) {
    ACommand.Reply.SetReply(503, RSFTPAuthAgain);
    return;
  }
  if (std::find(Mechanisms.begin(), Mechanisms.end(), mechanism) == Mechanisms.end()) {
    ACommand.Reply.SetReply(504, Format(RSFTPAuthUnknown, mechanism));
    return;
  }
  ACommand.Reply.SetReply(234, RSFTPAuthOk);
  ACommand.SendReply();
  // Before the login the handshake counts against the login time-out: a client that stalls in it
  // holds its slot no longer than one that sends nothing at all.
  const int loginLeft = context.FTPServer().LoginTimeLeftMs(context);
  const int handshakeLimit = loginLeft < 0 ? ControlHandshakeTimeoutMs : std::min(ControlHandshakeTimeoutMs, loginLeft);
  try {
    context.Connection().StartTls(*context.FTLS.Context, handshakeLimit);
  } catch (const platform::ETlsError&) {
    // Neither side knows what the other has read: the session cannot go on.
    context.Connection().Disconnect();
    return;
  }
  context.FAuthMechanism = mechanism;
  context.FTPServer().TlsSessions.Started(context.Connection().Tls()->ResumeTag(),
                                          context.Connection().PeerAddress().IP);
}

void CommandPBSZ(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  if (RefuseWithoutAuth(ACommand, context)) return;
  if (!AllDigits(Trimmed(ACommand.UnparsedParams))) {
    ACommand.Reply.SetReply(501, RSFTPPBSZInvalid);
    return;
  }
  // TLS protects a stream, not blocks: whatever the client offers, the buffer size is 0.
  context.FDataPBSZCalled = true;
  context.FDataProtBufSize = 0;
  ACommand.Reply.SetReply(200, RSFTPPBSZOk);
}

void CommandPROT(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  if (RefuseWithoutAuth(ACommand, context)) return;
  if (!context.FDataPBSZCalled) {
    ACommand.Reply.SetReply(503, RSFTPNeedPBSZFirst);
    return;
  }
  const std::string level = UpperCaseASCII(Trimmed(ACommand.UnparsedParams));
  if (level == "P") {
    context.FDataProtection = ftpdpsPrivate;
    ACommand.Reply.SetReply(200, Format(RSFTPProtSet, level));
  } else if (level == "C") {
    if (context.FTLS.Required() && !ClearAnonymousSession(context)) {
      ACommand.Reply.SetReply(534, RSFTPProtClearRefused);
      return;
    }
    context.FDataProtection = ftpdpsClear;
    ACommand.Reply.SetReply(200, Format(RSFTPProtSet, level));
  } else if (level == "S" || level == "E") {
    ACommand.Reply.SetReply(536, Format(RSFTPProtNotSupported, level));
  } else if (level.empty()) {
    ACommand.Reply.SetReply(501, RSFTPProtMissing);
  } else {
    ACommand.Reply.SetReply(504, Format(RSFTPProtUnknown, level));
  }
}

void CommandCCC(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  if (RefuseWithoutAuth(ACommand, context)) return;
  // The control connection stays protected: the TLS layer never hands a connection back to clear
  // text, which is what PermitCCC (false) asks for anyway.
  ACommand.Reply.SetReply(534, RSFTPCCCRefused);
}

void CommandSSCN(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  if (RefuseWithoutAuth(ACommand, context)) return;
  const std::string mode = UpperCaseASCII(Trimmed(ACommand.UnparsedParams));
  if (mode == "ON") {
    context.FSSCNOn = true;
  } else if (mode == "OFF") {
    context.FSSCNOn = false;
  } else if (!mode.empty()) {
    ACommand.Reply.SetReply(501, RSFTPSSCNSyntax);
    return;
  }
  ACommand.Reply.SetReply(200, context.FSSCNOn ? RSFTPSSCNClient : RSFTPSSCNServer);
}

void CommandCPSV(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  if (RefuseWithoutAuth(ACommand, context)) return;
  // Not guarded by its table row, which would answer 530 before the refusal without TLS.
  if (!context.FAuthenticated) {
    ACommand.Reply.SetReply(530, RSFTPUserNotLoggedIn);
    return;
  }
  CommandPASV(ACommand);
  if (ACommand.Reply.NumericCode() == 227 && context.FDataChannel) context.FDataChannel->FTlsClientMode = true;
}

bool RefuseClearLogin(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  if (!context.FTLS.Required() || context.Connection().Secure()) return false;
  auto& server = context.FTPServer();
  if (context.FTLS.ClearAnonymous && server.AllowAnonymousLogin && IsAnonymousName(server, ACommand.UnparsedParams))
    return false;
  ACommand.Reply.SetReply(530, RSFTPTlsRequired);
  return true;
}

bool RefuseClearData(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  if (!context.FTLS.Required() || context.FDataProtection == ftpdpsPrivate || ClearAnonymousSession(context))
    return false;
  ACommand.Reply.SetReply(521, RSFTPDataProtRequired);
  return true;
}

}  // namespace kobix::ftp
