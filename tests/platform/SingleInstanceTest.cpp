/*
 * Checks TSingleInstanceLock, a named lock placed in the runtime folder taken from
 * XDG_RUNTIME_DIR. The first holder of a name owns it, a second holder of the same name finds it
 * taken, and other names are independent. A name is free again once its holder is destroyed. An
 * unusable folder gives silUnavailable, and RuntimeFileName falls back to /tmp when the variable
 * is unset or empty.
 */
#include "common/TempTree.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <optional>

namespace kobix::platform {
namespace {

// Sets $XDG_RUNTIME_DIR for one test (unset with none) and puts the old value back.
class TRuntimeFolderVariable {
 public:
  explicit TRuntimeFolderVariable(const char* AValue) {
    // The old value is copied into FOld before setenv, since the pointer from getenv need not stay
    // valid once the variable changes.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) FOld = old;
    if (AValue)
      setenv("XDG_RUNTIME_DIR", AValue, 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  ~TRuntimeFolderVariable() {
    if (FOld)
      setenv("XDG_RUNTIME_DIR", FOld->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  // Empty when the variable was unset, so the destructor unsets it rather than setting an empty
  // value.
  std::optional<std::string> FOld;
};

TEST(SingleInstanceTest, OneHolderAtATimeAndFreeAgainWhenItEnds) {
  test::TTempTree tree;
  // Pointing the runtime folder at a fresh temporary tree keeps these lock files apart from any
  // other run.
  TRuntimeFolderVariable folder(tree.Root().c_str());
  {
    TSingleInstanceLock first("KOBIX_TEST_LOCK");
    ASSERT_EQ(first.State(), TSingleInstanceLock::TState::silOwned);
    TSingleInstanceLock second("KOBIX_TEST_LOCK");
    EXPECT_EQ(second.State(), TSingleInstanceLock::TState::silTaken);
    TSingleInstanceLock other("KOBIX_OTHER_LOCK");
    EXPECT_EQ(other.State(), TSingleInstanceLock::TState::silOwned);
  }
  // All three locks ended with the scope, so the name can be owned again.
  TSingleInstanceLock again("KOBIX_TEST_LOCK");
  EXPECT_EQ(again.State(), TSingleInstanceLock::TState::silOwned);
}

TEST(SingleInstanceTest, UnusableFolderMeansNoLock) {
  TRuntimeFolderVariable folder("/nonexistent-kobix-folder");
  TSingleInstanceLock lock("KOBIX_TEST_LOCK");
  EXPECT_EQ(lock.State(), TSingleInstanceLock::TState::silUnavailable);
}

TEST(SingleInstanceTest, SharedTemporaryFolderNamesCarryTheUserId) {
  {
    TRuntimeFolderVariable folder("/run/user/77");
    EXPECT_EQ(RuntimeFileName("KOBIX_SERVER_MUTEX", ".lock"), "/run/user/77/KOBIX_SERVER_MUTEX.lock");
  }
  // The cast gives the list one element type. Both unset and empty fall back to /tmp, and the user
  // id in the name keeps different users apart there.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    TRuntimeFolderVariable folder(value);
    EXPECT_EQ(RuntimeFileName("KOBIX_SERVER_MUTEX", ".lock"),
              "/tmp/KOBIX_SERVER_MUTEX-" + std::to_string(getuid()) + ".lock");
  }
}

}  // namespace
}  // namespace kobix::platform
