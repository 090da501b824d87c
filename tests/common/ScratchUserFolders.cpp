/*
 * Creates a unique scratch root under the temp folder, prepares XDG variables pointing below it
 * for a forked child, and removes the root recursively when the object goes.
 */
#include "common/ScratchUserFolders.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace kobix::test {

TScratchUserFolders::TScratchUserFolders() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kobix-user-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FRoot = pattern;
  FVariables = {"XDG_CONFIG_HOME=" + FRoot + "/config", "XDG_DOCUMENTS_DIR=" + FRoot + "/Documents"};
}

TScratchUserFolders::~TScratchUserFolders() {
  std::error_code ignored;
  std::filesystem::remove_all(FRoot, ignored);
}

void TScratchUserFolders::PutIntoEnvironment() {
  // putenv keeps the given pointer, so the strings must stay alive; FVariables owns them.
  for (auto& variable : FVariables) putenv(variable.data());
}

}  // namespace kobix::test
