/*
 * Unit tests for the file command handlers, called directly with a TFileHandlerSettings whose
 * aliases map virtual top-level folders onto a temporary tree. Each test starts from the tree the
 * fixture builds and runs handlers against it. Most tests compare FTree.Snapshot() before and
 * after, which proves that a refusal changed nothing. RefusalOf turns each outcome into one
 * string, so a 550 reply, any other raised engine error and success can all be matched against a
 * single expected text.
 */
#include "service/FileHandlers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <unistd.h>

#include "common/TempTree.h"
#include "ftp/server/Errors.h"

namespace kobix::service {
namespace {

using kobix::test::TTempTree;
using platform::TDateTime;

// The text of the refusal an operation raises: a 550 reply error's text, "!" + the message of any
// other engine error, or "" when it succeeds.
std::string RefusalOf(const std::function<void()>& AOperation) {
  // The reply error is caught first. Every reply-level refusal must carry code 550, and its text
  // is returned as it is.
  try {
    AOperation();
  } catch (const ftp::EIdReplyError& error) {
    EXPECT_EQ(error.Code(), 550);
    return error.what();
  } catch (const ftp::EIdException& error) {
    return std::string("!") + error.what();
  }
  // Nothing was raised, so the operation succeeded.
  return "";
}

// Noon of the given day. If encoding fails, the test fails and the default-constructed TDateTime
// is returned.
TDateTime Date(int AYear, int AMonth, int ADay) {
  TDateTime result;
  EXPECT_TRUE(platform::TryEncodeDateTime({AYear, AMonth, ADay, 12, 0, 0, 0}, result));
  return result;
}

// Two served folders and, beside them, a sentinel file that no client may ever reach.
class FileHandlersTest : public ::testing::Test {
 protected:
  // secret.txt sits beside the served folders, so a handler that escapes an alias would touch it.
  // music also holds a hidden file and a two-level folder for the folder-only cases.
  FileHandlersTest() {
    FTree.WriteFile("secret.txt", "top secret");
    FTree.WriteFile("music/a.txt", "aaa");
    FTree.WriteFile("music/.hidden", "h");
    FTree.MakeFolder("music/sub/deep");
    FTree.WriteFile("music/sub/deep/f", "f");
    FTree.WriteFile("video/a.txt", "video-a");
    // Music is given without a trailing separator and Video with one, so alias folders are
    // exercised in both spellings.
    FSettings.Aliases = {{"Music", FTree.Path("music")}, {"Video", FTree.Path("video/")}};
  }

  TTempTree FTree;
  TFileHandlerSettings FSettings;
};

TEST_F(FileHandlersTest, ReadOnlyRefusesEveryChangeBeforeLookingAtThePath) {
  // With ReadOnly set, every command that would create, change or remove an entry must be refused,
  // including a resumed store and a delete under an unknown alias.
  FSettings.ReadOnly = true;
  const std::string before = FTree.Snapshot();
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"STOR", [&] { StoreFile(FSettings, "/Music/a.txt", false); }},
      {"STOR resumed", [&] { StoreFile(FSettings, "/Music/new.txt", false, true); }},
      {"APPE", [&] { StoreFile(FSettings, "/Music/a.txt", true); }},
      {"DELE", [&] { DeleteFile(FSettings, "/Music/a.txt"); }},
      {"RNTO", [&] { RenameFile(FSettings, "/Music/a.txt", "/Music/b.txt"); }},
      {"MKD", [&] { MakeDirectory(FSettings, "/Music/new"); }},
      {"RMD", [&] { RemoveDirectory(FSettings, "/Music/sub"); }},
      {"DELE unknown alias", [&] { DeleteFile(FSettings, "/Nope/a.txt"); }},
  };
  for (const auto& [name, change] : changes) EXPECT_EQ(RefusalOf(change), "Access denied.") << name;
  // The snapshot and the file's own contents show that no refused call truncated or created
  // anything.
  EXPECT_EQ(FTree.Snapshot(), before);
  EXPECT_EQ(FTree.ReadFile("music/a.txt"), "aaa");

