/*
 * Checks the module's lifecycle. DataModuleCreate loads the preference and starts the address
 * monitor; DataModuleDestroy, or the destructor when it was not called, saves the preference and
 * stops the monitor. A fresh Loaded() afterwards shows what was written.
 */
#include "settings/GlobalModuleUnit.h"

#include <gtest/gtest.h>

#include "UserSettingsFixture.h"

namespace kobix::settings {
namespace {

class GlobalModuleTest : public UserSettingsFixture {};

TEST_F(GlobalModuleTest, CreateLoadsAndStartsTheMonitorAndDestroySaves) {
  TGlobalModule module;
  module.DataModuleCreate();
  ASSERT_TRUE(module.FPreference);
  EXPECT_TRUE(module.IPMon.Active());
  EXPECT_EQ(module.FPreference->FPort, 21);
  module.FPreference->FPort = 2121;
  module.DataModuleDestroy();
  EXPECT_FALSE(module.FPreference);
  EXPECT_FALSE(module.IPMon.Active());
  EXPECT_EQ(Loaded().FPort, 2121);
}

TEST_F(GlobalModuleTest, TheDestructorSavesWhenDestroyWasNotCalled) {
  {
    TGlobalModule module;
    module.DataModuleCreate();
    module.FPreference->FUsername = "kept";
  }
  EXPECT_EQ(Loaded().FUsername, "kept");
  TGlobalModule never;  // never created: nothing to save, nothing to stop
}

TEST_F(GlobalModuleTest, PasswordsRoundTripThroughTheModule) {
  // The password helpers work on a const module without calling DataModuleCreate.
  const TGlobalModule module;
  EXPECT_EQ(module.DecryptPassword(module.EncryptPassword("비밀 secret")), "비밀 secret");
  EXPECT_EQ(module.EncryptPassword(""), "");
}

}  // namespace
}  // namespace kobix::settings
