// The one-lookup way to a shared folder's files: it decides "inside" only for paths without any
// link below the folder, and leaves every link (inside, to another folder, dangling, out; absolute
// or relative) to the full resolution.

#include "platform/Beneath.h"
#include "platform/Files.h"
#include "platform/OpenFiles.h"
#include "platform/OwnedHandles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/TempTree.h"
#include "common/WithoutOpenat2.h"

namespace kobix::platform {
namespace {

namespace fs = std::filesystem;
using kobix::test::TTempTree;

// shared/ is the folder looked in; other/ is a second shared folder and outside.txt lies beside
// both. The links below shared/ are the kinds a user's folder may hold.
class LookupsWithoutLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    FTree.WriteFile("shared/file.txt", "hello");
    FTree.WriteFile("shared/sub/deep.txt", "deep");
    FTree.WriteFile("other/o.txt", "other");
    FTree.WriteFile("outside.txt", "sentinel");
    ASSERT_EQ(mkfifo(FTree.Path("shared/fifo").c_str(), 0600), 0);
    fs::create_directory_symlink(FTree.Path("shared/sub"), FTree.Path("shared/inside"));
    fs::create_directory_symlink("sub", FTree.Path("shared/inside-relative"));
    fs::create_directory_symlink(FTree.Path("other"), FTree.Path("shared/to-other"));
    fs::create_symlink(FTree.Path("nowhere.txt"), FTree.Path("shared/dangling"));
    fs::create_symlink("nowhere.txt", FTree.Path("shared/dangling-relative"));
    fs::create_symlink(FTree.Path("outside.txt"), FTree.Path("shared/out"));
    fs::create_symlink("../outside.txt", FTree.Path("shared/out-relative"));
    fs::create_symlink("file.txt", FTree.Path("shared/same-folder"));
    fs::create_directory_symlink(FTree.Path("shared"), FTree.Path("linked-shared"));
  }
  std::string Shared() const { return FTree.Path("shared"); }
  TTempTree FTree;
};

struct TLookupCase {
  std::string Relative;
  int Error;  // 0: opened
};

