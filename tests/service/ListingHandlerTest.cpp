/*
 * Tests ListDirectory against a temporary tree in which the alias Music points at music-folder,
 * which holds a three-byte file, a subfolder, a dot file and a named pipe, while secret.txt sits
 * beside that folder, outside every alias. Each test first changes FSettings (aliases, the hidden
 * and system switches), then calls List, which runs ListDirectory into a new TIdFTPListOutput, and
 * checks names, item types, sizes and dates. Refusals reach the tests as ftp::EIdReplyError
 * exceptions, which RefusalOf turns into their text while also checking that the code is 550.
 */
#include "service/ListingHandler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "common/TempTree.h"
#include "ftp/server/Errors.h"

namespace kobix::service {
namespace {

using kobix::test::TTempTree;
using platform::TDateTime;

// If the fields cannot be encoded, the test is marked failed but goes on with a default TDateTime.
TDateTime Date(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMillisecond = 0) {
  TDateTime result;
  EXPECT_TRUE(platform::TryEncodeDateTime({AYear, AMonth, ADay, AHour, AMinute, ASecond, AMillisecond}, result));
  return result;
}

// The refusal text ListDirectory raises (always with 550), or "" when it succeeds.
std::string RefusalOf(const std::function<void()>& AOperation) {
  // Only EIdReplyError is caught, so any other exception escapes and fails the test instead of
  // counting as a refusal.
  try {
    AOperation();
  } catch (const ftp::EIdReplyError& error) {
    EXPECT_EQ(error.Code(), 550);
    return error.what();
  }
  return "";
}

// Gives a set, so order does not matter and a repeated name is counted once; the large-folder test
// checks for repeats itself.
std::set<std::string> NamesOf(const ftp::TIdFTPListOutput& AListing) {
  std::set<std::string> names;
  for (const auto& item : AListing) names.insert(item.FFileName);
  return names;
}

const ftp::TIdFTPListOutputItem* Find(const ftp::TIdFTPListOutput& AListing, const std::string& AName) {
  const auto found =
      std::find_if(AListing.begin(), AListing.end(), [&](const auto& AItem) { return AItem.FFileName == AName; });
  // The pointer leads into AListing and is valid only while that listing lives.
  return found == AListing.end() ? nullptr : &*found;
}

// One served folder with a file, a subfolder, a hidden file and a named pipe (a system entry),
// and a sentinel beside it that no listing may ever show.
class ListingHandlerTest : public ::testing::Test {
 protected:
  ListingHandlerTest() {
    // Written at the tree root, beside music-folder, so that no path under the alias can reach it
    // by plain naming.
    FTree.WriteFile("secret.txt", "top secret");
    FTree.WriteFile("music-folder/a.txt", "aaa");
    FTree.WriteFile("music-folder/.hidden", "h");
    FTree.MakeFolder("music-folder/sub");
    // A FIFO is neither a regular file nor a folder; it serves as the system entry that
    // ShowSystemFiles governs.
    EXPECT_EQ(mkfifo(FTree.Path("music-folder/pipe").c_str(), 0600), 0);
    FSettings.Aliases = {{"Music", FTree.Path("music-folder")}};
  }

  // Every call builds a new listing, so nothing carries over between calls; a refusal from
  // ListDirectory propagates to the caller.
  ftp::TIdFTPListOutput List(const std::string& APath, const std::string& ACommand = "LIST") const {
    ftp::TIdFTPListOutput listing;
    ListDirectory(FSettings, APath, listing, ACommand);
    return listing;
  }

  TTempTree FTree;
  TFileHandlerSettings FSettings;
};

TEST_F(ListingHandlerTest, RootWithoutAliasesIsEmpty) {
  FSettings.Aliases.clear();
  // Even with no aliases, each listing command answers the root with no entries, not with a
  // refusal, and keeps the Unix format.
  for (const char* command : {"LIST", "NLST", "MLSD", "STAT"}) {
    SCOPED_TRACE(command);
    const ftp::TIdFTPListOutput listing = List("/", command);
    EXPECT_EQ(listing.Count(), 0u);
    EXPECT_EQ(listing.DirFormat, ftp::doUnix);
  }
}

TEST_F(ListingHandlerTest, RootListsEveryAliasAsAFolderEvenMissingOrHidden) {
  FTree.MakeFolder(".hidden-folder");
  FSettings.Aliases = {{"Zeta", FTree.Path(".hidden-folder")},
                       {"Music", FTree.Path("music-folder/")},
                       {"Gone", FTree.Path("no-such-folder")}};
  const ftp::TIdFTPListOutput listing = List("/");
  ASSERT_EQ(listing.Count(), 3u);
  const char* expected[] = {"Zeta", "Music", "Gone"};  // list order, not sorted
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i]);
    const auto& item = listing[i];
    EXPECT_EQ(item.FFileName, expected[i]);
    // FLocalFileName keeps the configured path exactly as written, trailing slash included for
    // Music.
    EXPECT_EQ(item.FLocalFileName, FSettings.Aliases[i].Path);
    EXPECT_EQ(item.FItemType, ftp::ditDirectory);
    EXPECT_FALSE(item.FSizeAvail);
    EXPECT_TRUE(item.FModifiedAvail);
  }
  // Gone does not exist but is still listed; it gets size 0 and a date that decodes to 1 January
  // 1601.
  const platform::TDateTimeFields missing = platform::DecodeDateTime(listing[2].FModifiedDateGMT);
  EXPECT_EQ(missing.Year, 1601);
  EXPECT_EQ(missing.Month, 1);
  EXPECT_EQ(missing.Day, 1);
  EXPECT_EQ(listing[2].FSize, 0);
  // Zeta was created just now, so its UTC date falls in the current year.
  EXPECT_EQ(platform::DecodeDateTime(listing[0].FModifiedDateGMT).Year,
            platform::DecodeDateTime(platform::NowUTC()).Year);
}

