#include "app/serverd/DaemonSettings.h"

#include "app/serverd/ServerReport.h"
#include "host/ApplyToServer.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"

#include <cstdio>
#include <exception>

namespace kobix::app {

namespace {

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

}  // namespace

void Warn(const std::string& AText) { std::fprintf(stderr, "kobix-serverd: warning: %s\n", AText.c_str()); }

settings::TPreference ReadSettings(const TDaemonOptions& AOptions) {
  WarnAboutAnUnusableStore();
  settings::TPreference preference;
  preference.LoadFromRegistry(settings::SettingsRootPath);
  ApplyDaemonOptions(AOptions, preference);
  return preference;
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

void Reload(const TDaemonOptions& AOptions, host::TServerHost& AHost, TActivityPrinter& APrinter) {
  try {
    const settings::TPreference preference = ReadSettings(AOptions);
    if (!host::IsTcpPort(preference.FPort)) {
      Warn("the stored port " + std::to_string(preference.FPort) +
           " is not a TCP port (0 to 65535); the settings are left as they were.");
      return;
    }
    AHost.ApplySettings(preference);
    WarnAboutFolders(preference);
    WarnAboutTheAccount(preference);
    PrintReloaded(APrinter, preference, AHost);
  } catch (const std::exception& e) {
    Warn(std::string("the settings could not be read again: ") + e.what());
  }
}

}  // namespace kobix::app
