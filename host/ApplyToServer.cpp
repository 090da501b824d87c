/*
 * Turns the settings record into the service's settings and applies them with TLS, refusing a port
 * outside the TCP range only after everything else is in place.
 */
#include "host/ApplyToServer.h"

#include "platform/SettingsStore.h"

#include <stdexcept>

namespace kobix::host {

namespace {

constexpr int MaxPort = 65535;

}  // namespace

bool IsTcpPort(int APort) { return APort >= 0 && APort <= MaxPort; }

service::TFTPServerSettings ServerSettingsOf(const settings::TPreference& APreference, uint16_t AKeptPort) {
  service::TFTPServerSettings settings;
  settings.AllowAnonymous = APreference.FAllowAnonymous;
  settings.GreetingMessage = APreference.FGreetingMessage;
  settings.UserName = APreference.FUsername;
  settings.PassWord = APreference.FPassword;
  // Narrowing happens only after the check: 70000 would wrap to 4464, so AKeptPort, the server's
  // current port, stays instead.
  settings.Port = IsTcpPort(APreference.FPort) ? static_cast<uint16_t>(APreference.FPort) : AKeptPort;
  settings.MaxConnections = APreference.FMaxUsers;
  settings.ReadOnly = APreference.FReadOnly;
  settings.ShowHiddenFiles = APreference.FShowHiddenFiles;
  settings.ShowSystemFiles = APreference.FShowSystemFiles;
  settings.RecursiveDelete = APreference.FRecursiveDelete;
  settings.OutsideLinkDetails = APreference.FOutsideLinkDetails;
  settings.Network = APreference.NetworkOptions();
  settings.Aliases = APreference.FDirList;
  return settings;
}

void ApplyToServer(const settings::TPreference& APreference, service::TFTPServer& AServer) {
  AServer.SetSettings(ServerSettingsOf(APreference, AServer.Port()));
  // TLS follows the main settings, so a certificate error thrown here leaves the rest already
  // applied.
  AServer.SetTls(APreference.FTlsMode, APreference.FTlsCertFile, APreference.FTlsKeyFile,
                 APreference.FTlsClearAnonymous, APreference.FTlsAllowFreshDataSessions, platform::SettingsFolder(),
                 APreference.FTlsStrictDataSessions);
  // Thrown last, so the caller learns of the bad port while every other setting has taken effect.
  if (!IsTcpPort(APreference.FPort))
    throw std::out_of_range("Port " + std::to_string(APreference.FPort) + " is not a TCP port (0 to 65535).");
}

}  // namespace kobix::host
