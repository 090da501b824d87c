/*
 * Tests how TIdFTPListOutput renders one collected folder as LIST, NLST and MLSD lines, and how
 * TDirEntry sorts and case-folds names. ListOutputTest fills entries through Add with one fixed
 * date and renders with FixedClock, so the date column is the same on every run. LIST is the long
 * form, NLST gives bare names unless "l" is set, and MLSD keeps every entry in the order it was
 * added. SortOrderTest switches the whole locale for each parameter and checks SortAscendFName
 * against a stable exchange sort; DirEntryTest covers byte order under "C", stability, duplicate
 * handling and case folding.
 */
#include "ftp/listing/ListOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>

#include "ListingTestDates.h"
#include "ftp/listing/DirEntry.h"

namespace kobix::ftp {
namespace {

using test::Date;
using test::FixedClock;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A listing as the folder handler would fill it for a folder below a drive root.
class ListOutputTest : public ::testing::Test {
 protected:
  // Each test starts with the total line on; the empty-folder test turns it off to show that the
  // flag alone produces "total 0".
  void SetUp() override { FOutput.ExportTotalLine = true; }

  // Returns a reference so a caller can set fields Add does not, such as FNumberBlocks; with
  // FixedClock the date prints as "Jan 05 13:45".
  TIdFTPListOutputItem& Add(const char* AName, TIdDirItemType AType, int64_t ASize = 0) {
    TIdFTPListOutputItem& item = FOutput.Add();
    item.FileName(AName);
    item.ItemType(AType);
    item.Size(ASize);
    item.ModifiedDate(Date(2026, 1, 5, 13, 45));
    return item;
  }

  // NLST output under whatever Switches the test has set.
  std::vector<std::string> Names() { return FOutput.NLISTOutputDir(FixedClock()); }

