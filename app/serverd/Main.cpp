// kobix-serverd: KOBIX Server without a window, for machines without a display.

#include "app/serverd/ActivityPrinter.h"
#include "app/serverd/Options.h"
#include "ftp/server/Errors.h"
#include "platform/SettingsStore.h"
#include "platform/StopSignals.h"
#include "platform/UserFolders.h"
#include "service/FTPServerUnit.h"
#include "settings/ApplyToServer.h"
#include "settings/IPAddrMonUnit.h"

#include <clocale>
#include <cstdio>
#include <mutex>

using namespace kobix;

namespace {

constexpr const char* Version = KOBIX_VERSION;

void PrintConnectHint(app::TActivityPrinter& APrinter, const settings::TPreference& APreference, uint16_t APort) {
  // This machine, and the address other machines reach it at: the first local address.
  settings::TIdIPAddrMon monitor;
  monitor.ForceCheck();
  std::vector<std::string> addresses{"127.0.0.1"};
  if (const auto local = monitor.IPAddresses(); !local.empty() && local.front() != addresses.front())
    addresses.push_back(local.front());
  for (const auto& address : addresses)
    APrinter.PrintLine("Connect to ftp://" + address + ":" + std::to_string(APort) + "/");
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

void Warn(const std::string& AText) { std::fprintf(stderr, "kobix-serverd: warning: %s\n", AText.c_str()); }

// Reading the store moves a file that is not a settings file aside. The settings then start from
// the defaults, the default account included, which the user of a server without a window would
// otherwise never learn.
void WarnAboutAnUnusableStore() {
  const platform::TSettingsStore store;
  if (!store.DamagedFileName().empty())
    Warn(platform::SettingsFileName() + " could not be read as settings; it is kept as " + store.DamagedFileName() +
         " and the defaults are used.");
  else if (store.ReadOnly())
    Warn(platform::SettingsFileName() + " cannot be read; the defaults are used and the file is left as it is.");
}

// Neither stops a service from starting: a folder may be on a drive not mounted yet, and of two
// aliases that differ only in letter case clients reach the first, as the engine matches them.
void WarnAboutFolders(const settings::TPreference& APreference) {
  const auto& folders = APreference.FDirList;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (!platform::FolderExists(folders[i].Path))
      Warn("folder " + folders[i].Path + " of /" + folders[i].Alias + " does not exist; it is served anyway.");
    for (size_t earlier = 0; earlier < i; ++earlier)
      if (service::SameTextASCII(folders[earlier].Alias, folders[i].Alias)) {
        Warn("/" + folders[i].Alias + " repeats /" + folders[earlier].Alias +
             " in other letter case; clients reach only /" + folders[earlier].Alias + ".");
        break;
      }
  }
}

void WarnAboutTheAccount(const settings::TPreference& APreference) {
  if (!APreference.FAllowAnonymous && APreference.HasBuiltInPassword())
    Warn(
        "the account " + APreference.FUsername +
        " still has the password every copy of KOBIX Server starts with; set your own with --password-env and --save.");
}

// The stored settings with the command line's options over them.
settings::TPreference ReadSettings(const app::TDaemonOptions& AOptions) {
  WarnAboutAnUnusableStore();
  settings::TPreference preference;
  preference.LoadFromRegistry(settings::SettingsRootPath);
  app::ApplyDaemonOptions(AOptions, preference);
  return preference;
}

// SIGHUP: the settings file again, the options still over it. Sessions keep going; a new port
// takes effect at the next start, as in the window.
void PrintTlsHint(app::TActivityPrinter& APrinter, const settings::TPreference& APreference,
                  const service::TFTPServer& AServer) {
  if (AServer.TlsFingerprint().empty()) return;
  APrinter.PrintLine(std::string(APreference.FTlsMode == 2 ? "TLS required" : "TLS offered (AUTH TLS)") +
                     "; certificate SHA-256 fingerprint " + AServer.TlsFingerprint());
}

void Reload(const app::TDaemonOptions& AOptions, service::TFTPServer& AServer, app::TActivityPrinter& APrinter) {
  try {
    const settings::TPreference preference = ReadSettings(AOptions);
    if (!settings::IsTcpPort(preference.FPort)) {
      Warn("the stored port " + std::to_string(preference.FPort) +
           " is not a TCP port (0 to 65535); the settings are left as they were.");
      return;
    }
    settings::ApplyToServer(preference, AServer);
    WarnAboutFolders(preference);
    WarnAboutTheAccount(preference);
    std::lock_guard printing(APrinter.Lock());
    APrinter.PrintLine("Settings read again from " + platform::SettingsFileName() + ".");
    if (preference.FPort != AServer.BoundPort() && preference.FPort != 0)
      APrinter.PrintLine("The new port " + std::to_string(preference.FPort) + " takes effect at the next start.");
    PrintTlsHint(APrinter, preference, AServer);
  } catch (const std::exception& e) {
    Warn(std::string("the settings could not be read again: ") + e.what());
  }
}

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
    preference = ReadSettings(options);
  } catch (const std::invalid_argument& e) {
    return Fail(e.what(), true);
  }
  if (!settings::IsTcpPort(preference.FPort)) {
    std::fprintf(stderr, "kobix-serverd: the stored port %d is not a TCP port (0 to 65535); give one with --port.\n",
                 preference.FPort);
    return 1;
  }
  if (options.Save && !preference.SaveToRegistry(settings::SettingsRootPath)) {
    std::fprintf(stderr, "kobix-serverd: could not write the settings to %s\n", platform::SettingsFileName().c_str());
    return 1;
  }
  WarnAboutFolders(preference);
  WarnAboutTheAccount(preference);

  // Before the server starts a thread: the signals are then taken by Wait alone.
  platform::TSignalWait signals;

  app::TActivityPrinter printer(stdout);
  service::TFTPServer server;
  try {
    settings::ApplyToServer(preference, server);
  } catch (const platform::ETlsError& e) {
    std::fprintf(stderr, "kobix-serverd: TLS: %s\n", e.what());
    return 1;
  }
  if (!options.Quiet) {
    server.OnLog = [&printer](service::TFTPServer&, const std::string& AText) { printer.PrintTrace(AText); };
    server.OnStatus = [&printer](service::TFTPServer&, int, const std::string& AText) {
      std::lock_guard printing(printer.Lock());
      printer.PrintLine(AText);
    };
  }
  {
    std::lock_guard startUp(printer.Lock());
    try {
      server.StartServer();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kobix-serverd: %s\n", e.what());
      return 1;
    }
    printer.PrintLine("Listening on 0.0.0.0:" + std::to_string(server.BoundPort()));
    if (preference.FIPv6) printer.PrintLine("Listening on [::]:" + std::to_string(server.BoundPort()));
    PrintConnectHint(printer, preference, server.BoundPort());
    PrintTlsHint(printer, preference, server);
  }
  while (signals.Wait() == platform::TSignalWait::TSignal::sgReload) Reload(options, server, printer);
  server.StopServer();
  return 0;
}