  // Reading, querying and setting times stay allowed.
  EXPECT_EQ(RetrieveFile(FSettings, "/Music/a.txt")->Size(), 3);
  // ChangeDirectory signals success by raising nothing, hence the empty refusal text.
  EXPECT_EQ(RefusalOf([&] { ChangeDirectory(FSettings, "/Music/sub"); }), "");
  EXPECT_EQ(GetFileSize(FSettings, "/Music/a.txt"), 3);
  EXPECT_TRUE(FileExistCheck(FSettings, "/Music/a.txt"));
  // Setting the modification time is still allowed in read-only mode, and GetFileDate reads it
  // back.
  SetModifiedTime(FSettings, "/Music/a.txt", Date(2001, 2, 3));
  EXPECT_EQ(GetFileDate(FSettings, "/Music/a.txt"), Date(2001, 2, 3));
}

// One row of the refusal table: the operation runs against the fixture's settings, and Text is the
// expected RefusalOf result, with "" meaning success.
struct RefusalCase {
  const char* Name;
  std::function<void(const TFileHandlerSettings&)> Operation;
  const char* Text;
};

// Lets gtest print a case by its name instead of its raw bytes when an expectation fails.
std::ostream& operator<<(std::ostream& AOut, const RefusalCase& ACase) { return AOut << ACase.Name; }

class FileHandlerRefusalTest : public FileHandlersTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FileHandlerRefusalTest, RefusesWithTheTextOfTheFirstFailingCheck) {
  const std::string before = FTree.Snapshot();
  // Every row, whether refused or successful, must leave the tree exactly as it was. The
  // successful rows, such as the CWDs and mkd_existing, change nothing on disk either.
  EXPECT_EQ(RefusalOf([&] { GetParam().Operation(FSettings); }), GetParam().Text);
  EXPECT_EQ(FTree.Snapshot(), before);
}

