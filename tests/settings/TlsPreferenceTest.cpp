// The TLS settings in the settings file: off by default, stored and loaded like the others, and an
// unknown mode read as off, never as a weaker or stronger one.

#include "settings/PreferenceUnit.h"

#include <gtest/gtest.h>

#include "UserSettingsFixture.h"

namespace kobix::settings {
namespace {

// Tests that the TLS preferences load as off on first start, survive a save and load in each mode
// 0 to 2, and fall back to off when the stored mode is out of range or has the wrong type. Each
// check reads through the fixture's Loaded(), after SaveToRegistry or Store() has written the
// values.
class TlsPreferenceTest : public UserSettingsFixture {};

TEST_F(TlsPreferenceTest, FirstStartHasTlsOff) {
  const TPreference preference = Loaded();
  EXPECT_EQ(preference.FTlsMode, 0);
  EXPECT_EQ(preference.FTlsCertFile, "");
  EXPECT_EQ(preference.FTlsKeyFile, "");
  EXPECT_FALSE(preference.FTlsClearAnonymous);
  EXPECT_FALSE(preference.FTlsAllowFreshDataSessions);
  EXPECT_FALSE(preference.FTlsStrictDataSessions) << "sessions of the same login may be resumed";
}

TEST_F(TlsPreferenceTest, TlsSettingsRoundTrip) {
  // The flags follow the mode, so each one is seen both true and false: mode 0 sets none, mode 1
  // only FTlsAllowFreshDataSessions, mode 2 the other two.
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    TPreference saved = Loaded();
    saved.FTlsMode = mode;
    // A non-ASCII path checks that the text comes back unchanged.
    saved.FTlsCertFile = "/etc/ssl/내 인증서.pem";
    saved.FTlsKeyFile = "/etc/ssl/key.pem";
    saved.FTlsClearAnonymous = mode == 2;
    saved.FTlsAllowFreshDataSessions = mode == 1;
    saved.FTlsStrictDataSessions = mode == 2;
    ASSERT_TRUE(saved.SaveToRegistry(SettingsRootPath));
    const TPreference loaded = Loaded();
    EXPECT_EQ(loaded.FTlsMode, mode);
    EXPECT_EQ(loaded.FTlsCertFile, saved.FTlsCertFile);
    EXPECT_EQ(loaded.FTlsKeyFile, saved.FTlsKeyFile);
    EXPECT_EQ(loaded.FTlsClearAnonymous, mode == 2);
    EXPECT_EQ(loaded.FTlsAllowFreshDataSessions, mode == 1);
    EXPECT_EQ(loaded.FTlsStrictDataSessions, mode == 2);
  }
}

TEST_F(TlsPreferenceTest, UnknownModesAndWrongTypesMeanOff) {
  // Values just below and above the valid 0 to 2 range, and one far above it.
  for (int mode : {-1, 3, 1000}) {
    Store([&](platform::TSettingsStore& AStore) { AStore.WriteInteger("TlsMode", mode); });
    EXPECT_EQ(Loaded().FTlsMode, 0) << mode;
  }
  // The text "2" would be a valid mode as an integer but must still read as 0, and an integer
  // under the path key reads as empty.
  Store([](platform::TSettingsStore& AStore) {
    AStore.WriteString("TlsMode", "2");
    AStore.WriteInteger("TlsCertFile", 5);
  });
  EXPECT_EQ(Loaded().FTlsMode, 0);
  EXPECT_EQ(Loaded().FTlsCertFile, "");
}

}  // namespace
}  // namespace kobix::settings