  TIdFTPListOutput FOutput;
};

// Without "l", NLST has no total line, so an empty folder yields nothing; with "l" it takes the
// long form, total line included.
TEST_F(ListOutputTest, EmptyFolderGivesOnlyTheTotalLine) {
  EXPECT_THAT(FOutput.LISTOutputDir(FixedClock()), ElementsAre("total 0"));
  EXPECT_THAT(Names(), IsEmpty());
  FOutput.Switches = "l";
  EXPECT_THAT(Names(), ElementsAre("total 0"));
  FOutput.ExportTotalLine = false;
  EXPECT_THAT(FOutput.LISTOutputDir(FixedClock()), IsEmpty());
}

// The total is 3 + 4 from the two files; "Music" adds 0 and ".." is not listed. A directory shows
// size 512 although it was added with 0, and "Music" sorts before "a.txt" because the default C
// locale orders upper case first.
TEST_F(ListOutputTest, LongFormListsSortedWithTotalOfListedBlocks) {
  Add("b.txt", ditFile, 10).FNumberBlocks = 3;
  Add("Music", ditDirectory);
  Add("..", ditDirectory).FNumberBlocks = 100;  // hidden without "a", so not counted
  Add("a.txt", ditFile, 20).FNumberBlocks = 4;
  EXPECT_THAT(FOutput.LISTOutputDir(FixedClock()),
              ElementsAre("total 7", "drw-rw-r--   1 root     root          512 Jan 05 13:45 Music",
                          "-rw-rw-r--   1 root     root           20 Jan 05 13:45 a.txt",
                          "-rw-rw-r--   1 root     root           10 Jan 05 13:45 b.txt"));
}

// LIST already uses the long form, so adding "l" must give identical lines.
TEST_F(ListOutputTest, LongSwitchChangesNothingForLIST) {
  Add("b", ditFile);
  Add("a", ditDirectory);
  const auto plain = FOutput.LISTOutputDir(FixedClock());
  FOutput.Switches = "l";
  EXPECT_EQ(FOutput.LISTOutputDir(FixedClock()), plain);
}

// NLST keeps only the last path component, so "/Music/alpha" lists as "alpha".
TEST_F(ListOutputTest, NamesFormGivesBareSortedNamesAndLongWithL) {
  Add("/Music/zeta.mp3", ditFile);
  Add("/Music/alpha", ditDirectory);
  EXPECT_THAT(Names(), ElementsAre("alpha", "zeta.mp3"));
  FOutput.Switches = "l";
  EXPECT_THAT(Names(), ElementsAre("total 0", "drw-rw-r--   1 root     root          512 Jan 05 13:45 alpha",
                                   "-rw-rw-r--   1 root     root            0 Jan 05 13:45 zeta.mp3"));
}

TEST_F(ListOutputTest, DotEntriesOnlyWithA_AndThenFirst) {
  Add("zz", ditFile);
  Add(".profile", ditFile);
  Add("..", ditDirectory);
  Add(".cache", ditDirectory);
  Add(".", ditDirectory);
  Add("Album", ditDirectory);
  // Without "a" only "." and ".." are dropped; other dot names stay and sort ahead of the rest.
  EXPECT_THAT(Names(), ElementsAre(".cache", ".profile", "Album", "zz"));
  for (const char* switches : {"a", "la", "laT"}) {
    FOutput.Switches = switches;
    const auto lines = FOutput.NLISTOutputDir(FixedClock());
    std::vector<std::string> names;
    // The last space-separated word is the name in both forms, since none of these names contains
    // a space.
    for (const auto& line : lines) names.push_back(line.substr(line.rfind(' ') + 1));
    // The long form's first line is the total line, which has no name.
    if (FOutput.Switches.find('l') != std::string::npos) names.erase(names.begin());  // "total 0"
    EXPECT_THAT(names, ElementsAre(".", "..", ".cache", ".profile", "Album", "zz")) << switches;
  }
}

// "Music", "MUSIC" and "music" fold to one key, so only "Music" is listed. The total stays 0
// because no entry has blocks.
TEST_F(ListOutputTest, CaseDuplicatesAppearOnceInLISTAndNLSTButTwiceInMLSD) {
  Add("readme", ditFile, 1);
  Add("Music", ditDirectory);
  Add("MUSIC", ditDirectory);
  Add("README", ditDirectory);  // directories are added first, so this one wins over the file
  Add("music", ditFile);
  EXPECT_THAT(Names(), ElementsAre("Music", "README"));
  EXPECT_THAT(FOutput.LISTOutputDir(FixedClock()),
              ElementsAre("total 0", "drw-rw-r--   1 root     root          512 Jan 05 13:45 Music",
                          "drw-rw-r--   1 root     root          512 Jan 05 13:45 README"));
  // MLSD skips the duplicate check and keeps all five entries.
  EXPECT_EQ(FOutput.MLISTOutputDir({ItemType}, FixedClock()).size(), 5u);
}

// FIFOs, sockets and devices are dropped; both kinds of link are kept and listed by name.
TEST_F(ListOutputTest, OnlyFilesDirectoriesAndLinksAreListed) {
  Add("pipe", ditFIFO);
  Add("sock", ditSocket);
  Add("disk", ditBlockDev);
  Add("tty", ditCharDev);
  Add("link", ditSymbolicLink);
  Add("dirlink", ditSymbolicLinkDir);
  EXPECT_THAT(Names(), ElementsAre("dirlink", "link"));
}

// MLSD reports "." as cdir and ".." as pdir, and gives directories size 0 where the long form
// shows 512.
TEST_F(ListOutputTest, MLSDKeepsCollectionOrderAndDotEntries) {
  Add("b.txt", ditFile, 5);
  Add(".", ditDirectory);
  Add("..", ditDirectory);
  Add("A", ditDirectory);
  EXPECT_THAT(
      FOutput.MLISTOutputDir({ItemType, Size}, FixedClock()),
      ElementsAre("type=file;size=5; b.txt", "type=cdir;size=0; .", "type=pdir;size=0; ..", "type=dir;size=0; A"));
}

// The first reference must stay valid after 1000 more Adds, so the storage may not move its
// elements when it grows.
TEST_F(ListOutputTest, AddedEntriesKeepTheirAddressWhileMoreAreAdded) {
  TIdFTPListOutputItem& first = FOutput.Add();
  for (int i = 0; i < 1000; ++i) FOutput.Add();
  first.FileName("first");
  EXPECT_EQ(FOutput[0].FFileName, "first");
  EXPECT_EQ(FOutput.Count(), 1001u);
}

// The reference order: the exchange sort of neighbours that the listing order is defined by,
// comparing with the locale's strcoll. SortAscendFName must give exactly this order.
bool ReferenceLess(const std::string& A, const std::string& B) {
  // Rank "." as 0, ".." as 1, other dot names as 2 and the rest as 3, so ".b" precedes "B"
  // whatever the bytes are; only within a rank does strcoll decide.
  const auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : s[0] == '.' ? 2 : 3; };
  if (rank(A) != rank(B)) return rank(A) < rank(B);
  return std::strcoll(A.c_str(), B.c_str()) < 0;
}

std::vector<std::string> ReferenceSort(std::vector<std::string> ANames) {
  // One pass per element is enough for a full sort, and swapping only on strictly less keeps equal
  // keys in their added order.
  for (size_t pass = 0; pass < ANames.size(); ++pass)
    for (size_t i = 0; i + 1 < ANames.size(); ++i)
      if (ReferenceLess(ANames[i + 1], ANames[i])) std::swap(ANames[i], ANames[i + 1]);
  return ANames;
}

class SortOrderTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The previous locale name is copied into a string, since the pointer setlocale returns may be
  // overwritten by the next call. TearDown puts it back.
  void SetUp() override {
    FSaved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, GetParam()) == nullptr) GTEST_SKIP() << GetParam() << " is not installed";
  }
  void TearDown() override { std::setlocale(LC_ALL, FSaved.c_str()); }
  std::string FSaved;
};

