// libFuzzer entry: a settings file of any content, loaded as at start-up. Loading never fails: a
// file that is not a valid store is moved aside and the settings start from their defaults; a valid
// one loads, and saving the result and loading that again gives the same settings.
//   build/fuzz/bin/settings_file_fuzz tests/fuzz/corpus/settings_file

#include "FuzzCheck.h"
#include "platform/SettingsStore.h"
#include "settings/PreferenceUnit.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A private home and configuration folder for the whole run.
const std::string& Home() {
  static const std::string home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kobix-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    return pattern;
  }();
  static const bool removedAtExit = std::atexit([] {
                                      std::error_code ignored;
                                      std::filesystem::remove_all(Home(), ignored);
                                    }) == 0;
  (void)removedAtExit;
  return home;
}

bool SameSettings(const kobix::settings::TPreference& A, const kobix::settings::TPreference& B) {
  return A.FGreetingMessage == B.FGreetingMessage && A.FAllowAnonymous == B.FAllowAnonymous &&
         A.FReadOnly == B.FReadOnly && A.FUsername == B.FUsername && A.FPassword == B.FPassword && A.FPort == B.FPort &&
         A.FMaxUsers == B.FMaxUsers && A.FDirList == B.FDirList && A.FShowHiddenFiles == B.FShowHiddenFiles &&
         A.FShowSystemFiles == B.FShowSystemFiles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace kobix;
  Home();
  const std::string file = platform::SettingsFileName();
  const std::string folder = std::filesystem::path(file).parent_path().string();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
  }
  const std::string input(reinterpret_cast<const char*>(AData), ASize);
  {
    platform::TSettingsStore store(file);
    if (!store.DamagedFileName().empty() && std::filesystem::exists(file))
      fuzz::Broken("damaged file left in place", input);
  }
  settings::TPreference loaded;
  loaded.LoadFromRegistry(settings::SettingsRootPath);
  if (!loaded.SaveToRegistry(settings::SettingsRootPath)) fuzz::Broken("loaded settings could not be saved", input);
  settings::TPreference again;
  again.LoadFromRegistry(settings::SettingsRootPath);
  if (!SameSettings(loaded, again)) fuzz::Broken("settings changed by a save and a load", input);
  return 0;
}