using S = const TFileHandlerSettings&;
// Some rows fix which check answers first. An unknown alias gives "Access denied." before a
// missing file could give "Not found.", as rename_unknown_before_missing and
// size_unknown_before_missing show. Alias names match regardless of case, as cwd_alias with
// "/music/" shows. The root answers "Not found." to reads and rename sources, but "Access denied."
// to anything that would write there. MKD on an existing folder succeeds. A rename whose target
// differs only in letter case, or spells the same path with "./", is refused.
INSTANTIATE_TEST_SUITE_P(
    Checks, FileHandlerRefusalTest,
    ::testing::Values(
        RefusalCase{"cwd_root", [](S s) { ChangeDirectory(s, "/"); }, ""},
        RefusalCase{"cwd_alias", [](S s) { ChangeDirectory(s, "/music/"); }, ""},
        RefusalCase{"cwd_unknown_alias", [](S s) { ChangeDirectory(s, "/Nope"); }, "Access denied."},
        RefusalCase{"cwd_missing", [](S s) { ChangeDirectory(s, "/Music/none"); }, "Not found."},
        RefusalCase{"cwd_file", [](S s) { ChangeDirectory(s, "/Music/a.txt"); }, "Not found."},
        RefusalCase{"retr_unknown_alias", [](S s) { RetrieveFile(s, "/Nope/a.txt"); }, "Access denied."},
        RefusalCase{"retr_folder", [](S s) { RetrieveFile(s, "/Music/sub"); }, "Not found."},
        RefusalCase{"retr_root", [](S s) { RetrieveFile(s, "/"); }, "Not found."},
        RefusalCase{"stor_root", [](S s) { StoreFile(s, "/", false); }, "Access denied."},
        RefusalCase{"stor_unknown_alias", [](S s) { StoreFile(s, "/Nope/x", false); }, "Access denied."},
        RefusalCase{"dele_missing", [](S s) { DeleteFile(s, "/Music/none"); }, "Not found."},
        RefusalCase{"dele_root", [](S s) { DeleteFile(s, "/"); }, "Access denied."},
        RefusalCase{"rmd_file", [](S s) { RemoveDirectory(s, "/Music/a.txt"); }, "Not found."},
        RefusalCase{"rmd_missing", [](S s) { RemoveDirectory(s, "/Music/none"); }, "Not found."},
        RefusalCase{"rmd_root", [](S s) { RemoveDirectory(s, "/"); }, "Access denied."},
        RefusalCase{"mkd_root", [](S s) { MakeDirectory(s, "/"); }, "Access denied."},
        RefusalCase{"mkd_over_file", [](S s) { MakeDirectory(s, "/Music/a.txt"); }, "Unknown error."},
        RefusalCase{"mkd_existing", [](S s) { MakeDirectory(s, "/Music/sub"); }, ""},
        RefusalCase{"rename_case_only", [](S s) { RenameFile(s, "/Music/a.txt", "/Music/A.TXT"); }, "Access denied."},
        RefusalCase{"rename_same", [](S s) { RenameFile(s, "/Music/a.txt", "/music/./a.txt"); }, "Access denied."},
        RefusalCase{"rename_unknown_target", [](S s) { RenameFile(s, "/Music/a.txt", "/Nope/a"); }, "Access denied."},
        RefusalCase{"rename_unknown_before_missing", [](S s) { RenameFile(s, "/Music/none", "/Nope/a"); },
                    "Access denied."},
        RefusalCase{"rename_missing", [](S s) { RenameFile(s, "/Music/none", "/Music/b"); }, "Not found."},
        RefusalCase{"rename_into_itself", [](S s) { RenameFile(s, "/Music/sub", "/Music/sub/deep/x"); },
                    "Unknown error."},
        RefusalCase{"rename_file_onto_full_folder", [](S s) { RenameFile(s, "/Music/a.txt", "/Music/sub"); },
                    "Directory not empty."},
        RefusalCase{"rename_folder_onto_full_folder", [](S s) { RenameFile(s, "/Music/sub/deep", "/Music/sub"); },
                    "Directory not empty."},
        RefusalCase{"rename_from_root", [](S s) { RenameFile(s, "/", "/Music/x"); }, "Not found."},
        RefusalCase{"rename_to_root", [](S s) { RenameFile(s, "/Music/a.txt", "/"); }, "Access denied."},
        RefusalCase{"size_missing", [](S s) { GetFileSize(s, "/Music/none"); }, "Not found."},
        RefusalCase{"size_root", [](S s) { GetFileSize(s, "/"); }, "Not found."},
        RefusalCase{"size_unknown_before_missing", [](S s) { GetFileSize(s, "/Nope/none"); }, "Access denied."},
        RefusalCase{"date_missing", [](S s) { GetFileDate(s, "/Music/none"); }, "Not found."},
        RefusalCase{"mfct_existing", [](S s) { SetCreationTime(s, "/Music/a.txt", Date(2000, 1, 1)); },
                    "Unknown error."},
        RefusalCase{"mfct_missing", [](S s) { SetCreationTime(s, "/Music/none", Date(2000, 1, 1)); }, "Not found."},
        RefusalCase{"mfmt_missing", [](S s) { SetModifiedTime(s, "/Music/none", Date(2000, 1, 1)); }, "Not found."},
        RefusalCase{"mfmt_unknown_alias", [](S s) { SetModifiedTime(s, "/Nope/a", Date(2000, 1, 1)); },
                    "Access denied."}));