TEST_F(ListingHandlerTest, MLSTOfTheRootDescribesTheRootWithoutSizeOrDate) {
  for (const char* command : {"MLST", "mlst"}) {
    SCOPED_TRACE(command);
    // The root has no date of its own: the check allows any time between the calls to NowLocal
    // around List.
    const TDateTime before = platform::NowLocal();
    const ftp::TIdFTPListOutput listing = List("/", command);
    const TDateTime after = platform::NowLocal();
    ASSERT_EQ(listing.Count(), 1u);
    const auto& root = listing[0];
    EXPECT_EQ(root.FFileName, "/");
    EXPECT_EQ(root.FItemType, ftp::ditDirectory);
    EXPECT_EQ(root.FSize, 0);
    EXPECT_FALSE(root.FSizeAvail);
    EXPECT_FALSE(root.FModifiedAvail);
    EXPECT_GE(root.FModifiedDate, before);
    EXPECT_LE(root.FModifiedDate, after);
  }
}

TEST_F(ListingHandlerTest, MLSTDescribesTheEntryUnderTheFileSystemsOwnName) {
  // The alias is matched ignoring case; the name shown is the entry's own, and for the alias
  // folder itself that is the local folder's name, not the alias.
  struct Case {
    const char* Path;
    const char* Name;
    ftp::TIdDirItemType Type;
    int64_t Size;
  };
  // Paths end with a slash, and the alias is written three ways: lowercase, uppercase and as
  // configured.
  for (const Case& c :
       {Case{"/music/a.txt/", "a.txt", ftp::ditFile, 3}, Case{"/MUSIC/sub/", "sub", ftp::ditDirectory, 0},
        Case{"/Music/", "music-folder", ftp::ditDirectory, 0}}) {
    SCOPED_TRACE(c.Path);
    const ftp::TIdFTPListOutput listing = List(c.Path, "MLST");
    ASSERT_EQ(listing.Count(), 1u);
    EXPECT_EQ(listing[0].FFileName, c.Name);
    EXPECT_EQ(listing[0].FItemType, c.Type);
    EXPECT_EQ(listing[0].FSize, c.Size);
    EXPECT_TRUE(listing[0].FSizeAvail);
    EXPECT_TRUE(listing[0].FModifiedAvail);
  }
}

