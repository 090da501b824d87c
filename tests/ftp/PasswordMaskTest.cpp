// Passwords never reach a log: the trace capture masks the argument of every PASS line it
// receives, however the client's bytes are split into reads.

#include "ftp/server/PasswordMask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kobix::ftp {
namespace {

struct TMaskCase {
  const char* Name;
  std::vector<std::string> Reads;  // the bytes as they arrive, one string per read
  std::vector<std::string> Shown;  // what each read is traced as
  friend std::ostream& operator<<(std::ostream& AOut, const TMaskCase& ACase) { return AOut << ACase.Name; }
};

class PasswordMask : public ::testing::TestWithParam<TMaskCase> {};

TEST_P(PasswordMask, HidesEveryPasswordAndNothingElse) {
  TIdPasswordMask mask;
  std::vector<std::string> shown;
  for (const std::string& read : GetParam().Reads) shown.push_back(mask.Mask(read));
  EXPECT_EQ(shown, GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PasswordMask,
    ::testing::Values(
        TMaskCase{"OneLine", {"PASS s3cret\r\n"}, {"PASS ****\r\n"}},
        TMaskCase{"AnyCase", {"pass s3cret\r\n", "PaSs x\r\n"}, {"pass ****\r\n", "PaSs ****\r\n"}},
        TMaskCase{"WithBlanks", {"PASS   two words  \r\n"}, {"PASS ****\r\n"}},
        TMaskCase{"EmptyArgument", {"PASS \r\n"}, {"PASS ****\r\n"}},
        TMaskCase{"NoArgument", {"PASS\r\n"}, {"PASS\r\n"}},
        TMaskCase{"OtherCommands",
                  {"USER bob\r\nPASSWORD x\r\nNOOP PASS y\r\n"},
                  {"USER bob\r\nPASSWORD x\r\nNOOP PASS y\r\n"}},
        TMaskCase{
            "AmongOthersInOneRead", {"USER bob\r\nPASS s3cret\r\nNOOP\r\n"}, {"USER bob\r\nPASS ****\r\nNOOP\r\n"}},
        TMaskCase{"SplitInTheArgument", {"PASS s3", "cr", "et\r\nNOOP\r\n"}, {"PASS ****", "", "\r\nNOOP\r\n"}},
        TMaskCase{"SplitInTheVerb", {"PA", "SS", " s3cret\r\n"}, {"PA", "SS", " ****\r\n"}},
        TMaskCase{
            "ByteAtATime", {"P", "A", "S", "S", " ", "x", "\r", "\n"}, {"P", "A", "S", "S", " ****", "", "\r", "\n"}},
        TMaskCase{"BareLineFeeds", {"PASS a\nPASS b\n"}, {"PASS ****\nPASS ****\n"}},
        TMaskCase{"AfterALongLine",
                  {std::string(100, 'x') + "\r\nPASS p\r\n"},
                  {std::string(100, 'x') + "\r\nPASS ****\r\n"}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace kobix::ftp
