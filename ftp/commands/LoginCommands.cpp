#include "ftp/commands/LoginCommands.h"

#include "ftp/commands/SecurityCommands.h"
#include "ftp/server/FTPServer.h"
#include "ftp/server/ReplyTexts.h"

#include <algorithm>

namespace kobix::ftp {

bool IsAnonymousName(const TIdFTPServer& AServer, const std::string& AName) {
  const std::string lower = LowerCaseASCII(AName);
  return std::find(AServer.AnonymousAccounts.begin(), AServer.AnonymousAccounts.end(), lower) !=
         AServer.AnonymousAccounts.end();
}

namespace {

bool AcceptableAnonymousPassword(const TIdFTPServer& AServer, const std::string& APassword) {
  if (APassword.empty()) return false;
  return !AServer.AnonymousPassStrictCheck || APassword.find_first_of("@.") != std::string::npos;
}

// Tells the owners of TLS sessions who holds this connection's session now: an account, or nobody
// (empty). Anonymous names are one account; user names are compared without regard to case, as
// the account store compares them.
void NoteTlsLogin(TIdFTPServerContext& AContext, const std::string& AAccount) {
  if (const platform::TTlsSession* tls = AContext.Connection().Tls())
    AContext.FTPServer().TlsSessions.LoggedIn(tls->ResumeTag(), AAccount);
}

// Counts a wrong password against the client's address; the one that reaches the limit bans it.
void RecordFailedLogin(TIdFTPServerContext& AContext) {
  TIdFTPServer& server = AContext.FTPServer();
  const std::string& address = AContext.Connection().PeerAddress().IP;
  if (!server.LoginBan.RecordFailure(address) || !server.OnAddressBanned) return;
  server.OnAddressBanned(address, server.LoginBan.Threshold.load(), server.LoginBan.Minutes.load());
}

// A failed password: the pause, then 530, or 421 and the end of the session once the attempts are used up.
void RefusePassword(TIdCommand& ACommand, TIdFTPServerContext& AContext) {
  const auto& security = AContext.FUserSecurity;
  if (security.InvalidPassDelay != 0) AContext.SleepUnlessStopped(security.InvalidPassDelay);
  if (security.PasswordAttempts != 0 && AContext.FPasswordAttempts >= security.PasswordAttempts) {
    ACommand.Reply.SetReply(421, RSFTPServiceNotAvailable);
    ACommand.Disconnect = true;
  } else {
    ACommand.Reply.SetReply(530, RSFTPUserNotLoggedIn);
  }
}

void AcceptLogin(TIdCommand& ACommand, TIdFTPServerContext& AContext, const std::string& APassword,
                 std::string_view AText) {
  AContext.FAuthenticated = true;
  AContext.FPassword = APassword;
  AContext.FPasswordAttempts = 0;
  NoteTlsLogin(AContext, AContext.FUserType == utAnonymousUser ? std::string("anonymous")
                                                               : "user " + LowerCaseASCII(AContext.FUsername));
  ACommand.Reply.SetReply(230, AText);
  if (const auto& loggedIn = AContext.FTPServer().OnAfterUserLogin) loggedIn(AContext);
}

}  // namespace

void CommandUSER(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  auto& server = context.FTPServer();
  if (RefuseClearLogin(ACommand)) return;
  context.FAuthenticated = false;
  NoteTlsLogin(context, {});
  if (server.AllowAnonymousLogin && IsAnonymousName(server, ACommand.UnparsedParams)) {
    context.FUserType = utAnonymousUser;
    context.FUsername = ACommand.UnparsedParams;
    ACommand.Reply.SetReply(331, RSFTPAnonymousUserOkay);
    return;
  }
  context.FUserType = utNormalUser;
  if (ACommand.UnparsedParams.empty()) {
    ACommand.Reply.SetReply(332, RSFTPNeedAccountForLogin);
    return;
  }
  context.FUsername = ACommand.UnparsedParams;
  ACommand.Reply.SetReply(331, RSFTPUserOkay);
}

void CommandPASS(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  auto& server = context.FTPServer();
  const std::string& password = ACommand.UnparsedParams;
  context.FAuthenticated = false;
  NoteTlsLogin(context, {});
  // A banned address guesses no more, not even on a session it opened before the ban.
  if (server.LoginBan.Banned(context.Connection().PeerAddress().IP)) {
    context.FPassword.clear();
    ACommand.Reply.SetReply(421, RSFTPAddressBanned);
    ACommand.Disconnect = true;
    return;
  }
  switch (context.FUserType) {
    case utNone: ACommand.Reply.SetReply(503, RSFTPLoginWithUserFirst); return;
    case utAnonymousUser:
      if (AcceptableAnonymousPassword(server, password)) {
        AcceptLogin(ACommand, context, password, RSFTPAnonymousUserLogged);
        return;
      }
      context.FUserType = utNone;
      break;
    case utNormalUser:
      try {
        if (server.UserAccounts && server.UserAccounts->AuthenticateUser(context.FUsername, password)) {
          AcceptLogin(ACommand, context, password, RSFTPUserLogged);
          return;
        }
      } catch (const std::exception& e) {
        ACommand.Reply.SetReply(503, e.what());
        return;
      }
      break;
  }
  context.FPassword.clear();
  ++context.FPasswordAttempts;
  if (context.FUserType == utNormalUser) RecordFailedLogin(context);
  RefusePassword(ACommand, context);
}

void CommandREIN(TIdCommand& ACommand) {
  auto& context = FTPContext(ACommand);
  context.ReInitialize();
  NoteTlsLogin(context, {});
  context.Connection().SetEncoding(TIdTextEncoding::encUTF8);  // back to the start's UTF-8
  ACommand.Reply.SetReply(220, RSFTPServiceReady);
}

}  // namespace kobix::ftp