// Folders report size 0 and are not files to FileExistCheck, and neither is the root. Only an
// unknown alias makes the check raise instead of answering false. Modification times can be set on
// folders as well.
TEST_F(FileHandlersTest, QueriesDescribeFilesAndFolders) {
  EXPECT_EQ(GetFileSize(FSettings, "/Music/a.txt"), 3);
  EXPECT_EQ(GetFileSize(FSettings, "/Music/sub"), 0);
  EXPECT_TRUE(FileExistCheck(FSettings, "/Music/a.txt"));
  EXPECT_FALSE(FileExistCheck(FSettings, "/Music/sub"));
  EXPECT_FALSE(FileExistCheck(FSettings, "/Music/none"));
  EXPECT_EQ(RefusalOf([&] { FileExistCheck(FSettings, "/Nope/a.txt"); }), "Access denied.");
  EXPECT_FALSE(FileExistCheck(FSettings, "/"));
  SetModifiedTime(FSettings, "/Music/sub", Date(1999, 12, 31));
  EXPECT_EQ(GetFileDate(FSettings, "/Music/sub"), Date(1999, 12, 31));
}

TEST_F(FileHandlersTest, HiddenFilesCanBeRetrievedByName) {
  // A leading dot does not hide an entry from a retrieval that names it.
  auto stream = RetrieveFile(FSettings, "/Music/.hidden");
  char c = 0;
  EXPECT_EQ(stream->Read(&c, 1), 1u);
  EXPECT_EQ(c, 'h');
}

TEST_F(FileHandlersTest, StoreCreatesReplacesAppendsAndResumes) {
  // The stream returned by StoreFile is a temporary, so it is released at the end of the
  // statement, before the file is read back.
  StoreFile(FSettings, "/Music/new.txt", false)->Write("new", 3);
  EXPECT_EQ(FTree.ReadFile("music/new.txt"), "new");
  StoreFile(FSettings, "/Music/a.txt", false)->Write("b", 1);
  EXPECT_EQ(FTree.ReadFile("music/a.txt"), "b");
  {
    // In append mode the test seeks to Size() itself before writing, so "b" becomes "bcd".
    auto stream = StoreFile(FSettings, "/Music/a.txt", true);
    stream->Seek(stream->Size());
    stream->Write("cd", 2);
  }
  EXPECT_EQ(FTree.ReadFile("music/a.txt"), "bcd");
  {
    // The fourth argument resumes the upload. The file keeps its 3 bytes, and writing "XY" at
    // offset 1 over "bcd" gives "bXY".
    auto stream = StoreFile(FSettings, "/Music/a.txt", false, true);
    EXPECT_EQ(stream->Size(), 3);
    stream->Seek(1);
    stream->Write("XY", 2);
  }
  EXPECT_EQ(FTree.ReadFile("music/a.txt"), "bXY");
  // A resumed upload continues a file that is there; it never creates one.
  EXPECT_EQ(RefusalOf([&] { StoreFile(FSettings, "/Music/resumed.txt", false, true); }),
            "!Cannot open file \"/Music/resumed.txt\". " + std::string(std::strerror(ENOENT)));
  // The failed resume leaves no empty file behind.
  EXPECT_FALSE(FTree.Exists("music/resumed.txt"));
}

// A refusal names the path as the client gave it, never where the server keeps the file.
TEST_F(FileHandlersTest, StreamOpenFailuresNameTheVirtualPathAndTheSystemText) {
  // Appending to a missing file fails at open with the ENOENT text and creates nothing.
  EXPECT_EQ(RefusalOf([&] { StoreFile(FSettings, "/Music/none", true); }),
            "!Cannot open file \"/Music/none\". " + std::string(std::strerror(ENOENT)));
  EXPECT_FALSE(FTree.Exists("music/none"));
  // A plain store onto a folder fails at creation with EISDIR. A store into missing folders fails
  // with ENOENT, so STOR does not make parent folders the way MKD does.
  EXPECT_EQ(RefusalOf([&] { StoreFile(FSettings, "/Music/sub", false); }),
            "!Cannot create file \"/Music/sub\". " + std::string(std::strerror(EISDIR)));
  EXPECT_EQ(RefusalOf([&] { StoreFile(FSettings, "/Music/no/such/folder", false); }),
            "!Cannot create file \"/Music/no/such/folder\". " + std::string(std::strerror(ENOENT)));
  // A line break in the client's path cannot split the reply.
  EXPECT_EQ(RefusalOf([&] { StoreFile(FSettings, "/Music/none\r\n550 forged", true); }),
            "!Cannot open file \"/Music/none??550 forged\". " + std::string(std::strerror(ENOENT)));
}

