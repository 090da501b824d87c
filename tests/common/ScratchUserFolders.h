#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kobix::test {

/// A temporary settings folder and Documents folder for a program a test starts, so it never
/// reads or writes the settings of the user who runs the tests nor adds to their Documents.
/// Removed with everything in it when the object goes.
class TScratchUserFolders {
 public:
  TScratchUserFolders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kobix-user-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FRoot = pattern;
    FVariables = {"XDG_CONFIG_HOME=" + FRoot + "/config", "XDG_DOCUMENTS_DIR=" + FRoot + "/Documents"};
  }
  ~TScratchUserFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(FRoot, ignored);
  }
  TScratchUserFolders(const TScratchUserFolders&) = delete;
  TScratchUserFolders& operator=(const TScratchUserFolders&) = delete;

  const std::string& Root() const { return FRoot; }
  std::string SettingsFile() const { return FRoot + "/config/KOBIXServer/settings.json"; }

  /// Puts the variables into the environment of a forked child before it runs the program; the
  /// strings stay owned by this object, so nothing is allocated between fork and exec.
  void PutIntoEnvironment() {
    for (auto& variable : FVariables) putenv(variable.data());
  }

 private:
  std::string FRoot;
  std::vector<std::string> FVariables;
};

}  // namespace kobix::test
