#pragma once

#include "ftp/server/Command.h"

namespace kobix::ftp {

// The TLS commands of explicit FTPS (RFC 4217) and the rules that TLS, when required, puts on
// login and data connections. The command handlers run only while TLS is offered; without it their
// table entries answer as a server without TLS does.

void CommandAUTH(TIdCommand& ACommand);
void CommandPBSZ(TIdCommand& ACommand);
void CommandPROT(TIdCommand& ACommand);
void CommandCCC(TIdCommand& ACommand);
/// SSCN [ON|OFF]: whether the server starts the TLS handshake of data connections as the client
/// (for transfers between two servers); without an argument it reports the mode.
void CommandSSCN(TIdCommand& ACommand);
/// CPSV: PASV whose data connection the server secures as the TLS client.
void CommandCPSV(TIdCommand& ACommand);

/// With TLS required: refuses (530) a USER sent on a clear control connection, unless anonymous
/// sessions may stay clear and the name is an anonymous one. True when refused.
bool RefuseClearLogin(TIdCommand& ACommand);
/// With TLS required: refuses (521) a transfer or listing whose data connection would be clear.
/// True when refused.
bool RefuseClearData(TIdCommand& ACommand);

}  // namespace kobix::ftp