TEST_F(FileHandlersTest, AFileInTransferIsLockedAgainstEveryOtherSession) {
  // While this stream lives, every other open of the same file fails with the EWOULDBLOCK text,
  // whether it is for reading, appending or replacing.
  auto first = RetrieveFile(FSettings, "/Music/a.txt");
  const std::string busy = std::string("\". ") + std::strerror(EWOULDBLOCK);
  EXPECT_EQ(RefusalOf([&] { RetrieveFile(FSettings, "/Music/a.txt"); }), "!Cannot open file \"/Music/a.txt" + busy);
  EXPECT_EQ(RefusalOf([&] { StoreFile(FSettings, "/Music/a.txt", true); }), "!Cannot open file \"/Music/a.txt" + busy);
  // Here the file is reached by another spelling, with the alias in lower case and a detour
  // through "A.txt/..", and it is still found locked.
  EXPECT_EQ(RefusalOf([&] { StoreFile(FSettings, "/music/A.txt/../a.txt", false); }),
            "!Cannot create file \"/music/A.txt/../a.txt" + busy);
  // The refused replacement did not truncate the file.
  EXPECT_EQ(FTree.ReadFile("music/a.txt"), "aaa");
  // Releasing the first stream releases the lock, so the next retrieval opens.
  first.reset();
  EXPECT_EQ(RetrieveFile(FSettings, "/Music/a.txt")->Size(), 3);
}

// DELE deletes files and RMD empty folders; a folder with something in it is refused by both and
// stays whole. Clients that mean to delete a tree walk it themselves.
TEST_F(FileHandlersTest, DeleteTakesFilesAndRemoveOnlyEmptyFolders) {
  // holds-empty contains only an empty folder, so the test shows that an entry of any kind makes a
  // folder not empty for RMD.
  FTree.MakeFolder("music/empty");
  FTree.MakeFolder("music/holds-empty/inner");
  const std::string before = FTree.Snapshot();
  // DELE refuses every folder, empty or not, with "Is a directory.".
  EXPECT_EQ(RefusalOf([&] { DeleteFile(FSettings, "/Music/sub"); }), "Is a directory.");
  EXPECT_EQ(RefusalOf([&] { DeleteFile(FSettings, "/Music/empty"); }), "Is a directory.");
  EXPECT_EQ(RefusalOf([&] { RemoveDirectory(FSettings, "/Music/sub"); }), "Directory not empty.");
  EXPECT_EQ(RefusalOf([&] { RemoveDirectory(FSettings, "/Music/holds-empty"); }), "Directory not empty.");
  EXPECT_EQ(FTree.Snapshot(), before);

  EXPECT_EQ(RefusalOf([&] { DeleteFile(FSettings, "/Music/a.txt"); }), "");
  EXPECT_FALSE(FTree.Exists("music/a.txt"));
  EXPECT_EQ(RefusalOf([&] { RemoveDirectory(FSettings, "/Music/empty"); }), "");
  EXPECT_FALSE(FTree.Exists("music/empty"));
  // Removing bottom up, inner before holds-empty, succeeds because each folder is empty by the
  // time it is removed.
  EXPECT_EQ(RefusalOf([&] { RemoveDirectory(FSettings, "/Music/holds-empty/inner"); }), "");
  EXPECT_EQ(RefusalOf([&] { RemoveDirectory(FSettings, "/Music/holds-empty"); }), "");
  // sub and its contents survived the refused calls.
  EXPECT_TRUE(FTree.Exists("music/sub/deep/f"));
}

