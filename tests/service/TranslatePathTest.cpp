/*
 * Checks TranslatePath, which rewrites a virtual path in place and returns whether it was
 * accepted. A path naming the root becomes VirtualRootMarker, a path under an alias becomes a
 * local path below that alias's folder, and a refused path is left as given. A parameterized table
 * gives each virtual input with its expected local suffix. Separate tests cover how alias names
 * are matched, aliases with an empty or root folder, and an empty alias list.
 */
#include "service/VirtualFolders.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/TempTree.h"

namespace kobix::service {
namespace {

using kobix::test::TTempTree;

// Root set means the expected result is VirtualRootMarker; Below empty with Root unset means the
// path must be refused.
struct TranslateCase {
  const char* Name;
  std::string Virtual;
  // Local path below the alias folder ("" = the folder itself); nullopt = refused.
  std::optional<std::string> Below;
  bool Root = false;
};

std::ostream& operator<<(std::ostream& AOut, const TranslateCase& ACase) { return AOut << ACase.Name; }

// Shorthand for a row that must be refused: Below is nullopt and Root keeps its default false.
const TranslateCase Refused(const char* AName, std::string AVirtual) {
  return {AName, std::move(AVirtual), std::nullopt};
}

class TranslatePathTest : public ::testing::TestWithParam<TranslateCase> {
 protected:
  // FTree must stay declared before FAliases, since members are built in declaration order and the
  // FAliases initializer calls FTree.Path.
  TTempTree FTree;
  // Given with a trailing separator, which must not matter.
  TFTPDirectoryAliasList FAliases{{"Music", FTree.Path("Mp3/")}};
};

// The expected local path is the alias folder without its trailing separator plus Below; for
// example "/Music/a/../b" must become FTree.Path("Mp3") + "/b".
TEST_P(TranslatePathTest, MapsVirtualPathsInsideTheAliasFolder) {
  const TranslateCase& row = GetParam();
  std::string path = row.Virtual;
  const bool translated = TranslatePath(FAliases, path);
  if (row.Root) {
    ASSERT_TRUE(translated);
    EXPECT_EQ(path, VirtualRootMarker);
  } else if (!row.Below) {
    EXPECT_FALSE(translated) << path;
    EXPECT_EQ(path, row.Virtual);
  } else {
    ASSERT_TRUE(translated);
    EXPECT_EQ(path, FTree.Path("Mp3") + *row.Below);
  }
}

// A row with Root or nullopt in Below (such as "/..") stays at the root or is refused; every other
// row names the local suffix. So "/Music/.." gives the alias folder itself, and "/Music/..." keeps
// three dots as a name.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, TranslatePathTest,
    ::testing::Values(
        TranslateCase{"root", "/", std::nullopt, true}, TranslateCase{"empty", "", std::nullopt, true},
        TranslateCase{"separators_only", "//\\/", std::nullopt, true}, TranslateCase{"alias_other_case", "/music", ""},
        TranslateCase{"file_below", "/Music/a/b.mp3", "/a/b.mp3"},
        TranslateCase{"no_leading_separator_backslash", "Music\\a", "/a"},
        TranslateCase{"doubled_and_dot", "/Music//a/./b", "/a/b"},
        TranslateCase{"dot_dot_drops_one", "/Music/a/../b", "/b"},
        TranslateCase{"dot_dot_after_alias", "/Music/..", ""}, TranslateCase{"leading_spaces", "/ Music/ a", "/a"},
        Refused("unknown_alias", "/Video/a"), TranslateCase{"dot_at_root", "/.", std::nullopt, true},
        TranslateCase{"dot_dot_at_root", "/..", std::nullopt, true},
        TranslateCase{"relative_dot_at_root", "./", std::nullopt, true},
        TranslateCase{"dots_at_root", "/./../.", std::nullopt, true},
        TranslateCase{"dot_then_alias", "./Music/a", "/a"}, TranslateCase{"dot_dot_then_alias", "/../Music/a", "/a"},
        TranslateCase{"dots_then_alias", "/.././music/./a", "/a"}, Refused("dot_then_unknown_alias", "/./Video"),
        Refused("quoted_dot_is_an_alias_name", "/'.'"),
        TranslateCase{"skip_flag_undoes_one_component", "/Music/a/b/../../c", "/a/b/c"},
        TranslateCase{"three_dots_is_a_name", "/Music/...", "/..."},
        TranslateCase{"dots_and_space_is_a_name", "/Music/.. ", "/.. "},
        TranslateCase{"trailing_spaces_kept", "/Music/a b ", "/a b "},
        TranslateCase{"spaces_only_component_vanishes", "/Music/   /a", "/a"},
        TranslateCase{"alias_then_separators", "/Music///", ""},
        TranslateCase{"line_breaks_split", "/Music/a\r\nb", "/a/b"},
        TranslateCase{"apostrophe_in_name", "/Music/It's/x", "/It's/x"},
        TranslateCase{"quoted_separator_is_local", "/Music/'a\\b'/c", "/'a/b'/c"},
        TranslateCase{"double_quotes", "/Music/\"a/b\"", "/\"a/b\""},
        TranslateCase{"quoted_dot_dot_name", "/Music/'..", "/'.."},
        TranslateCase{"quoted_climb_within_folder", "/Music/x/'/../y", "/x/y"},
        TranslateCase{"quoted_climb_to_folder", "/Music/'/..", ""}));

// Each row tries to climb above the alias folder through quotes, backslashes, names or a NUL byte,
// and each must be refused with the path unchanged. The NUL row passes length 17 because a C
// string would end at the \0.
INSTANTIATE_TEST_SUITE_P(Traversal, TranslatePathTest,
                         ::testing::Values(Refused("quoted_climb", "/Music/'/../../etc"),
                                           Refused("quoted_climb_backslash", "/Music/'\\..\\..\\x"),
                                           Refused("double_quoted_climb", "/Music/\"/../../x\""),
                                           Refused("climb_after_names", "/Music/'a/../../b'"),
                                           Refused("climb_past_kept_component", "/Music/a/'/../../../x"),
                                           Refused("unclosed_quote_climb", "/Music/\"/..//../x"),
                                           Refused("nul_byte", std::string("/Music/a\0/../../x", 17))));

// An empty expected string stands for a refusal. "MÜSIK" misses "Müsik" because the non-ASCII
// letters differ, while "MüSIK" matches since only its ASCII letters change case. "DUP" and "dup"
// both reach the first of the two aliases.
TEST(TranslatePathRules, AliasCaseFoldingIsAsciiOnlyAndTheFirstAliasWins) {
  const TFTPDirectoryAliasList aliases{{"Müsik", "/srv/m"}, {"Dup", "/srv/first"}, {"dup", "/srv/second"}};
  for (const auto& [input, expected] : std::vector<std::pair<std::string, std::string>>{
           {"/MÜSIK/a", ""}, {"/MüSIK/a", "/srv/m/a"}, {"/DUP/x", "/srv/first/x"}, {"/dup", "/srv/first"}}) {
    std::string path = input;
    EXPECT_EQ(TranslatePath(aliases, path), !expected.empty()) << input;
    if (!expected.empty()) {
      EXPECT_EQ(path, expected) << input;
    }
  }
}

// An alias whose folder is empty refuses even a path below it. The "/" alias maps "/All/etc/x" to
// "/etc/x" without a doubled separator.
TEST(TranslatePathRules, AliasesWithoutAFolderServeNothingAndRootFoldersWork) {
  const TFTPDirectoryAliasList aliases{{"Empty", ""}, {"All", "/"}};
  std::string path = "/Empty/etc";
  EXPECT_FALSE(TranslatePath(aliases, path));
  path = "/All";
  ASSERT_TRUE(TranslatePath(aliases, path));
  EXPECT_EQ(path, "/");
  path = "/All/etc/x";
  ASSERT_TRUE(TranslatePath(aliases, path));
  EXPECT_EQ(path, "/etc/x");
}

// With no aliases at all, the root still translates to VirtualRootMarker while any alias path is
// refused.
TEST(TranslatePathRules, NoAliasesRefuseEverythingButTheRoot) {
  std::string path = "/Music";
  EXPECT_FALSE(TranslatePath({}, path));
  path = "/";
  EXPECT_TRUE(TranslatePath({}, path));
  EXPECT_EQ(path, VirtualRootMarker);
}

}  // namespace
}  // namespace kobix::service
