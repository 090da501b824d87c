// kobix-serverd: KOBIX Server without a window, for machines without a display.

#include "app/serverd/ActivityPrinter.h"
#include "app/serverd/Options.h"
#include "ftp/server/Errors.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "service/FTPServerUnit.h"
#include "settings/IPAddrMonUnit.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <pthread.h>

using namespace kobix;

namespace {

constexpr const char* Version = "0.1.0";

void ApplySettings(service::TFTPServer& AServer, const settings::TPreference& APreference) {
  AServer.SetAllowAnonymous(APreference.FAllowAnonymous);
  AServer.SetGreetingMessage(APreference.FGreetingMessage);
  AServer.SetUserName(APreference.FUsername);
  AServer.SetPassWord(APreference.FPassword);
  AServer.SetPort(static_cast<uint16_t>(APreference.FPort));
  AServer.SetMaxConnections(APreference.FMaxUsers);
  AServer.SetReadOnly(APreference.FReadOnly);
  AServer.SetShowHiddenFiles(APreference.FShowHiddenFiles);
  AServer.SetShowSystemFiles(APreference.FShowSystemFiles);
  AServer.SetNetworkOptions(APreference.NetworkOptions());
  AServer.SetAliases(APreference.FDirList);
}

void PrintConnectHint(app::TActivityPrinter& APrinter, const settings::TPreference& APreference, uint16_t APort) {
  // This machine, and the address other machines reach it at: the first local address.
  settings::TIdIPAddrMon monitor;
  monitor.ForceCheck();
  std::vector<std::string> addresses{"127.0.0.1"};
  if (const auto local = monitor.IPAddresses(); !local.empty() && local.front() != addresses.front()) addresses.push_back(local.front());
  for (const auto& address : addresses) APrinter.PrintLine("Connect to ftp://" + address + ":" + std::to_string(APort) + "/");
  if (APreference.FAllowAnonymous)
    APrinter.PrintLine("Log in as anonymous (any e-mail address as password).");
  else
    APrinter.PrintLine("Log in as " + APreference.FUsername + ".");
  for (const auto& folder : APreference.FDirList) APrinter.PrintLine("Serving /" + folder.Alias + " from " + folder.Path);
  APrinter.PrintLine(APreference.FReadOnly ? "Clients may only read." : "Clients may read and write.");
}

// Reading the store moves a file that is not a settings file aside. The settings then start from
// the defaults, the default account included, which the user of a server without a window would
// otherwise never learn.
void WarnAboutAnUnusableStore() {
  const platform::TSettingsStore store;
  if (!store.DamagedFileName().empty())
    std::fprintf(stderr, "kobix-serverd: warning: %s could not be read as settings; it is kept as %s and the defaults are used.\n",
                 platform::SettingsFileName().c_str(), store.DamagedFileName().c_str());
  else if (store.ReadOnly())
    std::fprintf(stderr, "kobix-serverd: warning: %s cannot be read; the defaults are used and the file is left as it is.\n",
                 platform::SettingsFileName().c_str());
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
    WarnAboutAnUnusableStore();
    preference.LoadFromRegistry(settings::SettingsRootPath);
    app::ApplyDaemonOptions(options, preference);
  } catch (const std::invalid_argument& e) {
    return Fail(e.what(), true);
  }
  // A stored port is not range-checked when it is loaded; one that is no TCP port would otherwise
  // be cut to 16 bits and the server would listen on a port nobody asked for.
  if (preference.FPort < 0 || preference.FPort > 65535) {
    std::fprintf(stderr, "kobix-serverd: the stored port %d is not a TCP port (0 to 65535); give one with --port.\n", preference.FPort);
    return 1;
  }
  if (options.Save && !preference.SaveToRegistry(settings::SettingsRootPath)) {
    std::fprintf(stderr, "kobix-serverd: could not write the settings to %s\n", platform::SettingsFileName().c_str());
    return 1;
  }
  for (const auto& folder : preference.FDirList)
    if (!platform::FolderExists(folder.Path))
      std::fprintf(stderr, "kobix-serverd: warning: folder %s of /%s does not exist; it is served anyway.\n", folder.Path.c_str(),
                   folder.Alias.c_str());

  // The stop signals are taken by this thread alone, with sigwait; every other thread blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  app::TActivityPrinter printer(stdout);
  service::TFTPServer server;
  ApplySettings(server, preference);
  if (!options.Quiet) server.OnLog = [&printer](service::TFTPServer&, const std::string& AText) { printer.PrintTrace(AText); };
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
  }
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.StopServer();
  return 0;
}
