/*
 * Tests the MLS timestamp helpers. ParseMLSTimestamp reads digits at fixed positions into a
 * TDateTime and raises EConvertError for impossible dates. FormatMLSTimestamp writes fourteen
 * digits, and milliseconds only when they are not zero. IsValidMLSTimestamp checks field ranges by
 * shape alone. ParseMDTMCandidate accepts fourteen digits with an optional signed minute offset.
 * Expected values are encoded through Make, so the tests compare TDateTime values, and each format
 * row is also parsed back to check that the two functions agree.
 */
#include "ftp/commands/Timestamps.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ftp/server/Errors.h"

namespace kobix::ftp {
namespace {

using platform::TDateTime;
using platform::TDateTimeFields;

// Encodes the fields with TryEncodeDateTime; the EXPECT_TRUE reports a table row whose own
// expected date cannot be encoded.
TDateTime Make(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0, int ASecond = 0, int AMs = 0) {
  TDateTime result;
  EXPECT_TRUE(platform::TryEncodeDateTime({AYear, AMonth, ADay, AHour, AMinute, ASecond, AMs}, result));
  return result;
}

// ---- Parsing -------------------------------------------------------------------------------------

struct TParseCase {
  const char* Text;
  TDateTimeFields Expected;
};

// Lets gtest print a row as its quoted text in failure messages; these suites have no name
// generator, so rows are numbered.
void PrintTo(const TParseCase& ACase, std::ostream* AOut) { *AOut << '"' << ACase.Text << '"'; }

class MLSTimestampParse : public ::testing::TestWithParam<TParseCase> {};

TEST_P(MLSTimestampParse, ReadsFieldsAtFixedPositions) {
  const TParseCase& c = GetParam();
  const TDateTimeFields& e = c.Expected;
  EXPECT_EQ(ParseMLSTimestamp(c.Text), Make(e.Year, e.Month, e.Day, e.Hour, e.Minute, e.Second, e.Millisecond));
}

// The fraction is read as a whole count of milliseconds, not a decimal: ".5" is 5 ms, ".050" is
// 50, and any number of leading zeros before 42 still gives 42. A fraction that is empty,
// non-numeric or holds a second dot counts as 0. A non-numeric field such as "xx" or "1+" at the
// hour position makes only that field 0. A trailing Z is ignored, and twelve digits leave the
// seconds at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, MLSTimestampParse,
    ::testing::Values(TParseCase{"20190102030405", {2019, 1, 2, 3, 4, 5, 0}},
                      TParseCase{"20190102030405.5", {2019, 1, 2, 3, 4, 5, 5}},  // 5 ms, not 500
                      TParseCase{"20190102030405.250", {2019, 1, 2, 3, 4, 5, 250}},
                      TParseCase{"20190102030405.050", {2019, 1, 2, 3, 4, 5, 50}},
                      TParseCase{"20190102030405.999", {2019, 1, 2, 3, 4, 5, 999}},
                      TParseCase{"20190102030405.000000000000000000042", {2019, 1, 2, 3, 4, 5, 42}},
                      TParseCase{"20190102030405.abc", {2019, 1, 2, 3, 4, 5, 0}},  // not a number: 0
                      TParseCase{"20190102030405.1.2", {2019, 1, 2, 3, 4, 5, 0}},
                      TParseCase{"20190102030405.", {2019, 1, 2, 3, 4, 5, 0}},
                      TParseCase{"20190102xx0405", {2019, 1, 2, 0, 4, 5, 0}},  // hour field not a number
                      TParseCase{"201901021+0405", {2019, 1, 2, 0, 4, 5, 0}},  // signs are not digits
                      TParseCase{"20190102030405Z", {2019, 1, 2, 3, 4, 5, 0}},
                      TParseCase{"201901020304", {2019, 1, 2, 3, 4, 0, 0}},  // missing seconds count as 0
                      TParseCase{"20200229235959", {2020, 2, 29, 23, 59, 59, 0}},
                      TParseCase{"00010101000000", {1, 1, 1, 0, 0, 0, 0}},
                      TParseCase{"99991231235959.999", {9999, 12, 31, 23, 59, 59, 999}}));

class MLSTimestampParseError : public ::testing::TestWithParam<const char*> {};

// Every row must raise EConvertError with the date-encode message; a row that parses is reported
// with its text.
TEST_P(MLSTimestampParseError, ImpossibleDateRaisesConversionError) {
  try {
    ParseMLSTimestamp(GetParam());
    ADD_FAILURE() << "parsed " << GetParam();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
}

// Rows cover out-of-range fields, dates that do not exist such as 29 February 2100, a fraction of
// 1000 or one too long to be a millisecond count, non-digit fields, text too short for all fields,
// and an empty string.
INSTANTIATE_TEST_SUITE_P(Table, MLSTimestampParseError,
                         ::testing::Values("20191302030405",  // month 13
                                           "20190002030405",  // month 0
                                           "20190100030405",  // day 0
                                           "20190132030405", "20190230000000", "21000229000000",
                                           "20190102240000",  // hour 24 passes the quick check only
                                           "20190102036000", "20190102030460",
                                           "20190102030405.1000",  // a whole second is no fraction
                                           "20190102030405.99999999999999999999999999999999", "99999999999999",
                                           "2019AB02030405", "abcdefghijklmn", "00000000000000", "2019", "", ".5",
                                           "          "));

// ---- Formatting ----------------------------------------------------------------------------------

struct TFormatCase {
  TDateTimeFields Fields;
  const char* Expected;
};

// Prints the expected text, which identifies the row.
void PrintTo(const TFormatCase& ACase, std::ostream* AOut) { *AOut << ACase.Expected; }

class MLSTimestampFormat : public ::testing::TestWithParam<TFormatCase> {};

// The second check parses the formatted text again and requires the same value back.
TEST_P(MLSTimestampFormat, WritesDigitsAndMillisecondsOnlyWhenSet) {
  const TDateTimeFields& f = GetParam().Fields;
  const TDateTime value = Make(f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second, f.Millisecond);
  EXPECT_EQ(FormatMLSTimestamp(value), GetParam().Expected);
  EXPECT_EQ(ParseMLSTimestamp(FormatMLSTimestamp(value)), value) << "format and parse agree";
}

// 5 ms is padded to ".005" and zero milliseconds are left off entirely; year 5 is padded to the
// four digits "0005".
INSTANTIATE_TEST_SUITE_P(Table, MLSTimestampFormat,
                         ::testing::Values(TFormatCase{{2019, 1, 2, 3, 4, 5, 0}, "20190102030405"},
                                           TFormatCase{{2019, 1, 2, 3, 4, 5, 5}, "20190102030405.005"},
                                           TFormatCase{{2019, 1, 2, 3, 4, 5, 250}, "20190102030405.250"},
                                           TFormatCase{{1899, 12, 30, 0, 0, 0, 0}, "18991230000000"},
                                           TFormatCase{{5, 6, 7, 8, 9, 1, 999}, "00050607080901.999"}));

// ---- Validity test -------------------------------------------------------------------------------

struct TValidityCase {
  const char* Text;
  bool Valid;
};

void PrintTo(const TValidityCase& ACase, std::ostream* AOut) { *AOut << '"' << ACase.Text << '"'; }

class MLSTimestampValidity : public ::testing::TestWithParam<TValidityCase> {};

// The text is streamed on failure as well, since the row alone prints only its quoted text through
// PrintTo.
TEST_P(MLSTimestampValidity, ChecksRangesAtFixedPositions) {
  EXPECT_EQ(IsValidMLSTimestamp(GetParam().Text), GetParam().Valid) << GetParam().Text;
}

// Only the shape is checked. Months run 01 to 12 and days 01 to 31 whatever the month. Hours go up
// to 24, minutes and seconds up to 59, and year 0000 is accepted. Exactly fourteen digits are
// needed, optionally followed by a dot and at least one digit. A trailing Z, a fifteenth digit, a
// leading sign or a leading space make the text invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, MLSTimestampValidity,
    ::testing::Values(TValidityCase{"20190102030405", true}, TValidityCase{"20191202030405", true},
                      TValidityCase{"20191302030405", false}, TValidityCase{"20190002030405", false},
                      TValidityCase{"20190131030405", true}, TValidityCase{"20190132030405", false},
                      TValidityCase{"20190100030405", false},
                      TValidityCase{"20190230000000", true},  // shape only: parsing refuses it
                      TValidityCase{"20190102240000", true}, TValidityCase{"20190102250000", false},
                      TValidityCase{"20190102035900", true}, TValidityCase{"20190102036000", false},
                      TValidityCase{"20190102030460", false}, TValidityCase{"00000101000000", true},
                      TValidityCase{"20190102030405.5", true}, TValidityCase{"20190102030405.", false},
                      TValidityCase{"20190102030405.x", false}, TValidityCase{"20190102030405Z", false},
                      TValidityCase{"2019010203040", false}, TValidityCase{"201901020304051", false},
                      TValidityCase{"2019010203040a", false}, TValidityCase{"+0190102030405", false},
                      TValidityCase{" 20190102030405", false}, TValidityCase{"2019", false}, TValidityCase{"", false}));

// ---- MDTM set-form candidates --------------------------------------------------------------------

struct TCandidateCase {
  const char* Word;
  bool Candidate;
  // Expected minute offset; nullopt when the word carries no sign and digits after the fourteen.
  std::optional<int64_t> Offset;
};

void PrintTo(const TCandidateCase& ACase, std::ostream* AOut) { *AOut << '"' << ACase.Word << '"'; }

class MDTMCandidate : public ::testing::TestWithParam<TCandidateCase> {};

// For a candidate, Digits must be exactly the word's first fourteen characters, with any offset
// split off into Offset.
TEST_P(MDTMCandidate, RecognisesTimestampWithOptionalMinuteOffset) {
  const TCandidateCase& c = GetParam();
  const std::optional<TMDTMTimestamp> result = ParseMDTMCandidate(c.Word);
  ASSERT_EQ(result.has_value(), c.Candidate) << c.Word;
  if (!result) return;
  EXPECT_EQ(result->Digits, std::string(c.Word).substr(0, 14));
  EXPECT_EQ(result->Offset, c.Offset);
}

// The offset is a sign followed by one to nine digits, so 999999999 passes and ten digits fail. A
// bare sign, a non-digit, a doubled sign or a second offset is refused. The digits are
// range-checked like IsValidMLSTimestamp: month 13 and second 60 are refused while hour 24 passes.
// Fifteen digits, a short digit run or a plain file name is no candidate.
INSTANTIATE_TEST_SUITE_P(
    Table, MDTMCandidate,
    ::testing::Values(TCandidateCase{"20190102030405", true, std::nullopt},
                      TCandidateCase{"20190102030405+60", true, 60}, TCandidateCase{"20190102030405-90", true, -90},
                      TCandidateCase{"20190102030405+0", true, 0},
                      TCandidateCase{"20190102030405+999999999", true, 999999999},
                      TCandidateCase{"20190102240000", true, std::nullopt},
                      TCandidateCase{"20190102030405+1234567890", false, {}},  // too many digits
                      TCandidateCase{"20190102030405+", false, {}}, TCandidateCase{"20190102030405-", false, {}},
                      TCandidateCase{"20190102030405+x", false, {}}, TCandidateCase{"20190102030405+-5", false, {}},
                      TCandidateCase{"20190102030405+5+5", false, {}},
                      TCandidateCase{"20190102030405.5", false, {}},  // a fraction is a path
                      TCandidateCase{"20190102030405.5+60", false, {}}, TCandidateCase{"2019010203040+5", false, {}},
                      TCandidateCase{"201901020304050", false, {}}, TCandidateCase{"20191302030405", false, {}},
                      TCandidateCase{"20190102030460+1", false, {}}, TCandidateCase{"-5", false, {}},
                      TCandidateCase{"file.txt", false, {}}, TCandidateCase{"", false, {}}));

}  // namespace
}  // namespace kobix::ftp
