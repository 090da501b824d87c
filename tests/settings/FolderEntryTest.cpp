/*
 * Runs CheckFolderEntry over a table of alias and path pairs and expects exactly one fault for
 * each pair. The rows fix the order of the checks: first an alias that is empty or only blanks,
 * then a forbidden character in the alias, then a blank path, a bar in the path, and a path longer
 * than 260 characters. Path length is counted in characters, not bytes.
 */
#include "settings/FolderEntry.h"

#include <gtest/gtest.h>

#include <string>

// The form of a folder entry, as both the add-folder dialog and kobix-serverd's --folder check it.

namespace kobix::settings {
namespace {

// One table row: the two inputs and the single fault CheckFolderEntry must return for them.
struct TFolderEntryRow {
  std::string Alias, Path;
  TFolderEntryFault Fault;
};

// Builds the long paths; with a multi-byte character, each repeat adds several bytes but only one
// character.
std::string Repeat(const std::string& AText, int ATimes) {
  std::string text;
  for (int i = 0; i < ATimes; ++i) text += AText;
  return text;
}

class FolderEntryTest : public ::testing::TestWithParam<TFolderEntryRow> {};

TEST_P(FolderEntryTest, ChecksInOrder) {
  // Parameter rows have no names of their own, so the streamed alias and path identify the failing
  // row.
  EXPECT_EQ(CheckFolderEntry(GetParam().Alias, GetParam().Path), GetParam().Fault)
      << GetParam().Alias << " | " << GetParam().Path;
}

// A path of one blank counts as missing. The Hangul rows show that 1 + 259 characters passes and 1
// + 260 fails, and the ASCII row fails at the same 261 characters.
INSTANTIATE_TEST_SUITE_P(
    Rows, FolderEntryTest,
    ::testing::Values(TFolderEntryRow{"Music", "/home/me/Music", TFolderEntryFault::None},
                      TFolderEntryRow{"  Music  ", "/srv", TFolderEntryFault::None},  // kept with its blanks
                      TFolderEntryRow{"음악", "/srv/음악", TFolderEntryFault::None},
                      TFolderEntryRow{"", "/srv", TFolderEntryFault::NoAlias},
                      TFolderEntryRow{" \t\r\n", "/srv", TFolderEntryFault::NoAlias},
                      TFolderEntryRow{"a\\b", "/srv", TFolderEntryFault::BadAliasCharacter},
                      TFolderEntryRow{"a/b", "/srv", TFolderEntryFault::BadAliasCharacter},
                      TFolderEntryRow{"a:b", "/srv", TFolderEntryFault::BadAliasCharacter},
                      TFolderEntryRow{"a*", "/srv", TFolderEntryFault::BadAliasCharacter},
                      TFolderEntryRow{"a?", "/srv", TFolderEntryFault::BadAliasCharacter},
                      TFolderEntryRow{"a\"b", "/srv", TFolderEntryFault::BadAliasCharacter},
                      TFolderEntryRow{"<a>", "/srv", TFolderEntryFault::BadAliasCharacter},
                      TFolderEntryRow{"a|b", "/srv", TFolderEntryFault::BadAliasCharacter},
                      TFolderEntryRow{"a|b", "", TFolderEntryFault::BadAliasCharacter},  // the alias is checked first
                      TFolderEntryRow{"A", " ", TFolderEntryFault::NoPath},
                      TFolderEntryRow{"A", "/srv/a|b", TFolderEntryFault::BarInPath},
                      // 260 characters pass however many bytes they take; the 261st does not.
                      TFolderEntryRow{"A", "/" + Repeat("가", 259), TFolderEntryFault::None},
                      TFolderEntryRow{"A", "/" + Repeat("가", 260), TFolderEntryFault::LongPath},
                      TFolderEntryRow{"A", "/" + Repeat("x", 260), TFolderEntryFault::LongPath}));

}  // namespace
}  // namespace kobix::settings
