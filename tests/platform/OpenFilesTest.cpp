// The registry of files open for transfers: one use at a time per file, a folder counts as in use
// while anything inside it is, and a stream records its use for as long as it lives.

#include "platform/Files.h"
#include "platform/OpenFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/TempTree.h"

namespace kobix::platform {
namespace {

TEST(OpenFiles, AFileInUseAdmitsNoSecondUse) {
  TOpenFiles registry;
  ASSERT_TRUE(registry.Acquire("/s/a.bin", TFileUse::Read));
  EXPECT_FALSE(registry.Acquire("/s/a.bin", TFileUse::Read));
  EXPECT_FALSE(registry.Acquire("/s/a.bin", TFileUse::Write));
  registry.Release("/s/a.bin", TFileUse::Read);
  ASSERT_TRUE(registry.Acquire("/s/a.bin", TFileUse::Write));
  EXPECT_FALSE(registry.Acquire("/s/a.bin", TFileUse::Read));
  registry.Release("/s/a.bin", TFileUse::Write);
  EXPECT_FALSE(registry.InUse("/s/a.bin"));
}

TEST(OpenFiles, FoldersHoldingAFileInUseAreInUseButNeighboursAreNot) {
  TOpenFiles registry;
  ASSERT_TRUE(registry.Acquire("/s/d/e/f.bin", TFileUse::Write));
  for (const char* path : {"/s/d/e/f.bin", "/s/d/e", "/s/d/", "/s/d", "/s", "/"})
    EXPECT_TRUE(registry.InUse(path)) << path;
  // Names that only begin the same sort between the folder and its contents.
  ASSERT_TRUE(registry.Acquire("/s/d-x", TFileUse::Read));
  registry.Release("/s/d-x", TFileUse::Read);
  for (const char* path : {"/s/d-x", "/s/d/e/f", "/s/d/e/f.bin2", "/s/d/ee", "/t"})
    EXPECT_FALSE(registry.InUse(path)) << path;
  bool ran = false;
  EXPECT_FALSE(registry.RunUnlessInUse({"/t", "/s/d"}, [&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(registry.RunUnlessInUse({"/t", "/s/d-x"}, [&] { ran = true; }));
  EXPECT_TRUE(ran);
}

// A stream records its file under its real location, so a second stream through a link to the same
// file is refused with the sharing error, and the record ends with the stream.
TEST(OpenFiles, StreamsRecordTheirFileWhereItReallyLies) {
  kobix::test::TTempTree tree;
  tree.WriteFile("real/f.bin", "data");
  std::filesystem::create_directory_symlink(tree.Path("real"), tree.Path("link"));
  const std::string location = RealLocation(tree.Path("real/f.bin"));
  {
    TFileStream reading(tree.Path("link/f.bin"), TFileOpenMode::fomRead);
    EXPECT_TRUE(TOpenFiles::Instance().InUse(location));
    EXPECT_TRUE(TOpenFiles::Instance().InUse(RealLocation(tree.Path("link"))));
    try {
      TFileStream second(tree.Path("real/f.bin"), TFileOpenMode::fomRead);
      ADD_FAILURE() << "a second stream of the file was opened";
    } catch (const EFileOpenError& error) {
      EXPECT_EQ(error.code().value(), EWOULDBLOCK);
    }
  }
  EXPECT_FALSE(TOpenFiles::Instance().InUse(location));
  TFileStream again(tree.Path("real/f.bin"), TFileOpenMode::fomAppend);
}

TEST(OpenFiles, RealLocationResolvesLinksAndMissingTails) {
  kobix::test::TTempTree tree;
  tree.MakeFolder("real/sub");
  std::filesystem::create_directory_symlink(tree.Path("real"), tree.Path("link"));
  std::filesystem::create_symlink(tree.Path("nowhere"), tree.Path("dangling"));
  const std::string real = RealLocation(tree.Path("real"));
  EXPECT_EQ(RealLocation(tree.Path("link/sub")), real + "/sub");
  EXPECT_EQ(RealLocation(tree.Path("link/new/deeper.txt")), real + "/new/deeper.txt");
  EXPECT_EQ(RealLocation(tree.Path("dangling")), "");
  EXPECT_EQ(RealLocation(tree.Path("dangling/x")), "");
}

}  // namespace
}  // namespace kobix::platform
