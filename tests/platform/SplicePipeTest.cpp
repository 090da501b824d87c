#include "platform/SplicePipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "common/TempTree.h"

namespace kobix::platform {
namespace {

using kobix::test::TTempTree;

// The file an upload's bytes are moved into: one that takes a splice, and one that refuses it (a
// file opened for appending), which gets the same bytes through a buffer.
struct TTargetCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TTargetCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  int ExtraFlags;
};

class SplicePipeTest : public ::testing::TestWithParam<TTargetCase> {
 protected:
  TTempTree FTree;
};

TEST_P(SplicePipeTest, MovesWhatArrivedIntoTheFileAtItsPosition) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
  const TOwnedDescriptor client(ends[0]);
  const TOwnedDescriptor server(ends[1]);
  FTree.WriteFile("upload.bin", "kept:");
  const TOwnedDescriptor file(open(FTree.Path("upload.bin").c_str(), O_WRONLY | O_CLOEXEC | GetParam().ExtraFlags));
  ASSERT_TRUE(file.Valid());
  ASSERT_EQ(lseek(file.Get(), 5, SEEK_SET), 5);

  TSplicePipe pipe(64 * 1024);
  ASSERT_TRUE(pipe.Open());
  EXPECT_EQ(pipe.TryFill(server.Get()), std::nullopt) << "nothing has arrived yet";
  std::string sent;
  for (int i = 0; i < 3; ++i) {
    // Pieces that are not a multiple of a memory page.
    const std::string piece(40000 + static_cast<size_t>(i), static_cast<char>('a' + i));
    ASSERT_EQ(write(client.Get(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    for (size_t moved = 0; moved < piece.size();) {
      const std::optional<size_t> count = pipe.TryFill(server.Get());
      ASSERT_TRUE(count && *count > 0);
      moved += *count;
      pipe.Drain(file.Get());
    }
    sent += piece;
  }
  ASSERT_EQ(shutdown(client.Get(), SHUT_WR), 0);
  EXPECT_EQ(pipe.TryFill(server.Get()), size_t{0}) << "the peer has closed its side";
  EXPECT_EQ(FTree.ReadFile("upload.bin"), "kept:" + sent);
  EXPECT_EQ(lseek(file.Get(), 0, SEEK_CUR), static_cast<off_t>(5 + sent.size()));
}

INSTANTIATE_TEST_SUITE_P(Targets, SplicePipeTest,
                         ::testing::Values(TTargetCase{"TakesSplice", 0}, TTargetCase{"RefusesSplice", O_APPEND}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace kobix::platform
