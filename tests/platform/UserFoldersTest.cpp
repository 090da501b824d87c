/*
 * These tests check how the home, config and Documents folders are found.
 * DocumentsFolderFromUserDirs reads the Documents line from a user-dirs text and resolves it
 * against a given home. DocumentsFolder tries the XDG_DOCUMENTS_DIR variable first, then
 * user-dirs.dirs under the config folder, then Documents under home. With HOME and XDG_CONFIG_HOME
 * empty, HomeFolder and ConfigFolder fall back to the account's passwd entry.
 */
#include "platform/UserFolders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "common/ScopedVariable.h"
#include "common/TempTree.h"

namespace kobix::platform {
namespace {

// Each row feeds a whole file text in with "/home/me" as the home folder.
TEST(UserFoldersTest, TheDocumentsLineOfUserDirsNamesTheFolder) {
  struct Row {
    const char* Name;
    std::string Text;
    std::string Expected;
  };
  // "$HOME" is replaced only when the name ends there or a "/" follows, so "$HOMEX/docs" gives "".
  // A relative, unquoted, half-quoted or commented line gives "" too. The "\\\"" and "\\$" escapes
  // become a plain quote and dollar sign. When the line appears twice, "$HOME/b" wins over
  // "$HOME/a".
  const Row rows[] = {
      {"under home",
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/바탕화면\"\nXDG_DOCUMENTS_DIR=\"$HOME/문서\"\n",
       "/home/me/문서"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/data/docs\"", "/data/docs"},
      {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/me"},
      {"escaped characters", "  XDG_DOCUMENTS_DIR=\"$HOME/my \\\"docs\\\" \\$x\"", "/home/me/my \"docs\" $x"},
      {"the last line counts", "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"", "/home/me/b"},
      {"relative: ignored", "XDG_DOCUMENTS_DIR=\"docs\"", ""},
      {"another variable in it: ignored", "XDG_DOCUMENTS_DIR=\"$HOMEX/docs\"", ""},
      {"no quotes: ignored", "XDG_DOCUMENTS_DIR=$HOME/docs", ""},
      {"unclosed quote: ignored", "XDG_DOCUMENTS_DIR=\"$HOME/docs", ""},
      {"commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/docs\"", ""},
      {"other folders only", "XDG_MUSIC_DIR=\"$HOME/Music\"", ""},
      {"empty file", "", ""},
  };
  // The row name is streamed into the failure so a broken case names itself.
  for (const Row& row : rows) EXPECT_EQ(DocumentsFolderFromUserDirs(row.Text, "/home/me"), row.Expected) << row.Name;
}

TEST(UserFoldersTest, DocumentsComeFromTheVariableThenUserDirsThenHome) {
  kobix::test::TTempTree tree;
  // HOME and XDG_CONFIG_HOME point into the temporary tree, so the test never reads the real
  // user's folders.
  test::TScopedVariable home("HOME", tree.Path("home"));
  test::TScopedVariable config("XDG_CONFIG_HOME", tree.Path("config"));
  {
    // An empty variable counts as not set. With no user-dirs file yet, the result falls back to
    // home/Documents.
    test::TScopedVariable documents("XDG_DOCUMENTS_DIR", "");
    EXPECT_EQ(DocumentsFolder(), tree.Path("home/Documents")) << "nothing names it";
    // The file is written between two calls and the second call sees it, so DocumentsFolder reads
    // the file on each call.
    tree.WriteFile("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/문서\"\n");
    EXPECT_EQ(DocumentsFolder(), tree.Path("home/문서"));
  }
  {
    // A relative variable is skipped and the user-dirs file still present decides.
    test::TScopedVariable documents("XDG_DOCUMENTS_DIR", "relative/docs");
    EXPECT_EQ(DocumentsFolder(), tree.Path("home/문서")) << "a relative variable is ignored";
  }
  // An absolute variable wins over the user-dirs file.
  test::TScopedVariable documents("XDG_DOCUMENTS_DIR", "/srv/docs");
  EXPECT_EQ(DocumentsFolder(), "/srv/docs");
}

TEST(UserFoldersTest, WithoutHomeTheAccountsHomeFolderIsUsed) {
  const passwd* account = getpwuid(getuid());
  // Without a usable passwd home there is nothing to compare against, so the test is skipped
  // rather than failed.
  if (!account || !account->pw_dir || !*account->pw_dir) GTEST_SKIP() << "this user has no account entry";
  const std::string expected = account->pw_dir;
  // Emptying both variables forces both lookups onto the account entry, for example pw_dir
  // "/home/x" gives config "/home/x/.config".
  test::TScopedVariable home("HOME", "");
  test::TScopedVariable config("XDG_CONFIG_HOME", "");
  EXPECT_EQ(HomeFolder(), expected);
  EXPECT_EQ(ConfigFolder(), expected + "/.config");
}

}  // namespace
}  // namespace kobix::platform
