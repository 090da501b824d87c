/*
 * Copies a loaded preference set into the FTP server through its setters, one setting after
 * another. The stored port is checked on the way: a port out of range is held back rather than cut
 * to 16 bits, the other settings still go in, and std::out_of_range is thrown only at the end.
 */
#include "settings/ApplyToServer.h"

#include "platform/SettingsStore.h"

#include <stdexcept>

namespace kobix::settings {

namespace {

constexpr int MaxPort = 65535;

}  // namespace

// Both bounds are inclusive: 0 and 65535 pass, while -1 and 65536 fail; 65536 cast to uint16_t
// would wrap to port 0.
bool IsTcpPort(int APort) { return APort >= 0 && APort <= MaxPort; }

void ApplyToServer(const TPreference& APreference, service::TFTPServer& AServer) {
  AServer.SetAllowAnonymous(APreference.FAllowAnonymous);
  AServer.SetGreetingMessage(APreference.FGreetingMessage);
  AServer.SetUserName(APreference.FUsername);
  AServer.SetPassWord(APreference.FPassword);
  const bool portFits = IsTcpPort(APreference.FPort);
  if (portFits) AServer.SetPort(static_cast<uint16_t>(APreference.FPort));
  AServer.SetMaxConnections(APreference.FMaxUsers);
  AServer.SetReadOnly(APreference.FReadOnly);
  AServer.SetShowHiddenFiles(APreference.FShowHiddenFiles);
  AServer.SetShowSystemFiles(APreference.FShowSystemFiles);
  AServer.SetRecursiveDelete(APreference.FRecursiveDelete);
  AServer.SetOutsideLinkDetails(APreference.FOutsideLinkDetails);
  AServer.SetNetworkOptions(APreference.NetworkOptions());
  AServer.SetAliases(APreference.FDirList);
  AServer.SetTls(APreference.FTlsMode, APreference.FTlsCertFile, APreference.FTlsKeyFile,
                 APreference.FTlsClearAnonymous, APreference.FTlsAllowFreshDataSessions, platform::SettingsFolder(),
                 APreference.FTlsStrictDataSessions);
  // Thrown only after every setter above has run, so the server already holds all other settings
  // when the port is refused.
  if (!portFits)
    throw std::out_of_range("Port " + std::to_string(APreference.FPort) + " is not a TCP port (0 to 65535).");
}

}  // namespace kobix::settings
