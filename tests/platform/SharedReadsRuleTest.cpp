// The shared-reads rule of the registry of open files: readers admit readers, a writer admits no
// one and is admitted by no one; the streams' file locks follow the same rule.

#include "platform/Files.h"
#include "platform/OpenFiles.h"

#include <gtest/gtest.h>

#include "common/TempTree.h"

namespace kobix::platform {
namespace {

TEST(SharedReadsRule, ReadersShareAndWritersStayAlone) {
  TOpenFiles registry;
  registry.SetSharedReads(true);
  ASSERT_TRUE(registry.Acquire("/s/a.bin", TFileUse::Read));
  EXPECT_TRUE(registry.Acquire("/s/a.bin", TFileUse::Read));
  EXPECT_FALSE(registry.Acquire("/s/a.bin", TFileUse::Write));
  registry.Release("/s/a.bin", TFileUse::Read);
  EXPECT_FALSE(registry.Acquire("/s/a.bin", TFileUse::Write)) << "one reader is left";
  registry.Release("/s/a.bin", TFileUse::Read);
  EXPECT_FALSE(registry.InUse("/s/a.bin"));
  ASSERT_TRUE(registry.Acquire("/s/a.bin", TFileUse::Write));
  EXPECT_FALSE(registry.Acquire("/s/a.bin", TFileUse::Read));
  EXPECT_FALSE(registry.Acquire("/s/a.bin", TFileUse::Write));
}

TEST(SharedReadsRule, StreamsOfOneFileShareOnlyWhenSwitchedOn) {
  kobix::test::TTempTree tree;
  tree.WriteFile("f.bin", "data");
  const std::string path = tree.Path("f.bin");
  TOpenFiles::Instance().SetSharedReads(true);
  {
    TFileStream first(path, TFileOpenMode::fomRead);
    TFileStream second(path, TFileOpenMode::fomRead);
    EXPECT_THROW(TFileStream(path, TFileOpenMode::fomAppend), EFileOpenError);
  }
  TOpenFiles::Instance().SetSharedReads(false);
  TFileStream only(path, TFileOpenMode::fomRead);
  EXPECT_THROW(TFileStream(path, TFileOpenMode::fomRead), EFileOpenError);
}

}  // namespace
}  // namespace kobix::platform