TEST_P(SortOrderTest, MatchesTheStableExchangeSort) {
  // Random names over an alphabet with dots, both cases, digits, "_" and a Korean syllable, so
  // dot names, case pairs and multi-byte characters all meet.
  const std::vector<std::string> pieces = {".", "a", "A", "b", "B", "1", "_", "\xEC\x9D\x8C", "z", "-"};
  // A fixed seed gives the same 400 names on every run.
  std::mt19937 random(12345);
  TDirEntry directory;
  TIdFTPListOutputItem item;
  std::vector<std::string> added;
  for (int i = 0; i < 400; ++i) {
    std::string name;
    // Each name has one to four pieces, drawn at random with repeats.
    const int length = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < length; ++k) name += pieces[random() % pieces.size()];
    // AddFileName refuses a name that case-folds equal to an earlier one, so the reference gets
    // only the accepted names, in the order they were accepted.
    if (directory.AddFileName(name, item)) added.push_back(name);
  }
  // ".." goes in before ".", so the sort has to swap them. Either may already exist from the
  // random names, in which case it is refused and not added twice.
  for (const char* dots : {"..", "."})
    if (directory.AddFileName(dots, item)) added.push_back(dots);
  directory.SortAscendFName();
  std::vector<std::string> sorted;
  for (const auto& entry : directory.FileList()) sorted.push_back(entry.FName);
  EXPECT_EQ(sorted, ReferenceSort(added));
  EXPECT_EQ(sorted.front(), ".");
  EXPECT_EQ(sorted[1], "..");
}

// Parameter names may hold only letters, digits and "_", so "C.UTF-8" is shown as "CUtf8".
INSTANTIATE_TEST_SUITE_P(Locales, SortOrderTest, ::testing::Values("C", "C.UTF-8"),
                         [](const auto& AInfo) { return std::string(AInfo.index == 0 ? "C" : "CUtf8"); });

// Under "C", strcoll compares plain bytes, so upper case comes before "_", "_" before lower case,
// and the multi-byte name comes last. The dot names still come first by rank.
TEST(DirEntryTest, CLocaleSortsByBytesCaseSensitive) {
  TDirEntry directory;
  TIdFTPListOutputItem item;
  for (const char* name : {"a", "\xEC\x9D\x8C", "_x", "Z", "B", ".b", ".a"}) directory.AddFileName(name, item);
  directory.SortAscendFName();
  std::vector<std::string> sorted;
  for (const auto& entry : directory.FileList()) sorted.push_back(entry.FName);
  EXPECT_THAT(sorted, ElementsAre(".a", ".b", "B", "Z", "_x", "a", "\xEC\x9D\x8C"));
}

TEST(DirEntryTest, EqualKeysKeepTheirOrder) {
  // Text after an embedded NUL does not take part in the collation, so these two compare equal
  // and must stay in the order they were added.
  TDirEntry directory;
  TIdFTPListOutputItem first, second;
  // The length argument keeps the embedded NUL; a plain literal would end the string at "n". Both
  // names are accepted because their full strings differ, so they are not case duplicates.
  directory.AddFileName(std::string("n\0y", 3), first);
  directory.AddFileName(std::string("n\0x", 3), second);
  // "m" sorts first, so the test can see whether the two equal keys kept their relative order.
  directory.AddFileName("m", first);
  directory.SortAscendFName();
  ASSERT_EQ(directory.FileList().size(), 3u);
  EXPECT_EQ(directory.FileList()[1].FItem, &first);
  EXPECT_EQ(directory.FileList()[2].FItem, &second);
}

TEST(DirEntryTest, FirstOfACaseDuplicateWins) {
  TDirEntry directory;
  TIdFTPListOutputItem first, second;
  EXPECT_TRUE(directory.AddFileName("Photos", first));
  // A case duplicate is refused with false and leaves the first name and item in place; "Photos2"
  // is a different name and is accepted.
  EXPECT_FALSE(directory.AddFileName("pHOTOS", second));
  EXPECT_TRUE(directory.AddFileName("Photos2", second));
  ASSERT_EQ(directory.FileList().size(), 2u);
  EXPECT_EQ(directory.FileList()[0].FItem, &first);
  EXPECT_EQ(directory.FileList()[0].FName, "Photos");
}

TEST(DirEntryTest, NonAsciiLettersFoldUnderAUtf8Locale) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  // Only LC_CTYPE is switched, since it governs how characters are classified and case-mapped.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "C.UTF-8 is not installed";
  EXPECT_EQ(FoldNameCase("\xC3\x89t\xC3\xA9"), FoldNameCase("\xC3\xA9T\xC3\x89"));  // Été / éTÉ
  // Two different syllables must stay different after folding.
  EXPECT_NE(FoldNameCase("\xEC\x9D\x8C"), FoldNameCase("\xEC\x9D\x8D"));
  EXPECT_EQ(FoldNameCase("a\xFF"
                         "B"),
            "a\xFF"
            "b");  // a malformed byte stays as it is
  // Reached even when an EXPECT fails, because EXPECT failures do not stop the test.
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace kobix::ftp