TEST_F(ListingHandlerTest, HiddenAndSystemEntriesFollowTheSwitchesDotEntriesAlwaysShow) {
  struct Case {
    bool Hidden, System;
    std::set<std::string> Names;
  };
  const Case cases[] = {
      {false, false, {".", "..", "a.txt", "sub"}},
      {true, false, {".", "..", "a.txt", "sub", ".hidden"}},
      {false, true, {".", "..", "a.txt", "sub", "pipe"}},
      {true, true, {".", "..", "a.txt", "sub", ".hidden", "pipe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Hidden) + std::to_string(c.System));
    FSettings.ShowHiddenFiles = c.Hidden;
    FSettings.ShowSystemFiles = c.System;
    const ftp::TIdFTPListOutput listing = List("/Music/");
    EXPECT_EQ(NamesOf(listing), c.Names);
  }
  // Both switches are turned off again, so the checks below see only the entries that always show.
  FSettings.ShowHiddenFiles = FSettings.ShowSystemFiles = false;
  const ftp::TIdFTPListOutput listing = List("/Music/");
  for (const char* folder : {".", "..", "sub"}) {
    SCOPED_TRACE(folder);
    ASSERT_NE(Find(listing, folder), nullptr);
    EXPECT_EQ(Find(listing, folder)->FItemType, ftp::ditDirectory);
  }
  const auto* file = Find(listing, "a.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->FItemType, ftp::ditFile);
  EXPECT_EQ(file->FSize, 3);
  EXPECT_TRUE(file->FSizeAvail);
  EXPECT_TRUE(file->FModifiedAvail);
}

// A folder large enough to be looked up by more than one thread: every entry once, the hidden ones
// still left out, each file with its own size.
TEST_F(ListingHandlerTest, ALargeFolderListsEveryEntryOnceWithItsSize) {
  constexpr int Count = 6000;
  // File fi holds i % 5 bytes, for example f7 holds 2, so every size can be checked against the
  // name.
  for (int i = 0; i < Count; ++i)
    FTree.WriteFile("big/f" + std::to_string(i), std::string(static_cast<size_t>(i % 5), 'x'));
  FTree.WriteFile("big/.hidden", "h");
  FSettings.Aliases.push_back({"Big", FTree.Path("big")});
  const ftp::TIdFTPListOutput listing = List("/Big/");
  std::set<std::string> names;
  for (const auto& item : listing) {
    EXPECT_TRUE(names.insert(item.FFileName).second) << item.FFileName << " twice";
    // "." and ".." start with a dot, so only the f files have their sizes checked.
    if (item.FFileName[0] == 'f') {
      EXPECT_EQ(item.FSize, std::stoi(item.FFileName.substr(1)) % 5) << item.FFileName;
    }
  }
  // 6000 files plus "." and "..", that is 6002; .hidden is not among them because ShowHiddenFiles
  // is off by default.
  EXPECT_EQ(names.size(), Count + 2u);  // and "." and ".."
  EXPECT_EQ(names.count(".hidden"), 0u);
}

TEST_F(ListingHandlerTest, FolderDatesAreLocalInTwoSecondStepsRootAndMLSTDatesAreUTC) {
  const TDateTime utc = Date(2024, 5, 6, 7, 8, 9, 500);
  ASSERT_TRUE(platform::SetLastWriteTime(FTree.Path("music-folder/a.txt"), utc));
  ASSERT_TRUE(platform::SetLastWriteTime(FTree.Path("music-folder"), utc));
  const int offset = platform::CurrentUTCOffsetMinutes();

  const ftp::TIdFTPListOutput folder = List("/Music");
  const auto* listed = Find(folder, "a.txt");
  ASSERT_NE(listed, nullptr);
  // A folder listing shows local time in two-second steps: 07:08:09.500 UTC loses its milliseconds
  // and is rounded down to 07:08:08, then shifted by the offset, so at +120 minutes it reads
  // 09:08:08; the GMT field is left empty.
  EXPECT_EQ(listed->FModifiedDate, platform::AddMinutes(Date(2024, 5, 6, 7, 8, 8), offset));
  EXPECT_EQ(listed->FModifiedDateGMT, TDateTime{});

  // Read straight from the file system, UTC, in the UTC field.
  const ftp::TIdFTPListOutput root = List("/");
  // The constructor left only the Music alias, so the root lists exactly one folder.
  ASSERT_EQ(root.Count(), 1u);
  EXPECT_EQ(root[0].FModifiedDateGMT, utc);

  const ftp::TIdFTPListOutput entry = List("/Music/a.txt/", "MLST");
  ASSERT_EQ(entry.Count(), 1u);
  EXPECT_EQ(entry[0].FModifiedDateGMT, utc);
}

TEST_F(ListingHandlerTest, RefusalsNameTheReason) {
  struct Case {
    const char* Path;
    const char* Command;
    const char* Refusal;
  };
  const Case cases[] = {
      {"/Music/a.txt/", "LIST", "Access denied."},  // a file is not listed
      {"/Music/a.txt/", "NLST", "Access denied."},
      {"/Music/a.txt/", "MLSD", "Access denied."},
      {"/Music/a.txt/", "STAT", "Access denied."},
      {"/Music/missing/", "LIST", "Not found."},
      {"/Music/missing/", "MLST", "Not found."},
      {"/Other/", "LIST", "Access denied."},  // no such alias
      {"/Other/", "MLST", "Access denied."},
      {"/Music/../secret.txt/", "MLST", "Not found."},  // ".." stays inside the alias folder
      {"/Music/../secret.txt/", "LIST", "Not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Command) + " " + c.Path);
    ftp::TIdFTPListOutput listing;
    EXPECT_EQ(RefusalOf([&] { ListDirectory(FSettings, c.Path, listing, c.Command); }), c.Refusal);
    // A refusal must not leave secret.txt in the listing, even partly filled.
    for (const auto& item : listing) EXPECT_NE(item.FFileName, "secret.txt");
  }
}

TEST_F(ListingHandlerTest, AFolderThatCannotBeReadIsRefusedNotShownEmpty) {
  // A process running as root can read the folder even with mode 0, so the refusal could not
  // happen.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder";
  FTree.MakeFolder("music-folder/locked");
  ASSERT_EQ(chmod(FTree.Path("music-folder/locked").c_str(), 0), 0);
  EXPECT_EQ(RefusalOf([&] { List("/Music/locked/"); }), "Access denied.");
  // Only EXPECT is used above, so this line always runs and gives the folder back its permissions
  // for the rest of the run.
  chmod(FTree.Path("music-folder/locked").c_str(), 0700);
}

TEST_F(ListingHandlerTest, AnEmptyFolderGivesJustItsDotEntries) {
  FTree.MakeFolder("music-folder/empty");
  // An empty folder still yields "." and ".." and is not refused.
  EXPECT_EQ(NamesOf(List("/Music/empty/")), (std::set<std::string>{".", ".."}));
}

}  // namespace
}  // namespace kobix::service
