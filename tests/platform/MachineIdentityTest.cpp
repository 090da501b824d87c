/*
 * Checks that ReadMachineIdFrom tries its files in order and returns the text of the first one
 * with any content, without the trailing line break. A missing file, or one holding only a line
 * break, is passed over. When no file is present the result is misMissing. A path that exists but
 * cannot be read as a file ends the search with misUnreadable and no text.
 */
#include "platform/MachineIdentity.h"

#include <gtest/gtest.h>

#include "common/TempTree.h"

namespace kobix::platform {
namespace {

TEST(MachineIdentityTest, FirstFileWithTextWinsWithoutItsLineBreak) {
  kobix::test::TTempTree tree;
  tree.WriteFile("id-newline", "0123456789abcdef0123456789abcdef\n");
  tree.WriteFile("id-plain", "fedcba");
  tree.WriteFile("id-empty", "\n");
  tree.MakeFolder("id-folder");
  const auto path = [&tree](const char* AName) { return tree.Path(AName); };
  struct Row {
    const char* Name;
    std::vector<std::string> Files;
    TMachineIdState State;
    std::string Text;
  };
  // Each row lists files in the order they are tried. The folder row shows that an unreadable
  // entry is not skipped like a missing one, even with a readable file after it.
  const Row rows[] = {
      {"first present",
       {path("id-newline"), path("id-plain")},
       TMachineIdState::misFound,
       "0123456789abcdef0123456789abcdef"},
      {"first missing", {path("none"), path("id-plain")}, TMachineIdState::misFound, "fedcba"},
      {"first empty", {path("id-empty"), path("id-plain")}, TMachineIdState::misFound, "fedcba"},
      {"none present", {path("none"), path("nothing/either")}, TMachineIdState::misMissing, ""},
      {"present but unreadable", {path("id-folder"), path("id-plain")}, TMachineIdState::misUnreadable, ""},
  };
  for (const Row& row : rows) {
    const TMachineId id = ReadMachineIdFrom(row.Files);
    EXPECT_EQ(id.State, row.State) << row.Name;
    EXPECT_EQ(id.Text, row.Text) << row.Name;
  }
}

}  // namespace
}  // namespace kobix::platform
