// The advanced settings in the settings file: off on a first start, kept across a save and a load,
// and values outside their range taken as off.

#include "settings/PreferenceUnit.h"

#include <gtest/gtest.h>

#include "settings/UserSettingsFixture.h"

namespace kobix::settings {
namespace {

class AdvancedPreferenceTest : public UserSettingsFixture {};

TEST_F(AdvancedPreferenceTest, AFirstStartHasEverySwitchOff) {
  const TPreference preference = Loaded();
  EXPECT_EQ(preference.NetworkOptions(), service::TNetworkOptions{});
  EXPECT_TRUE(preference.FPasvLocalForLAN);
  EXPECT_EQ(preference.FBanMinutes, 10) << "the length a ban gets once it is switched on";
  EXPECT_FALSE(preference.FAnnounce) << "no announcement on the network unless the user asks for it";
}

TEST_F(AdvancedPreferenceTest, EveryValueRoundTrips) {
  TPreference saved = Loaded();
  saved.FPasvPortMin = 40000;
  saved.FPasvPortMax = 40100;
  saved.FPasvAddress = "ftp.example.org";
  saved.FPasvLocalForLAN = false;
  saved.FIPv6 = true;
  saved.FIdleTimeout = 300;
  saved.FLoginTimeout = 30;
  saved.FMaxPerAddress = 2;
  saved.FBanAfter = 10;
  saved.FBanMinutes = 15;
  saved.FSharedReads = true;
  saved.FAnnounce = true;
  ASSERT_TRUE(saved.SaveToRegistry(SettingsRootPath));
  const TPreference loaded = Loaded();
  const service::TNetworkOptions options = loaded.NetworkOptions();
  EXPECT_EQ(options, saved.NetworkOptions());
  EXPECT_EQ(options.PassivePortMin, 40000);
  EXPECT_EQ(options.PassivePortMax, 40100);
  EXPECT_EQ(options.PassiveAddress, "ftp.example.org");
  EXPECT_FALSE(options.PassiveLocalForLAN);
  EXPECT_TRUE(options.IPv6 && options.SharedReads);
  EXPECT_EQ(options.IdleTimeout, 300);
  EXPECT_EQ(options.LoginTimeout, 30);
  EXPECT_EQ(options.MaxPerAddress, 2);
  EXPECT_EQ(options.BanAfter, 10);
  EXPECT_EQ(options.BanMinutes, 15);
  EXPECT_TRUE(loaded.FAnnounce);
}

TEST_F(AdvancedPreferenceTest, ValuesOutOfRangeCountAsOff) {
  struct Row {
    const char* Name;
    int Min, Max, Idle, BanAfter, BanMinutes;
    uint16_t ExpectedMin, ExpectedMax;
    int ExpectedIdle, ExpectedBanAfter, ExpectedBanMinutes;
  };
  const Row rows[] = {
      {"a range in order", 1000, 2000, 5, 3, 1, 1000, 2000, 5, 3, 1},
      {"one port", 2121, 2121, 0, 0, 10, 2121, 2121, 0, 0, 0},
      {"ends the wrong way round", 2000, 1000, 0, 0, 0, 0, 0, 0, 0, 0},
      {"an end beyond 65535", 1000, 70000, 0, 0, 0, 0, 0, 0, 0, 0},
      {"one end missing", 0, 2000, -5, -1, 10, 0, 0, 0, 0, 0},
      {"ban without minutes", 0, 0, 0, 4, 0, 0, 0, 0, 4, 0},
  };
  for (const Row& row : rows) {
    TPreference preference;
    preference.FPasvPortMin = row.Min;
    preference.FPasvPortMax = row.Max;
    preference.FIdleTimeout = row.Idle;
    preference.FBanAfter = row.BanAfter;
    preference.FBanMinutes = row.BanMinutes;
    const service::TNetworkOptions options = preference.NetworkOptions();
    EXPECT_EQ(options.PassivePortMin, row.ExpectedMin) << row.Name;
    EXPECT_EQ(options.PassivePortMax, row.ExpectedMax) << row.Name;
    EXPECT_EQ(options.IdleTimeout, row.ExpectedIdle) << row.Name;
    EXPECT_EQ(options.BanAfter, row.ExpectedBanAfter) << row.Name;
    EXPECT_EQ(options.BanMinutes, row.ExpectedBanMinutes) << row.Name;
  }
}

}  // namespace
}  // namespace kobix::settings
