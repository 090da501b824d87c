#pragma once

#include <gtest/gtest.h>

#include "common/ScopedVariable.h"
#include "common/TempTree.h"
#include "platform/SettingsStore.h"
#include "settings/PreferenceUnit.h"

#include <functional>
#include <string>

namespace kobix::settings {

/// A user of their own for each test: the settings store and the Documents folder live in a
/// temporary tree, so the real user's settings are never read or written.
class UserSettingsFixture : public ::testing::Test {
 protected:
  std::string Documents() const { return FTree.Path("Documents"); }
  std::string HomeFolder() const { return Documents() + "/KOBIXServer"; }

  /// Writes values straight into the store under the settings key (or a sub-key of it).
  void Store(const std::function<void(platform::TSettingsStore&)>& AWrite, const std::string& ASubKey = "") const;

  /// The settings as the program loads them.
  TPreference Loaded() const;

  kobix::test::TTempTree FTree;
  test::TScopedVariable FConfig{"XDG_CONFIG_HOME", FTree.Path("config")};
  test::TScopedVariable FDocuments{"XDG_DOCUMENTS_DIR", Documents()};
};

}  // namespace kobix::settings