// The lookup itself: a link of any kind on the way ends it (ELOOP) before the kernel follows it,
// a path that could climb or start anywhere else never reaches the kernel, and a missing name is
// the usual error of open(2).
TEST_F(LookupsWithoutLinks, LookupOpensOnlyPlainPathsAndNamesWhyItRefuses) {
  const TOwnedDescriptor folder(OpenFolderForLookups(Shared()));
  ASSERT_TRUE(folder.Valid());
  for (const TLookupCase& row : {
           TLookupCase{"file.txt", 0},
           {"sub", 0},
           {"sub/deep.txt", 0},
           {"inside/deep.txt", ELOOP},  // an absolute link that stays inside
           {"inside-relative/deep.txt", ELOOP},
           {"same-folder", ELOOP},
           {"to-other/o.txt", ELOOP},
           {"out", ELOOP},           // an absolute link out of the folder
           {"out-relative", ELOOP},  // a relative link that climbs out of it
           {"dangling", ELOOP},
           {"dangling-relative", ELOOP},
           {"missing.txt", ENOENT},
           {"sub/missing/deeper.txt", ENOENT},
           {"file.txt/below", ENOTDIR},
           {"../outside.txt", EINVAL},
           {"sub/../../outside.txt", EINVAL},
           {"sub/..", EINVAL},
           {"./file.txt", EINVAL},
           {"sub//deep.txt", EINVAL},
           {"sub/", EINVAL},
           {"", EINVAL},
           {FTree.Path("outside.txt"), EINVAL},  // an absolute path
           {std::string("file.txt\0/../x", 14), EINVAL},
       }) {
    SCOPED_TRACE(row.Relative);
    errno = 0;
    const TOwnedDescriptor opened(OpenWithoutLinks(folder.Get(), row.Relative, O_RDONLY));
    EXPECT_EQ(opened.Valid() ? 0 : errno, row.Error);
  }
  // A file made by the lookup lands in the folder with the mode asked for (less the umask); one a
  // link would have led elsewhere is not made.
  const mode_t mask = umask(022);
  const TOwnedDescriptor created(OpenWithoutLinks(folder.Get(), "sub/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0640));
  umask(mask);
  ASSERT_TRUE(created.Valid());
  EXPECT_EQ(fs::status(FTree.Path("shared/sub/new.txt")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  errno = 0;
  const TOwnedDescriptor filled(OpenWithoutLinks(folder.Get(), "dangling", O_WRONLY | O_CREAT, 0644));
  const int error = errno;
  EXPECT_FALSE(filled.Valid());
  EXPECT_EQ(error, ELOOP);
  EXPECT_FALSE(FTree.Exists("nowhere.txt"));
}

// On a kernel without the lookup every question goes back to the full resolution: nothing is
// decided or opened here, and nothing is made.
TEST_F(LookupsWithoutLinks, KernelWithoutTheLookupLeavesEverythingToTheFullResolution) {
  const bool ran = kobix::test::RunWithoutOpenat2([&] {
    const TOwnedDescriptor folder(OpenFolderForLookups(Shared()));
    ASSERT_TRUE(folder.Valid());
    errno = 0;
    const TOwnedDescriptor opened(OpenWithoutLinks(folder.Get(), "file.txt", O_RDONLY));
    const int error = errno;
    EXPECT_FALSE(opened.Valid());
    EXPECT_EQ(error, ENOSYS);
    for (const char* relative : {"file.txt", "sub/deep.txt", "missing.txt", "sub/missing/deeper.txt", "out"}) {
      SCOPED_TRACE(relative);
      EXPECT_FALSE(LiesInsideWithoutLinks(Shared(), relative));
      EXPECT_EQ(TFileStream::OpenWithoutLinks(Shared(), relative, Shared() + "/" + relative, TFileOpenMode::fomRead),
                nullptr);
    }
    EXPECT_EQ(TFileStream::OpenWithoutLinks(Shared(), "new.txt", Shared() + "/new.txt", TFileOpenMode::fomCreate),
              nullptr);
    EXPECT_FALSE(FTree.Exists("shared/new.txt"));
    EXPECT_FALSE(TOpenFiles::Instance().InUse(fs::canonical(Shared()).string()));
    // The full resolution works without it.
    EXPECT_EQ(RealLocation(Shared() + "/inside/deep.txt"), fs::canonical(FTree.Path("shared/sub/deep.txt")).string());
  });
  if (!ran) GTEST_SKIP() << "this host cannot take openat2 away from a thread";
}

struct TPlacementCase {
  const char* Relative;
  bool Inside;  // decided inside; false leaves it to the full resolution
};

TEST_F(LookupsWithoutLinks, DecideOnlyPathsWithoutLinks) {
  for (const TPlacementCase& row : {
           TPlacementCase{"", true},
           {"file.txt", true},
           {"sub", true},
           {"sub/deep.txt", true},
           {"fifo", true},
           {"missing.txt", true},             // would be created inside
           {"sub/missing/deeper.txt", true},  // its deepest existing parent is inside
           {"file.txt/below", true},          // a file where a folder should be
           {"inside", false},                 // a link inside the folder
           {"inside/deep.txt", false},
           {"inside-relative/deep.txt", false},
           {"same-folder", false},
           {"to-other/o.txt", false},  // a link to another shared folder
           {"dangling", false},        // a dangling link
           {"dangling-relative", false},
           {"dangling/below", false},
           {"out", false},  // a link out
           {"out-relative", false},
           {"../outside.txt", false},  // not a plain path: the full resolution decides
           {"sub/../file.txt", false},
           {"./file.txt", false},
           {"sub//deep.txt", false},
       }) {
    SCOPED_TRACE(row.Relative);
    EXPECT_EQ(LiesInsideWithoutLinks(Shared(), row.Relative), row.Inside);
  }
  // The folder itself may be reached through a link; a missing folder decides nothing.
  EXPECT_TRUE(LiesInsideWithoutLinks(FTree.Path("linked-shared"), "sub/deep.txt"));
  EXPECT_FALSE(LiesInsideWithoutLinks(FTree.Path("missing-folder"), "file.txt"));
  EXPECT_FALSE(LiesInsideWithoutLinks(FTree.Path("shared/file.txt"), "x"));
}

TEST_F(LookupsWithoutLinks, OpenOnlyRegularFilesWithoutLinksAndCreateNothingElsewhere) {
  for (const char* relative :
       {"inside/deep.txt", "inside-relative/deep.txt", "to-other/o.txt", "dangling", "dangling-relative", "out",
        "out-relative", "same-folder", "sub", "fifo", "missing.txt", "file.txt/below", "../outside.txt"}) {
    SCOPED_TRACE(relative);
    const std::string path = Shared() + "/" + relative;
    EXPECT_EQ(TFileStream::OpenWithoutLinks(Shared(), relative, path, TFileOpenMode::fomRead), nullptr);
    EXPECT_EQ(TFileStream::OpenWithoutLinks(Shared(), relative, path, TFileOpenMode::fomAppend), nullptr);
  }
  for (const char* relative : {"dangling", "dangling-relative", "out", "out-relative", "to-other/new.txt"}) {
    SCOPED_TRACE(relative);
    EXPECT_EQ(TFileStream::OpenWithoutLinks(Shared(), relative, Shared() + "/" + relative, TFileOpenMode::fomCreate),
              nullptr);
  }
  EXPECT_FALSE(FTree.Exists("nowhere.txt"));
  EXPECT_FALSE(FTree.Exists("other/new.txt"));
  EXPECT_EQ(FTree.ReadFile("outside.txt"), "sentinel");

  auto stream =
      TFileStream::OpenWithoutLinks(Shared(), "sub/deep.txt", Shared() + "/sub/deep.txt", TFileOpenMode::fomRead);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->SizeWhenOpened(), 4);
  EXPECT_EQ(stream->PathName(), Shared() + "/sub/deep.txt");
  char buffer[8] = {};
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "deep");

  // Writing modes as the constructor's: create replaces, keep-existing keeps, both make new files.
  {
    auto created =
        TFileStream::OpenWithoutLinks(Shared(), "file.txt", Shared() + "/file.txt", TFileOpenMode::fomCreate);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->SizeWhenOpened(), 0);
    created->Write("new", 3);
  }
  EXPECT_EQ(FTree.ReadFile("shared/file.txt"), "new");
  {
    auto kept = TFileStream::OpenWithoutLinks(Shared(), "sub/new.txt", Shared() + "/sub/new.txt",
                                              TFileOpenMode::fomOpenOrCreate);
    ASSERT_NE(kept, nullptr);
  }
  EXPECT_TRUE(FTree.Exists("shared/sub/new.txt"));
}

TEST_F(LookupsWithoutLinks, OpenedFileIsLockedAndRecordedWhereItReallyLies) {
  // Reached through the linked folder, the file is still recorded at its real place: a delete of
  // the real folder finds it in use, and a second open, either way, is refused.
  auto stream = TFileStream::OpenWithoutLinks(FTree.Path("linked-shared"), "file.txt",
                                              FTree.Path("linked-shared/file.txt"), TFileOpenMode::fomRead);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(TOpenFiles::Instance().InUse(fs::canonical(FTree.Path("shared")).string()));
  try {
    TFileStream second(Shared() + "/file.txt", TFileOpenMode::fomCreate);
    ADD_FAILURE() << "second open succeeded";
  } catch (const EFileOpenError& error) {
    EXPECT_EQ(error.Description(), std::strerror(EWOULDBLOCK));
  }
  try {
    TFileStream::OpenWithoutLinks(Shared(), "file.txt", Shared() + "/file.txt", TFileOpenMode::fomCreate);
    ADD_FAILURE() << "second open succeeded";
  } catch (const EFileOpenError& error) {
    EXPECT_EQ(error.Description(), std::strerror(EWOULDBLOCK));
    EXPECT_EQ(error.PathName(), Shared() + "/file.txt");
  }
  EXPECT_EQ(FTree.ReadFile("shared/file.txt"), "hello");
  stream.reset();
  EXPECT_FALSE(TOpenFiles::Instance().InUse(fs::canonical(FTree.Path("shared")).string()));
}

}  // namespace
}  // namespace kobix::platform
