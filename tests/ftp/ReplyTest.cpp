/*
 * Checks how TIdReplyFTP lays out a code and its text lines as CRLF-ended wire lines under each
 * reply format. It also checks the fallback texts picked by a code's hundreds, how text splits at
 * line breaks, when a new code empties the text, and that textual codes outside the valid range
 * raise EIdException.
 */
#include "ftp/server/Errors.h"
#include "ftp/server/Reply.h"

#include <gtest/gtest.h>

namespace kobix::ftp {
namespace {

// One row of the layout table; operator<< prints only Name, so a failing row is reported by name.
struct TLayoutCase {
  friend std::ostream& operator<<(std::ostream& AOut, const TLayoutCase& ACase) { return AOut << ACase.Name; }
  const char* Name;
  int Code;
  std::vector<std::string> Lines;
  TIdReplyRFCFormat Format;
  std::string Wire;
};

class ReplyLayoutTest : public testing::TestWithParam<TLayoutCase> {};

// Text is assigned after SetCode because a SetCode that changes the code empties the text, as
// ChangingTheCodeEmptiesTheTextKeepingItDoesNot shows.
TEST_P(ReplyLayoutTest, FormatsTheWireLines) {
  const auto& c = GetParam();
  TIdReplyFTP reply;
  reply.SetCode(c.Code);
  reply.Text() = c.Lines;
  reply.SetReplyFormat(c.Format);
  EXPECT_EQ(reply.FormattedReply(), c.Wire);
}

// IndentedMultiLine: 211 with A, B, C, D gives "211-A", then " B" and " C" with a leading space
// and no code, then "211 D". With two lines there are no middle lines, so the indented form
// matches the normal one. Code 0 writes the lines bare.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyLayoutTest,
    testing::Values(
        TLayoutCase{"NoCodeKeepsLines", 0, {"a", "b"}, rfNormal, "a\r\nb\r\n"},
        TLayoutCase{"CodeWithoutText", 200, {}, rfNormal, "200\r\n"},
        TLayoutCase{"OneLine", 200, {"Ok"}, rfNormal, "200 Ok\r\n"},
        TLayoutCase{"NormalMultiLine", 220, {"Hello", "World"}, rfNormal, "220-Hello\r\n220 World\r\n"},
        TLayoutCase{"IndentedMultiLine", 211, {"A", "B", "C", "D"}, rfIndentMidLines, "211-A\r\n B\r\n C\r\n211 D\r\n"},
        TLayoutCase{"IndentedTwoLines", 250, {"Begin", "End"}, rfIndentMidLines, "250-Begin\r\n250 End\r\n"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Only the hundreds digit picks the text: 226 gets the 2xx text, and 600 and 999 get no lines at
// all.
TEST(ReplyTest, FallbackTextsByHundreds) {
  const std::vector<std::pair<int, std::vector<std::string>>> cases = {{150, {"Information"}},
                                                                       {226, {"Ok"}},
                                                                       {350, {"Temporary Error"}},
                                                                       {425, {"Permanent Error"}},
                                                                       {550, {"Unknown Internal Error"}},
                                                                       {600, {}},
                                                                       {999, {}}};
  for (const auto& [code, text] : cases) {
    TIdReplyFTP reply(code);
    reply.FillFallbackText();
    EXPECT_EQ(reply.Text(), text) << code;
  }
}

TEST(ReplyTest, TextSplitsAtEveryLineBreakWithoutTrailingEmptyLine) {
  // CRLF, a lone CR and a lone LF each end a line; the final LF adds no empty fifth line, and an
  // empty string gives zero lines, not one empty line.
  TIdReplyFTP reply(220, "a\r\nb\rc\nd\n");
  EXPECT_EQ(reply.Text(), (std::vector<std::string>{"a", "b", "c", "d"}));
  reply.SetText("");
  EXPECT_TRUE(reply.Text().empty());
}

TEST(ReplyTest, ChangingTheCodeEmptiesTheTextKeepingItDoesNot) {
  TIdReplyFTP reply(200, "kept");
  reply.SetCode(200);
  EXPECT_EQ(reply.Text().size(), 1u);
  reply.SetCode(250);
  EXPECT_TRUE(reply.Text().empty());
}

// "99" and "1000" fall outside three digits and "2x0" is not all digits; the message appends the
// refused text as given.
TEST(ReplyTest, CodesOutsideTheValidRangeAreRefused) {
  TIdReplyFTP reply;
  EXPECT_THROW(reply.SetCode("99"), EIdException);
  EXPECT_THROW(reply.SetCode("1000"), EIdException);
  EXPECT_THROW(reply.SetCode("2x0"), EIdException);
  try {
    reply.SetCode("42");
  } catch (const EIdException& e) {
    EXPECT_STREQ(e.what(), "Reply Code is not valid: 42");
  }
}

}  // namespace
}  // namespace kobix::ftp
