#pragma once

#include "service/FTPServerUnit.h"
#include "settings/PreferenceUnit.h"

#include <string>

namespace kobix::settings {

/// True for a TCP port (0 to 65535). A stored port is not range-checked when it is loaded.
bool IsTcpPort(int APort);

/// Copies the settings into the server, as both programs do before a start: allow anonymous,
/// greeting, user name, password, port, maximum users, read-only, hidden and system files, recursive
/// deletes and outside links, the advanced settings (passive range and address, IPv6, limits,
/// shared reads, listen queue, user-limit reply), then the folders
/// as one list (a command running meanwhile sees the old folders or the new ones), then TLS (its certificate beside the settings file when none is named; platform::ETlsError when the
/// certificate cannot be used, TLS then staying as it was).
/// A port that is no TCP port is not copied, since cut to 16 bits it would name another port:
/// everything else is copied and then std::out_of_range is thrown, naming the port.
void ApplyToServer(const TPreference& APreference, service::TFTPServer& AServer);

}  // namespace kobix::settings
