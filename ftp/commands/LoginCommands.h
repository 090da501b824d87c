#pragma once

#include "ftp/server/Command.h"

#include <string>

namespace kobix::ftp {

class TIdFTPServer;

// Commands that open, reset and close a session.
void CommandUSER(TIdCommand& ACommand);
void CommandPASS(TIdCommand& ACommand);
void CommandREIN(TIdCommand& ACommand);

/// Whether a USER name is one of the engine's anonymous names (letter case ignored).
bool IsAnonymousName(const TIdFTPServer& AServer, const std::string& AName);

}  // namespace kobix::ftp