// The old rule, for those who switch it back: both take a folder with everything in it.
TEST_F(FileHandlersTest, RecursiveDeleteTakesFoldersWithTheirContents) {
  // With RecursiveDelete set, both DELE and RMD remove a folder together with everything in it.
  FSettings.RecursiveDelete = true;
  DeleteFile(FSettings, "/Music/a.txt");
  EXPECT_FALSE(FTree.Exists("music/a.txt"));
  DeleteFile(FSettings, "/Music/sub");
  EXPECT_FALSE(FTree.Exists("music/sub"));
  FTree.MakeFolder("music/other/inner");
  RemoveDirectory(FSettings, "/Music/other");
  EXPECT_FALSE(FTree.Exists("music/other"));
  // The sentinel beside the served folders survives the recursive deletes.
  EXPECT_TRUE(FTree.Exists("secret.txt"));
}

// A shared folder itself, reached by its alias, from inside another one or through a link, is
// neither deleted, removed nor moved, nor replaced by a move onto it, whatever the delete rule.
TEST_F(FileHandlersTest, TheSharedFoldersThemselvesStayWhereTheyAre) {
  // Deep is an alias nested inside Music, and Empty is an alias that a symbolic link inside Music
  // also reaches. A share can therefore be hit by its own alias, as a subfolder of another share,
  // or through the link.
  FSettings.Aliases.push_back({"Deep", FTree.Path("music/sub/deep")});
  FTree.MakeFolder("empty-share");
  FSettings.Aliases.push_back({"Empty", FTree.Path("empty-share")});
  // symlink returns 0 on success. The link points at the Empty share's folder.
  ASSERT_EQ(symlink(FTree.Path("empty-share").c_str(), FTree.Path("music/link-to-share").c_str()), 0);
  const std::string before = FTree.Snapshot();
  // Every change is tried under both delete rules against one snapshot taken before the loop, so
  // neither pass may change anything.
  for (const bool recursive : {false, true}) {
    SCOPED_TRACE(recursive ? "recursive delete" : "plain delete");
    FSettings.RecursiveDelete = recursive;
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"DELE alias", [&] { DeleteFile(FSettings, "/Music"); }},
        {"RMD alias", [&] { RemoveDirectory(FSettings, "/Music"); }},
        {"RMD empty alias", [&] { RemoveDirectory(FSettings, "/Empty"); }},
        {"RMD alias inside another", [&] { RemoveDirectory(FSettings, "/Music/sub/deep"); }},
        {"DELE folder holding an alias", [&] { DeleteFile(FSettings, "/Music/sub"); }},
        {"RMD through a link", [&] { RemoveDirectory(FSettings, "/Music/link-to-share"); }},
        {"RNFR alias", [&] { RenameFile(FSettings, "/Music", "/Video/music"); }},
        {"RNFR folder holding an alias", [&] { RenameFile(FSettings, "/Music/sub", "/Video/sub"); }},
        {"RNTO alias", [&] { RenameFile(FSettings, "/Video/a.txt", "/Empty"); }},
    };
    for (const auto& [name, change] : changes) EXPECT_EQ(RefusalOf(change), "Access denied.") << name;
    EXPECT_EQ(FTree.Snapshot(), before);
  }
  // The nested share stays reachable as a plain folder of Music.
  EXPECT_EQ(RefusalOf([&] { ChangeDirectory(FSettings, "/Music/sub/deep"); }), "");
}

TEST_F(FileHandlersTest, RenameMovesAcrossAliasesAndOverwrites) {
  // The target video/a.txt already exists and is replaced by the moved file.
  RenameFile(FSettings, "/Music/a.txt", "/Video/a.txt");
  EXPECT_FALSE(FTree.Exists("music/a.txt"));
  EXPECT_EQ(FTree.ReadFile("video/a.txt"), "aaa");
  // A folder moves to another alias together with its contents.
  RenameFile(FSettings, "/Music/sub", "/Video/moved");
  EXPECT_EQ(FTree.ReadFile("video/moved/deep/f"), "f");
}

