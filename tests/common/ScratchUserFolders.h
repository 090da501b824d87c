#pragma once

#include <string>
#include <vector>

namespace kobix::test {

/// A temporary settings folder and Documents folder for a program a test starts, so it never
/// reads or writes the settings of the user who runs the tests nor adds to their Documents.
/// Removed with everything in it when the object goes.
class TScratchUserFolders {
 public:
  TScratchUserFolders();
  ~TScratchUserFolders();
  TScratchUserFolders(const TScratchUserFolders&) = delete;
  TScratchUserFolders& operator=(const TScratchUserFolders&) = delete;

  const std::string& Root() const { return FRoot; }
  std::string SettingsFile() const { return FRoot + "/config/KOBIXServer/settings.json"; }

  /// Puts the variables into the environment of a forked child before it runs the program; the
  /// strings stay owned by this object, so nothing is allocated between fork and exec.
  void PutIntoEnvironment();

 private:
  std::string FRoot;
  std::vector<std::string> FVariables;
};

}  // namespace kobix::test
