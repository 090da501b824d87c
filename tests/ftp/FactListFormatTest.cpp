/*
 * Checks FormatFactLine on one listing item, one parameterised case at a time. Each case starts
 * from the same file, lets Fill change what it tests, sets the clock's UTC offset and compares the
 * whole fact line. Together the cases fix the rules: a local modification time is moved to UTC, a
 * UTC time is printed as it stands, and milliseconds appear as three digits only when non-zero.
 * Facts come out in the order type, size, modify whatever order they were selected in, and
 * unavailable or unselectable facts are dropped.
 */
#include "ftp/listing/FactListFormat.h"

#include <gtest/gtest.h>

#include <functional>

#include "ListingTestDates.h"

namespace kobix::ftp {
namespace {

using test::Date;
using test::FixedClock;

// The three facts most cases select; the formatter's fixed output order, not this order, decides
// the line.
const TIdFTPFactOutputs DefaultFacts{ItemType, Modify, Size};

// One row of the table: Fill edits the base item after its defaults are set, and UTCOffsetMinutes
// is minutes east of UTC (540 is UTC+9).
struct FactCase {
  const char* Name;
  std::function<void(TIdFTPListOutputItem&)> Fill;
  TIdFTPFactOutputs Facts;
  int UTCOffsetMinutes;
  const char* Expected;
};

// Lets gtest print a failing case by its name instead of dumping the bytes of the std::function
// member.
void PrintTo(const FactCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class FactLineTest : public ::testing::TestWithParam<FactCase> {};

TEST_P(FactLineTest, FormatsTheExactLine) {
  TIdFTPListOutputItem item;  // a file of 1234 bytes changed 5 January 2026 13:45 local time
  item.FileName("a.txt");
  item.Size(1234);
  item.ModifiedDate(Date(2026, 1, 5, 13, 45, 0));
  // Fill runs after the defaults, so a case states only what differs from the 1234-byte a.txt.
  GetParam().Fill(item);
  TListingClock clock = FixedClock();
  // The offset is what turns the local ModifiedDate into UTC: 13:45 at +540 gives 04:45, and 20:00
  // at -300 gives 01:00 the next day.
  clock.UTCOffsetMinutes = GetParam().UTCOffsetMinutes;
  EXPECT_EQ(FormatFactLine(item, GetParam().Facts, clock), GetParam().Expected);
}

// The Name field doubles as the gtest case name, so each name must be a unique identifier.
INSTANTIATE_TEST_SUITE_P(
    Lines, FactLineTest,
    ::testing::Values(
        FactCase{"LocalDateMovedToUTC", [](auto&) {}, DefaultFacts, 540,
                 "type=file;size=1234;modify=20260105044500; a.txt"},
        FactCase{"WestOfUTCCrossesMidnight", [](auto& i) { i.ModifiedDate(Date(2026, 1, 5, 20, 0)); }, DefaultFacts,
                 -300, "type=file;size=1234;modify=20260106010000; a.txt"},
        FactCase{"UTCDateWinsAsItIs", [](auto& i) { i.FModifiedDateGMT = Date(2020, 2, 29, 23, 59, 58); }, DefaultFacts,
                 540, "type=file;size=1234;modify=20200229235958; a.txt"},
        FactCase{"MillisecondsWhenNotZero", [](auto& i) { i.FModifiedDateGMT = Date(2026, 1, 5, 4, 45, 0, 250); },
                 DefaultFacts, 540, "type=file;size=1234;modify=20260105044500.250; a.txt"},
        FactCase{"MillisecondsThreeDigits", [](auto& i) { i.FModifiedDateGMT = Date(2026, 1, 5, 4, 45, 0, 5); },
                 DefaultFacts, 540, "type=file;size=1234;modify=20260105044500.005; a.txt"},
        FactCase{"FolderShowsItsRealSize",
                 [](auto& i) {
                   // Size stays available, so a folder still reports size=0 rather than dropping
                   // the fact.
                   i.ItemType(ditDirectory);
                   i.FileName("Music");
                   i.Size(0);
                 },
                 DefaultFacts, 0, "type=dir;size=0;modify=20260105134500; Music"},
        FactCase{"CurrentDirectory",
                 [](auto& i) {
                   // A directory named "." is typed cdir; the same name on a plain file stays
                   // type=file (DotFileIsAFile).
                   i.ItemType(ditDirectory);
                   i.FileName(".");
                 },
                 {ItemType},
                 0,
                 "type=cdir; ."},
        FactCase{"ParentDirectory",
                 [](auto& i) {
                   // A directory named ".." is typed pdir.
                   i.ItemType(ditDirectory);
                   i.FileName("..");
                 },
                 {ItemType},
                 0,
                 "type=pdir; .."},
        FactCase{"DotFileIsAFile", [](auto& i) { i.FileName("."); }, {ItemType}, 0, "type=file; ."},
        // MLST of the virtual root: neither size nor date is known.
        FactCase{"VirtualRoot",
                 [](auto& i) {
                   // With size and date both marked unavailable, only type survives even though
                   // size and modify were selected.
                   i.ItemType(ditDirectory);
                   i.FileName("/");
                   i.Size(0);
                   i.SizeAvail(false);
                   i.ModifiedAvail(false);
                 },
                 DefaultFacts, 540, "type=dir; /"},
        FactCase{"SizeUnknown", [](auto& i) { i.SizeAvail(false); }, DefaultFacts, 0,
                 "type=file;modify=20260105134500; a.txt"},
        FactCase{"SelectionKeepsFixedOrder", [](auto&) {}, {Modify, Size}, 0, "size=1234;modify=20260105134500; a.txt"},
        FactCase{"EmptySelectionIsTheNameAlone", [](auto&) {}, {}, 0, "a.txt"},
        FactCase{"NameAsItStands",
                 [](auto& i) { i.FileName("sub dir/\xEC\x9D\x8C.mp3"); },
                 {ItemType},
                 0,
                 "type=file; sub dir/\xEC\x9D\x8C.mp3"},
        FactCase{"UnselectableFactsNeverAppear",
                 [](auto&) {},
                 {Perm, UnixMODE, CreateTime, ItemType},
                 0,
                 "type=file; a.txt"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace kobix::ftp
