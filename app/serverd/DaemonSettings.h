#pragma once

#include "app/serverd/ActivityPrinter.h"
#include "app/serverd/Options.h"
#include "host/ServerHost.h"
#include "settings/PreferenceUnit.h"

#include <string>

namespace kobix::app {

/// Prints "kobix-serverd: warning: " and the text on stderr.
void Warn(const std::string& AText);

/// The stored settings with the command line's options over them. Warns first when the settings
/// file could not be used (the defaults are then taken). Throws std::invalid_argument as the options
/// do.
settings::TPreference ReadSettings(const TDaemonOptions& AOptions);

/// Warns about folders that do not exist and aliases that repeat another in other letter case;
/// neither stops the server.
void WarnAboutFolders(const settings::TPreference& APreference);
/// Warns when the account still has the password every copy starts with.
void WarnAboutTheAccount(const settings::TPreference& APreference);

/// SIGHUP: reads the settings file again, the options still over it, and applies it to the running
/// server. Sessions keep going; a new port takes effect at the next start, as in the window. A
/// stored port that is no TCP port, or settings that cannot be read or applied, leave the server
/// as it was, with a warning.
void Reload(const TDaemonOptions& AOptions, host::TServerHost& AHost, TActivityPrinter& APrinter);

}  // namespace kobix::app