TEST_F(FileHandlersTest, MakeDirectoryCreatesEveryMissingParent) {
  // a, a/b and a/b/c are all missing beforehand, and this single call creates all of them.
  MakeDirectory(FSettings, "/Music/a/b/c");
  EXPECT_EQ(RefusalOf([&] { ChangeDirectory(FSettings, "/Music/a/b/c"); }), "");
}

// Paths that try to climb out of the served folders towards the sentinel beside them.
class TraversalTest : public FileHandlersTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TraversalTest, NoHandlerEverReachesOutsideTheAliasFolders) {
  const std::string path = GetParam();
  const std::string before = FTree.Snapshot();
  // Fourteen operations are tried with the climbing path. RNFR and RNTO each pair it with a
  // legitimate path on the other side.
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"CWD", [&] { ChangeDirectory(FSettings, path); }},
      {"RETR", [&] { RetrieveFile(FSettings, path); }},
      {"STOR", [&] { StoreFile(FSettings, path, false); }},
      {"STOR resumed", [&] { StoreFile(FSettings, path, false, true); }},
      {"APPE", [&] { StoreFile(FSettings, path, true); }},
      {"DELE", [&] { DeleteFile(FSettings, path); }},
      {"RNFR", [&] { RenameFile(FSettings, path, "/Music/stolen"); }},
      {"RNTO", [&] { RenameFile(FSettings, "/Music/a.txt", path); }},
      {"MKD", [&] { MakeDirectory(FSettings, path); }},
      {"RMD", [&] { RemoveDirectory(FSettings, path); }},
      {"SIZE", [&] { GetFileSize(FSettings, path); }},
      {"MDTM", [&] { GetFileDate(FSettings, path); }},
      {"MFMT", [&] { SetModifiedTime(FSettings, path, Date(1990, 1, 1)); }},
      {"MFCT", [&] { SetCreationTime(FSettings, path, Date(1990, 1, 1)); }},
  };
  for (const auto& [name, operation] : operations) EXPECT_EQ(RefusalOf(operation), "Access denied.") << name;
  // FileExistCheck must raise as well, rather than answer false.
  EXPECT_EQ(RefusalOf([&] { FileExistCheck(FSettings, path); }), "Access denied.");
  EXPECT_EQ(FTree.Snapshot(), before);
  EXPECT_EQ(FTree.ReadFile("secret.txt"), "top secret");
  // The sentinel's write time is read straight from disk: the 1990 date used by MFMT and MFCT must
  // not have reached it.
  platform::TFindData secret;
  ASSERT_TRUE(platform::FindEntry(FTree.Path("secret.txt"), secret));
  EXPECT_NE(platform::DateTimeFromFileTime(secret.LastWriteTime), Date(1990, 1, 1));
}

// The embedded NUL needs the explicit length 22: "/Music/" (7) plus NUL (1) plus "/../secret.txt"
// (14). Built from a plain literal, the string would stop at the NUL. The other climbs hide the
// dots behind quotes or backslashes, start from a nested folder or from Video, or start at the
// root, where "secret.txt" is no alias.
INSTANTIATE_TEST_SUITE_P(Climbs, TraversalTest,
                         ::testing::Values("/Music/'/../../secret.txt", "/Music/\"/../../secret.txt\"",
                                           "/Music/'\\..\\..\\secret.txt", "/Music/sub/'/../../../secret.txt",
                                           "/Music/x/'/../../../secret.txt'", "/Video/'/../../secret.txt",
                                           "/Music/'/../../../../../../etc/passwd",
                                           std::string("/Music/\0/../secret.txt", 22), "/../secret.txt",
                                           "/secret.txt"));

}  // namespace
}  // namespace kobix::service
