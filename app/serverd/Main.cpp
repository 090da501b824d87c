// kobix-serverd: KOBIX Server without a window, for machines without a display.

#include "app/serverd/ActivityPrinter.h"
#include "app/serverd/AddressWatch.h"
#include "app/serverd/DaemonSettings.h"
#include "app/serverd/Options.h"
#include "app/serverd/ServerReport.h"
#include "app/serverd/ServiceStatus.h"
#include "host/ApplyToServer.h"
#include "host/ServerHost.h"
#include "platform/SettingsStore.h"
#include "platform/StopSignals.h"
#include "platform/Tls.h"
#include "settings/IPAddrMonUnit.h"

#include <clocale>
#include <cstdio>
#include <mutex>

using namespace kobix;

namespace {

constexpr const char* Version = KOBIX_VERSION;

int Fail(const std::string& AMessage, bool AShowUsage) {
  std::fprintf(stderr, "kobix-serverd: %s\n", AMessage.c_str());
  if (AShowUsage) std::fprintf(stderr, "\n%s", app::DaemonUsage());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_COLLATE, "");  // listings sort names by the user's collation
  std::setlocale(LC_CTYPE, "");
  app::TDaemonOptions options;
  settings::TPreference preference;
  try {
    options = app::ParseDaemonOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.Help) {
      std::fputs(app::DaemonUsage(), stdout);
      return 0;
    }
    if (options.Version) {
      std::printf("kobix-serverd %s\n", Version);
      return 0;
    }
    preference = app::ReadSettings(options);
  } catch (const std::invalid_argument& e) {
    return Fail(e.what(), true);
  }
  if (!host::IsTcpPort(preference.FPort)) {
    std::fprintf(stderr, "kobix-serverd: the stored port %d is not a TCP port (0 to 65535); give one with --port.\n",
                 preference.FPort);
    return 1;
  }
  if (options.Save && !preference.SaveToRegistry(settings::SettingsRootPath)) {
    std::fprintf(stderr, "kobix-serverd: could not write the settings to %s\n", platform::SettingsFileName().c_str());
    return 1;
  }
  app::WarnAboutFolders(preference);
  app::WarnAboutTheAccount(preference);

  // Before the server starts a thread: the signals are then taken by Wait alone.
  platform::TSignalWait signals;
  // What systemd is told (nothing without it); declared before the server so that it outlives the
  // server's session threads, which count sessions through it.
  app::TServiceStatus serviceStatus;

  app::TActivityPrinter printer(stdout);
  // With --qr, the machine's addresses, checked in the background, and what prints them when they
  // change: both declared before the host, which lets go of the monitor when it goes, so that no
  // check reaches the host or the printing afterwards.
  settings::TIdIPAddrMon addresses;
  app::TAddressWatch addressWatch(printer);
  host::TServerHost host;
  serviceStatus.CountSessionsOf(host);
  if (!options.Quiet) {
    host.OnTrace = [&printer](const std::string& AText) { printer.PrintTrace(AText); };
    host.OnStatus = [&printer](const std::string& AText) { printer.PrintStatus(AText); };
  }
  if (options.Qr) {
    host.OnConnectInfoChanged = [&addressWatch, &host] { addressWatch.Changed(host); };
    addresses.SetActive(true);
    host.FollowAddresses(addresses);
  }
  // The server's lines wait until the start-up lines are out, so that those come first. The
  // printer is not locked while the server starts: the server tells its news (an announcement that
  // cannot even begin) on the starting thread too, and it takes the printer's lock to do so.
  printer.HoldServerLines();
  try {
    host.Start(preference);
  } catch (const platform::ETlsError& e) {
    printer.ReleaseServerLines();
    std::fprintf(stderr, "kobix-serverd: TLS: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    printer.ReleaseServerLines();
    std::fprintf(stderr, "kobix-serverd: %s\n", e.what());
    return 1;
  }
  {
    std::lock_guard startUp(printer.Lock());
    app::PrintStarted(printer, preference, host, options.Qr);
    if (options.Qr) addressWatch.Begin(host);
  }
  printer.ReleaseServerLines();
  serviceStatus.Ready(host.BoundPort());
  while (signals.Wait() == platform::TSignalWait::TSignal::sgReload) {
    serviceStatus.Reloading();
    app::Reload(options, host, printer);
    serviceStatus.Ready(host.BoundPort());
  }
  serviceStatus.Stopping();
  host.Stop();
  return 0;
}
