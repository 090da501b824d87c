#pragma once

#include "service/FTPServerUnit.h"
#include "settings/PreferenceUnit.h"

#include <string>

namespace kobix::host {

/// True for a TCP port (0 to 65535). A stored port is not range-checked when it is loaded.
bool IsTcpPort(int APort);

/// The service's settings as the settings record gives them: allow anonymous, greeting, user name,
/// password, port, maximum users, read-only, hidden and system files, the advanced settings
/// (passive range and address, IPv6, limits, shared reads) and the folders. A port that is no TCP
/// port is not taken: the value keeps AKeptPort instead.
service::TFTPServerSettings ServerSettingsOf(const settings::TPreference& APreference, uint16_t AKeptPort);

/// Copies the settings into the server, as both programs do before a start: everything but TLS as
/// one value (a command running meanwhile sees the old settings or the new ones, never part of
/// each), then TLS (its certificate beside the settings file when none is named;
/// platform::ETlsError when the certificate cannot be used, TLS then staying as it was).
/// A port that is no TCP port is not copied, since cut to 16 bits it would name another port:
/// everything else is copied and then std::out_of_range is thrown, naming the port.
void ApplyToServer(const settings::TPreference& APreference, service::TFTPServer& AServer);

}  // namespace kobix::host
