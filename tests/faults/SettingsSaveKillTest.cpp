// kobix-serverd killed at every moment of a settings save (--save writes them before it listens):
// the settings file is always either the old settings or the new ones, never damaged, and the next
// start loads it.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/FtpTestClient.h"
#include "common/TempTree.h"
#include "e2e/DaemonRun.h"
#include "platform/SettingsStore.h"
#include "settings/PreferenceUnit.h"

namespace kobix::test {
namespace {

using kobix::test::TTempTree;

class SettingsSaveKill : public ::testing::Test {
 protected:
  SettingsSaveKill() { Tree.MakeFolder("served"); }

  std::vector<std::string> Environment() const {
    return {"HOME=" + Tree.Root(), "XDG_CONFIG_HOME=" + Tree.Path("config")};
  }
  std::string SettingsFile() const { return Tree.Path("config/KOBIXServer/settings.json"); }

  std::vector<std::string> Saving(const std::string& AGreeting) const {
    return {"--save", "--port", "0", "--quiet", "--greeting", AGreeting, "--folder", "A=" + Tree.Path("served")};
  }

  // The stored greeting, or "" when the file holds none; fails the test when the file is damaged.
  std::string StoredGreeting() const {
    platform::TSettingsStore store(SettingsFile());
    EXPECT_EQ(store.DamagedFileName(), "") << "the settings file was damaged";
    std::string greeting;
    if (store.OpenKey(settings::SettingsRootPath, false)) store.ReadString("GreetingMessage", greeting);
    return greeting;
  }

  TTempTree Tree;
};

TEST_F(SettingsSaveKill, TheFileIsTheOldOrTheNewSettingsNeverDamaged) {
  {
    TDaemonRun first(Saving("G0"), Environment());
    ASSERT_NE(first.ReadListeningPort(), 0);
  }
  ASSERT_EQ(StoredGreeting(), "G0");
  int last = 0, kept = 0, replaced = 0;
  for (int i = 1; i <= 40; ++i) {
    {
      TDaemonRun run(Saving("G" + std::to_string(i)), Environment());
      std::this_thread::sleep_for(std::chrono::microseconds(250 * i));  // somewhere in the start and its save
      run.Signal(SIGKILL);
      ASSERT_TRUE(run.WaitExit(10000));
    }
    const std::string greeting = StoredGreeting();
    if (greeting == "G" + std::to_string(i)) {
      last = i;
      ++replaced;
    } else {
      EXPECT_EQ(greeting, "G" + std::to_string(last)) << "neither the old nor the new settings";
      ++kept;
    }
    for (const auto& entry : std::filesystem::directory_iterator(Tree.Path("config/KOBIXServer")))
      EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();
  }
  std::printf("killed 40 saves: %d left the old settings, %d the new ones\n", kept, replaced);
  // The next start loads what is stored and serves it.
  TDaemonRun next({"--port", "0", "--quiet"}, Environment());
  const uint16_t port = next.ReadListeningPort();
  ASSERT_NE(port, 0);
  TFtpTestClient client(port);
  EXPECT_EQ(client.ReadReply().Lines[0], "220 G" + std::to_string(last));
}

}  // namespace
}  // namespace kobix::test
