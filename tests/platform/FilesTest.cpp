/*
 * Exercises the platform file layer against a temporary tree on the real file system. It covers
 * entry lookup and folder enumeration with their attribute bits, sizes and file times, the locking
 * file stream and its open modes, and the remove, delete, move and make-folder helpers. Each test
 * builds the entries it needs through the fixture's TTempTree, calls the function under test, and
 * checks both the returned value and what is left on disk. A refused call is often proven harmless
 * by comparing Snapshot text taken before and after.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/TempTree.h"

namespace kobix::platform {
namespace {

using kobix::test::TTempTree;

// gtest builds a new fixture for every test, so each test starts from its own TTempTree.
class FilesTest : public ::testing::Test {
 protected:
  TTempTree FTree;
};

TEST_F(FilesTest, FindEntryDescribesFilesFoldersAndSpecialEntries) {
  FTree.WriteFile("file.txt", "12345");
  FTree.WriteFile(".hidden", "x");
  FTree.MakeFolder("folder");
  ASSERT_EQ(mkfifo(FTree.Path("pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(FTree.Path("folder"), FTree.Path("link"));
  std::filesystem::create_symlink(FTree.Path("nowhere"), FTree.Path("dangling"));

  struct Row {
    const char* Name;
    uint32_t Attributes;
    int64_t Size;
  };
  // A followed link to a folder reads as a folder, while a fifo and a dangling link both read as
  // faSysFile. A size of -1 marks a size the test does not check, since a dangling link has no
  // target to measure.
  for (const Row& row : {Row{"file.txt", 0, 5}, Row{".hidden", faHidden, 1}, Row{"folder", faDirectory, 0},
                         Row{"pipe", faSysFile, 0}, Row{"link", faDirectory, 0}, Row{"dangling", faSysFile, -1}}) {
    SCOPED_TRACE(row.Name);
    TFindData data;
    ASSERT_TRUE(FindEntry(FTree.Path(row.Name), data));
    EXPECT_EQ(data.Name, row.Name);
    EXPECT_EQ(data.Attributes, row.Attributes);
    if (row.Size >= 0) {
      EXPECT_EQ(data.Size, row.Size);
    }
    // Both times must be filled for every kind of entry, dangling links included.
    EXPECT_NE(data.LastWriteTime, 0);
    EXPECT_NE(data.CreationTime, 0);
  }
}

TEST_F(FilesTest, FindEntryReportsTheLastWriteTimeAsFileTime) {
  FTree.WriteFile("file.txt", "x");
  // 2021-03-04 05:06:07.5 UTC
  struct timespec times[2] = {{1614834367, 500000000}, {1614834367, 500000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, FTree.Path("file.txt").c_str(), times, 0), 0);
  TFindData data;
  ASSERT_TRUE(FindEntry(FTree.Path("file.txt"), data));
  // File times count 100-nanosecond ticks from 1601. The Unix seconds are shifted by 11644473600
  // and scaled by 10000000, and the half second adds 5000000.
  EXPECT_EQ(data.LastWriteTime, (1614834367LL + 11644473600LL) * 10000000 + 5000000);
  // utimensat was given the same time for access and write, so the two fields must match.
  EXPECT_EQ(data.LastAccessTime, data.LastWriteTime);
}

TEST_F(FilesTest, FindEntryDoesNotFindTrailingSeparatorsMissingEntriesOrNul) {
  FTree.MakeFolder("folder");
  for (const std::string& path :
       {FTree.Path("folder/"), FTree.Path("missing"), std::string(), FTree.Path("folder") + std::string(1, '\0')}) {
    TFindData data;
    // Every path here must fail: a trailing separator, a missing name, an empty path, and an
    // embedded NUL. The stale name checks that a failed lookup clears the result rather than
    // leaving old data in it.
    data.Name = "stale";
    EXPECT_FALSE(FindEntry(path, data)) << path;
    EXPECT_TRUE(data.Name.empty());
  }
}

TEST_F(FilesTest, EnumerateFolderGivesEveryEntryOnceWithDotEntries) {
  FTree.WriteFile("a.txt", "abc");
  FTree.WriteFile(".b", "");
  FTree.MakeFolder("c");
  std::map<std::string, TFindData> seen;
  int calls = 0;
  ASSERT_TRUE(EnumerateFolder(FTree.Root(), [&](const TFindData& data) {
    ++calls;
    seen[data.Name] = data;
  }));
  // Five calls: the three entries made above plus . and .., each exactly once.
  EXPECT_EQ(calls, 5);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen["."].Attributes, faDirectory);
  EXPECT_EQ(seen[".."].Attributes, faDirectory);
  EXPECT_EQ(seen["a.txt"].Size, 3);
  EXPECT_EQ(seen[".b"].Attributes, faHidden);
  EXPECT_EQ(seen["c"].Attributes, faDirectory);
  // A missing folder makes the call fail.
  EXPECT_FALSE(EnumerateFolder(FTree.Path("missing"), [](const TFindData&) {}));
}

// Links are followed and marked as links; FindEntryItself sees a link as itself.
TEST_F(FilesTest, LinksAreMarkedWhileEnumeratingAndCanBeLookedUpThemselves) {
  FTree.WriteFile("target.txt", "0123456789");
  FTree.MakeFolder("folder");
  std::filesystem::create_symlink(FTree.Path("target.txt"), FTree.Path("to-file"));
  std::filesystem::create_symlink(FTree.Path("folder"), FTree.Path("to-folder"));
  std::map<std::string, TFindData> seen;
  ASSERT_TRUE(EnumerateFolder(FTree.Root(), [&](const TFindData& data) { seen[data.Name] = data; }));
  EXPECT_EQ(seen["to-file"].Attributes, faSymLink);
  EXPECT_EQ(seen["to-file"].Size, 10);
  EXPECT_EQ(seen["to-folder"].Attributes, faSymLink | faDirectory);
  EXPECT_EQ(seen["target.txt"].Attributes, 0u);
  EXPECT_EQ(seen["folder"].Attributes, faDirectory);

  TFindData itself;
  ASSERT_TRUE(FindEntryItself(FTree.Path("to-file"), itself));
  // Looked at by itself, the link's size is the length of the target path it holds, and the link
  // counts as faSysFile.
  EXPECT_EQ(itself.Size, static_cast<int64_t>(FTree.Path("target.txt").size()));
  EXPECT_EQ(itself.Attributes, faSysFile);
  ASSERT_TRUE(FindEntryItself(FTree.Path("target.txt"), itself));
  EXPECT_EQ(itself.Size, 10);
}

// RMD's removal: an empty folder goes in one step, anything else stays as it is; a link goes
// itself, never what it leads to.
TEST_F(FilesTest, RemoveEmptyFolderRemovesOnlyEmptyFoldersAndLinksThemselves) {
  FTree.MakeFolder("empty");
  FTree.WriteFile("full/f.txt", "kept");
  FTree.MakeFolder("holds-empty/inner");
  FTree.WriteFile("file.txt", "x");
  std::filesystem::create_symlink(FTree.Path("full"), FTree.Path("link"));
  EXPECT_EQ(RemoveEmptyFolder(FTree.Path("empty")), TRemoveFolderResult::Removed);
  EXPECT_FALSE(FTree.Exists("empty"));
  EXPECT_EQ(RemoveEmptyFolder(FTree.Path("full")), TRemoveFolderResult::NotEmpty);
  // A folder that holds only an empty folder still counts as not empty, because removal goes one
  // level only.
  EXPECT_EQ(RemoveEmptyFolder(FTree.Path("holds-empty")), TRemoveFolderResult::NotEmpty);
  EXPECT_EQ(RemoveEmptyFolder(FTree.Path("file.txt")), TRemoveFolderResult::Failed);
  EXPECT_EQ(RemoveEmptyFolder(FTree.Path("missing")), TRemoveFolderResult::Failed);
  EXPECT_EQ(RemoveEmptyFolder(""), TRemoveFolderResult::Failed);
  EXPECT_EQ(FTree.ReadFile("full/f.txt"), "kept");
  EXPECT_TRUE(FTree.Exists("holds-empty/inner"));
  EXPECT_TRUE(FTree.Exists("file.txt"));
  // The link itself goes away, while full/f.txt is checked below to be still in place.
  EXPECT_EQ(RemoveEmptyFolder(FTree.Path("link")), TRemoveFolderResult::Removed);
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(FTree.Path("link"))));
  EXPECT_EQ(FTree.ReadFile("full/f.txt"), "kept");
}

// A large folder is looked up by more than one thread: every entry must still come once, in the
// order the folder is read, with its own size and kind.
TEST_F(FilesTest, EnumerateLargeFolderKeepsTheFolderOrderAndEachEntrysFacts) {
  constexpr int Count = 9000;
  for (int i = 0; i < Count; ++i) {
    const std::string name = "f" + std::to_string(i);
    // f7, f1007 and so on up to f8007 become nine folders. Every other entry is a file of i % 13
    // bytes, so f20 holds 7.
    if (i % 1000 == 7)
      FTree.MakeFolder(name);
    else
      FTree.WriteFile(name, std::string(static_cast<size_t>(i % 13), 'x'));
  }
  std::vector<std::string> folderOrder;
  DIR* folder = opendir(FTree.Root().c_str());
  ASSERT_NE(folder, nullptr);
  while (const dirent* entry = readdir(folder)) folderOrder.emplace_back(entry->d_name);
  closedir(folder);

  std::vector<std::string> order;
  ASSERT_TRUE(EnumerateFolder(FTree.Root(), [&](const TFindData& data) {
    order.push_back(data.Name);
    // Skips . and .., which carry no number to check.
    if (data.Name[0] != 'f') return;
    const int i = std::stoi(data.Name.substr(1));
    const bool isFolder = i % 1000 == 7;
    EXPECT_EQ(data.Attributes, isFolder ? faDirectory : 0u) << data.Name;
    EXPECT_EQ(data.Size, isFolder ? 0 : i % 13) << data.Name;
  }));
  EXPECT_EQ(order, folderOrder);
  // Count plus the two dot entries.
  EXPECT_EQ(order.size(), Count + 2u);
}

TEST_F(FilesTest, StreamReadsWritesSeeksAndResizes) {
  {
    TFileStream stream(FTree.Path("f"), TFileOpenMode::fomCreate);
    stream.Write("hello world", 11);
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_EQ(stream.Position(), 11);
    // Cutting the file to 5 bytes leaves hello. After Seek(1), the first read returns the 4 bytes
    // ello and the next read returns 0 at end of file.
    stream.SetSize(5);
    EXPECT_EQ(stream.PathName(), FTree.Path("f"));
    EXPECT_GE(stream.Handle(), 0);
  }
  // The writing stream was closed at the brace above, because a second open of a held file is
  // refused.
  TFileStream stream(FTree.Path("f"), TFileOpenMode::fomRead);
  stream.Seek(1);
  // Zeroed so that the bytes read form a terminated string for EXPECT_STREQ.
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "ello");
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);
}

TEST_F(FilesTest, OpenModesTreatExistingAndMissingFilesAsDocumented) {
  FTree.WriteFile("f", "old content");
  { TFileStream stream(FTree.Path("f"), TFileOpenMode::fomOpenOrCreate); }
  EXPECT_EQ(FTree.ReadFile("f"), "old content");
  { TFileStream stream(FTree.Path("f"), TFileOpenMode::fomAppend); }
  EXPECT_EQ(FTree.ReadFile("f"), "old content");
  { TFileStream stream(FTree.Path("f"), TFileOpenMode::fomCreate); }
  EXPECT_EQ(FTree.ReadFile("f"), "");
  { TFileStream stream(FTree.Path("new"), TFileOpenMode::fomOpenOrCreate); }
  EXPECT_TRUE(FTree.Exists("new"));

  // Read and Append never create a missing file. They throw with the ENOENT text and the path, and
  // nothing is left behind.
  for (TFileOpenMode mode : {TFileOpenMode::fomRead, TFileOpenMode::fomAppend}) {
    try {
      TFileStream stream(FTree.Path("missing"), mode);
      ADD_FAILURE() << "opened a missing file";
    } catch (const EFileOpenError& error) {
      EXPECT_EQ(error.Description(), std::strerror(ENOENT));
      EXPECT_EQ(error.PathName(), FTree.Path("missing"));
    }
  }
  EXPECT_FALSE(FTree.Exists("missing"));
}

TEST_F(FilesTest, SecondOpenOfALockedFileFailsAndNeverTruncatesIt) {
  FTree.WriteFile("f", "being read");
  // The reader holds the file for the whole loop. Every mode, Create included, must be refused
  // with the EWOULDBLOCK text and must leave the content intact.
  TFileStream reader(FTree.Path("f"), TFileOpenMode::fomRead);
  for (TFileOpenMode mode :
       {TFileOpenMode::fomRead, TFileOpenMode::fomCreate, TFileOpenMode::fomAppend, TFileOpenMode::fomOpenOrCreate}) {
    try {
      TFileStream second(FTree.Path("f"), mode);
      ADD_FAILURE() << "second open succeeded";
    } catch (const EFileOpenError& error) {
      EXPECT_EQ(error.Description(), std::strerror(EWOULDBLOCK));
    }
  }
  EXPECT_EQ(FTree.ReadFile("f"), "being read");
}

TEST_F(FilesTest, StreamsRefuseFoldersAndFifosWithoutBlocking) {
  FTree.MakeFolder("folder");
  ASSERT_EQ(mkfifo(FTree.Path("pipe").c_str(), 0600), 0);
  for (const char* name : {"folder", "pipe"})
    for (TFileOpenMode mode : {TFileOpenMode::fomRead, TFileOpenMode::fomCreate, TFileOpenMode::fomAppend}) {
      SCOPED_TRACE(name);
      // A fifo opened for reading could wait for a writer, so each mode must throw instead of
      // hanging.
      EXPECT_THROW(TFileStream(FTree.Path(name), mode), EFileOpenError);
    }
}

TEST_F(FilesTest, DeleteEntryRemovesFoldersButNotWhatLinksInsidePointTo) {
  FTree.MakeFolder("outside");
  FTree.WriteFile("outside/keep.txt", "keep");
  FTree.MakeFolder("victim/sub");
  FTree.WriteFile("victim/sub/f", "x");
  // The link inside victim points to outside. Deleting victim must remove the link without
  // following it.
  std::filesystem::create_symlink(FTree.Path("outside"), FTree.Path("victim/link"));
  EXPECT_TRUE(DeleteEntry(FTree.Path("victim")));
  EXPECT_FALSE(FTree.Exists("victim"));
  EXPECT_EQ(FTree.ReadFile("outside/keep.txt"), "keep");
  // A second delete fails because nothing is left.
  EXPECT_FALSE(DeleteEntry(FTree.Path("victim")));
}

TEST_F(FilesTest, MoveEntryReplacesFilesAndEmptyFoldersOnly) {
  FTree.WriteFile("a", "new");
  FTree.WriteFile("b", "old");
  EXPECT_TRUE(MoveEntry(FTree.Path("a"), FTree.Path("b")));
  EXPECT_EQ(FTree.ReadFile("b"), "new");
  EXPECT_FALSE(FTree.Exists("a"));

  FTree.MakeFolder("empty");
  // A file may replace an empty folder; afterwards empty is a file holding new.
  EXPECT_TRUE(MoveEntry(FTree.Path("b"), FTree.Path("empty")));
  EXPECT_EQ(FTree.ReadFile("empty"), "new");

  FTree.MakeFolder("src");
  FTree.WriteFile("src/y", "y");
  FTree.MakeFolder("dst");
  // A folder may replace an empty folder. The snapshot then shows src gone and its content under
  // dst.
  EXPECT_TRUE(MoveEntry(FTree.Path("src"), FTree.Path("dst")));
  EXPECT_EQ(FTree.ReadFile("dst/y"), "y");
  EXPECT_EQ(FTree.Snapshot(), "dst\ndst/y\nempty\n");
}

// A folder that holds anything is never replaced, neither by a file nor by a folder: what it holds
// would be lost.
TEST_F(FilesTest, MoveEntryKeepsAFolderThatHoldsAnything) {
  FTree.WriteFile("file", "f");
  FTree.MakeFolder("folder/sub");
  FTree.WriteFile("folder/sub/s", "s");
  FTree.MakeFolder("full/inner");
  FTree.WriteFile("full/precious", "p");
  FTree.MakeFolder("holds-empty-folder/empty");
  const std::string before = FTree.Snapshot();
  EXPECT_FALSE(MoveEntry(FTree.Path("file"), FTree.Path("full")));
  EXPECT_FALSE(MoveEntry(FTree.Path("folder"), FTree.Path("full")));
  EXPECT_FALSE(MoveEntry(FTree.Path("file"), FTree.Path("holds-empty-folder")));
  EXPECT_FALSE(MoveEntry(FTree.Path("folder"), FTree.Path("holds-empty-folder")));
  EXPECT_EQ(FTree.Snapshot(), before);
  EXPECT_EQ(FTree.ReadFile("full/precious"), "p");
  // IsEmptyFolder is true only for a real empty folder. It is false for a folder holding a folder,
  // for a file and for a missing path.
  EXPECT_FALSE(IsEmptyFolder(FTree.Path("full")));
  EXPECT_TRUE(IsEmptyFolder(FTree.Path("holds-empty-folder/empty")));
  EXPECT_FALSE(IsEmptyFolder(FTree.Path("file")));
  EXPECT_FALSE(IsEmptyFolder(FTree.Path("missing")));
}

TEST_F(FilesTest, FailedMoveLosesNothing) {
  FTree.MakeFolder("parent/child");
  FTree.WriteFile("parent/child/f", "f");
  const std::string before = FTree.Snapshot();
  // Into its own subtree, and onto its own ancestor (the target is in the way and holds the source).
  EXPECT_FALSE(MoveEntry(FTree.Path("parent"), FTree.Path("parent/child/inside")));
  EXPECT_FALSE(MoveEntry(FTree.Path("parent/child"), FTree.Path("parent")));
  // A missing source fails without creating the target.
  EXPECT_FALSE(MoveEntry(FTree.Path("missing"), FTree.Path("x")));
  EXPECT_EQ(FTree.Snapshot(), before);
}

TEST_F(FilesTest, MoveEntryCopiesAcrossFileSystems) {
  const std::string other = "/dev/shm";
  struct stat here {
  }, there{};
  // /dev/shm serves as a second file system only when its device differs from the tree's;
  // otherwise the test is skipped.
  if (stat(FTree.Root().c_str(), &here) != 0 || stat(other.c_str(), &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system to move to";
  FTree.MakeFolder("tree/sub");
  FTree.WriteFile("tree/sub/f", "payload");
  // The process id keeps the target name apart from other processes using /dev/shm.
  const std::string target = other + "/kobix-move-" + std::to_string(getpid());
  ASSERT_TRUE(MoveEntry(FTree.Path("tree"), target));
  EXPECT_FALSE(FTree.Exists("tree"));
  TFindData data;
  EXPECT_TRUE(FindEntry(target + "/sub/f", data));
  EXPECT_EQ(data.Size, 7);
  // Moving back checks the copy in the other direction and that the content survived both moves.
  ASSERT_TRUE(MoveEntry(target, FTree.Path("back")));
  EXPECT_EQ(FTree.ReadFile("back/sub/f"), "payload");
}

TEST_F(FilesTest, MakeDirectoriesCreatesParentsAndAcceptsExistingFolders) {
  EXPECT_TRUE(MakeDirectories(FTree.Path("a/b/c")));
  EXPECT_TRUE(std::filesystem::is_directory(FTree.Path("a/b/c")));
  EXPECT_TRUE(MakeDirectories(FTree.Path("a/b")));
  FTree.WriteFile("file", "");
  // A file in the way makes the call fail, both at the path itself and as a parent.
  EXPECT_FALSE(MakeDirectories(FTree.Path("file")));
  EXPECT_FALSE(MakeDirectories(FTree.Path("file/sub")));
}

TEST_F(FilesTest, SettingTimesWritesUtcAndCreationTimeIsRefused) {
  FTree.WriteFile("f", "");
  TDateTime when;
  // A leap day with 250 ms, and a time before 1970 with 500 ms, must both come back unchanged
  // through the stored file times.
  ASSERT_TRUE(TryEncodeDateTime({2020, 2, 29, 23, 59, 58, 250}, when));
  ASSERT_TRUE(SetLastWriteTime(FTree.Path("f"), when));
  TDateTime before1970;
  ASSERT_TRUE(TryEncodeDateTime({1960, 1, 1, 0, 0, 0, 500}, before1970));
  ASSERT_TRUE(SetLastAccessTime(FTree.Path("f"), before1970));
  TFindData data;
  ASSERT_TRUE(FindEntry(FTree.Path("f"), data));
  EXPECT_EQ(DateTimeFromFileTime(data.LastWriteTime), when);
  EXPECT_EQ(DateTimeFromFileTime(data.LastAccessTime), before1970);
  // Creation time cannot be set, so this call returns false.
  EXPECT_FALSE(SetCreationTime(FTree.Path("f"), when));
  // Setting a time on a missing path fails and does not create the file.
  EXPECT_FALSE(SetLastWriteTime(FTree.Path("missing"), when));
  EXPECT_FALSE(FTree.Exists("missing"));
}

}  // namespace
}  // namespace kobix::platform
