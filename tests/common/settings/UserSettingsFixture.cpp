/*
 * Writes test values straight into the settings store, and loads the preferences from it the way
 * the program does.
 */
#include "UserSettingsFixture.h"

namespace kobix::settings {

void UserSettingsFixture::Store(const std::function<void(platform::TSettingsStore&)>& AWrite,
                                const std::string& ASubKey) const {
  platform::TSettingsStore store;
  // An empty sub-key writes at the root itself; otherwise the key is the root, a backslash and the
  // sub-key.
  ASSERT_TRUE(store.OpenKey(ASubKey.empty() ? SettingsRootPath : std::string(SettingsRootPath) + "\\" + ASubKey, true));
  AWrite(store);
  ASSERT_TRUE(store.Flush());
}

TPreference UserSettingsFixture::Loaded() const {
  TPreference preference;
  preference.LoadFromRegistry(SettingsRootPath);
  return preference;
}

}  // namespace kobix::settings
