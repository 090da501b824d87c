/*
 * Prints the daemon's reports through a TActivityPrinter: the start report and the reload report.
 * PrintStarted prints the listening lines, then the connect hint (addresses, an optional QR code,
 * login, folders, write access), then the TLS line. PrintReloaded repeats only the TLS line, after
 * a line about the reload and a possible port notice. PrintStarted and PrintQrCode expect their
 * caller to hold the printer's lock. PrintReloaded takes that lock itself.
 */
#include "app/serverd/ServerReport.h"

#include "app/serverd/TerminalQrCode.h"
#include "platform/QrCode.h"
#include "platform/SettingsStore.h"
#include "platform/Terminal.h"
#include "settings/IPAddrMonUnit.h"

#include <mutex>
#include <string>
#include <vector>

namespace kobix::app {

namespace {

void PrintConnectHint(TActivityPrinter& APrinter, const settings::TPreference& APreference,
                      const host::TServerHost& AHost, bool AQrCode) {
  const uint16_t port = AHost.BoundPort();
  // This machine, and the address other machines reach it at: the first local address.
  settings::TIdIPAddrMon monitor;
  monitor.ForceCheck();
  std::vector<std::string> addresses{"127.0.0.1"};
  if (const auto local = monitor.IPAddresses(); !local.empty() && local.front() != addresses.front())
    addresses.push_back(local.front());
  for (const auto& address : addresses)
    APrinter.PrintLine("Connect to ftp://" + address + ":" + std::to_string(port) + "/");
  if (AQrCode) {
    // The QR code takes its address from the host's ConnectInfo, not from the monitor list above.
    // When that has no addresses, no QR code is printed.
    const host::TConnectInfo info = AHost.ConnectInfo();
    if (!info.Addresses.empty()) PrintQrCode(APrinter, info.Addresses.front());
  }
  if (APreference.FAllowAnonymous)
    APrinter.PrintLine("Log in as anonymous (any e-mail address as password).");
  else
    APrinter.PrintLine("Log in as " + APreference.FUsername + ".");
  // Shown this once: the password is stored (encrypted) and kept by every later start.
  if (APreference.FPasswordMade)
    APrinter.PrintLine("This first start made the password " + APreference.FPassword + " for the account " +
                       APreference.FUsername + " and stored it; set your own with --password-env and --save.");
  for (const auto& folder : APreference.FDirList)
    APrinter.PrintLine("Serving /" + folder.Alias + " from " + folder.Path);
  APrinter.PrintLine(APreference.FReadOnly ? "Clients may only read." : "Clients may read and write.");
}

void PrintTlsHint(TActivityPrinter& APrinter, const settings::TPreference& APreference,
                  const host::TServerHost& AHost) {
  const std::string fingerprint = AHost.Server().TlsFingerprint();
  // An empty fingerprint prints no TLS line at all.
  if (fingerprint.empty()) return;
  // Only FTlsMode 2 reads as required; any other mode with a fingerprint reads as offered.
  APrinter.PrintLine(std::string(APreference.FTlsMode == 2 ? "TLS required" : "TLS offered (AUTH TLS)") +
                     "; certificate SHA-256 fingerprint " + fingerprint);
}

}  // namespace

// The caller holds the printer's lock, and holds the server's lines back (HoldServerLines), so that
// these lines come before any trace line.
void PrintStarted(TActivityPrinter& APrinter, const settings::TPreference& APreference, const host::TServerHost& AHost,
                  bool AQrCode) {
  APrinter.PrintLine("Listening on 0.0.0.0:" + std::to_string(AHost.BoundPort()));
  if (APreference.FIPv6) APrinter.PrintLine("Listening on [::]:" + std::to_string(AHost.BoundPort()));
  PrintConnectHint(APrinter, APreference, AHost, AQrCode);
  PrintTlsHint(APrinter, APreference, AHost);
}

void PrintQrCode(TActivityPrinter& APrinter, const std::string& AAddress) {
  APrinter.PrintLine("QR code of " + AAddress + ":");
  for (const std::string& line :
       TerminalQrCode(platform::TQrCode::Encode(AAddress), platform::IsTerminal(APrinter.Stream())))
    APrinter.PrintLine(line);
}

void PrintReloaded(TActivityPrinter& APrinter, const settings::TPreference& APreference,
                   const host::TServerHost& AHost) {
  // The lock is taken here, so a caller of PrintReloaded must not already hold it, unlike for
  // PrintStarted.
  std::lock_guard printing(APrinter.Lock());
  APrinter.PrintLine("Settings read again from " + platform::SettingsFileName() + ".");
  // The notice appears only when the stored port is set (not 0) and differs from the bound one.
  // For example, bound 2121 with FPort 21 prints it, and FPort 0 never does.
  if (APreference.FPort != AHost.BoundPort() && APreference.FPort != 0)
    APrinter.PrintLine("The new port " + std::to_string(APreference.FPort) + " takes effect at the next start.");
  PrintTlsHint(APrinter, APreference, AHost);
}

}  // namespace kobix::app
