// The advanced settings in the settings file: a first start gets the limits that keep a stranger
// from shutting the owner out, every value is kept across a save and a load, 0 (or a value outside
// its range) switches a limit off, and each new default can be switched back.

#include "settings/PreferenceUnit.h"

#include <gtest/gtest.h>

#include "UserSettingsFixture.h"

namespace kobix::settings {
namespace {

class AdvancedPreferenceTest : public UserSettingsFixture {};

TEST_F(AdvancedPreferenceTest, AFirstStartIsSafeByDefault) {
  const TPreference preference = Loaded();
  service::TNetworkOptions expected;
  expected.LoginTimeout = 60;
  expected.IdleTimeout = 600;
  expected.StallTimeout = 300;
  expected.BanAfter = 10;
  expected.BanMinutes = 10;
  expected.SharedReads = true;
  EXPECT_EQ(preference.NetworkOptions(), expected);
  EXPECT_EQ(preference.NetworkOptions().UserLimitReplyCode, 421);
  EXPECT_EQ(preference.NetworkOptions().ListenBacklog, 0) << "the host's maximum";
  EXPECT_TRUE(preference.FPasvLocalForLAN);
  EXPECT_FALSE(preference.FAnnounce) << "no announcement on the network unless the user asks for it";
  EXPECT_FALSE(preference.FRecursiveDelete);
  EXPECT_FALSE(preference.FOutsideLinkDetails);
}

// Every new default has its way back, kept by a save: the limits at 0, exclusive reads, the reply
// 300, a listen queue of 15, recursive deletes and the targets of links that lead outside.
TEST_F(AdvancedPreferenceTest, TheOldBehaviourCanBeStoredAndLoaded) {
  TPreference saved = Loaded();
  saved.FLoginTimeout = saved.FIdleTimeout = saved.FStallTimeout = saved.FBanAfter = 0;
  saved.FSharedReads = false;
  saved.FUserLimitReply = 300;
  saved.FListenBacklog = 15;
  saved.FRecursiveDelete = true;
  saved.FOutsideLinkDetails = true;
  ASSERT_TRUE(saved.SaveToRegistry(SettingsRootPath));
  const TPreference loaded = Loaded();
  service::TNetworkOptions expected;
  expected.UserLimitReplyCode = 300;
  expected.ListenBacklog = 15;
  EXPECT_EQ(loaded.NetworkOptions(), expected);
  EXPECT_TRUE(loaded.FRecursiveDelete);
  EXPECT_TRUE(loaded.FOutsideLinkDetails);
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
  saved.FStallTimeout = 45;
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
  EXPECT_EQ(options.StallTimeout, 45);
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
  // Of the reply codes only 300 brings the old one back; anything else is 421.
  for (const int stored : {300, 421, 0, 200, -1}) {
    TPreference preference;
    preference.FUserLimitReply = stored;
    EXPECT_EQ(preference.NetworkOptions().UserLimitReplyCode, stored == 300 ? 300 : 421) << stored;
  }
}

}  // namespace
}  // namespace kobix::settings
