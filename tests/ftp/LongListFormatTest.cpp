/*
 * Checks FormatLongLine, which turns a listing item into one Unix long-listing line, and
 * IsRecentListDate, the six-month rule that decides whether that line shows a time or a year. Each
 * line case starts from the same item, a file of 1234 bytes modified on 5 January 2026 at
 * 13:45:07. Its Fill lambda changes that item, and the exact formatted text is compared against
 * the fixed clock of 15 March 2026 at +09:00. The second table calls the six-month rule directly
 * with pairs of now and a date, at its boundaries.
 */
#include "ftp/listing/LongListFormat.h"

#include <gtest/gtest.h>

#include <functional>

#include "ListingTestDates.h"

namespace kobix::ftp {
namespace {

using test::Date;
using test::FixedClock;

// Fill edits the shared base item, so each row states only what differs from it. WithSeconds asks
// for the form with time, seconds and year.
struct LongLineCase {
  const char* Name;
  std::function<void(TIdFTPListOutputItem&)> Fill;
  bool WithSeconds;
  const char* Expected;
};

// Sets only name, size and local modified time; every other field keeps the item's defaults, which
// give the rw-rw-r--, 1 and root columns.
TIdFTPListOutputItem File(const char* AName, int64_t ASize, platform::TDateTime ALocal) {
  TIdFTPListOutputItem item;
  item.FileName(AName);
  item.Size(ASize);
  item.ModifiedDate(ALocal);
  return item;
}

// A std::function cannot be printed, so gtest is given just the case name for failure messages.
void PrintTo(const LongLineCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class LongLineTest : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineTest, FormatsTheExactLine) {
  // 5 January is less than six months before 15 March 2026, so the base line shows "13:45" rather
  // than a year.
  TIdFTPListOutputItem item = File("a.txt", 1234, Date(2026, 1, 5, 13, 45, 7));
  GetParam().Fill(item);
  EXPECT_EQ(FormatLongLine(item, GetParam().WithSeconds, FixedClock()), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLineTest,
    ::testing::Values(
        LongLineCase{"RecentFile", [](auto&) {}, false, "-rw-rw-r--   1 root     root         1234 Jan 05 13:45 a.txt"},
        LongLineCase{"FolderShows512",
                     [](auto& i) {
                       // A folder is always shown as 512 bytes with a leading d; the next row
                       // shows that even a size of 99999 is replaced.
                       i.ItemType(ditDirectory);
                       i.FileName("Music");
                       i.Size(0);
                     },
                     false, "drw-rw-r--   1 root     root          512 Jan 05 13:45 Music"},
        LongLineCase{"FolderSizeIgnored",
                     [](auto& i) {
                       i.ItemType(ditDirectory);
                       i.Size(99999);
                     },
                     false, "drw-rw-r--   1 root     root          512 Jan 05 13:45 a.txt"},
        LongLineCase{"OldFileShowsYear", [](auto& i) { i.ModifiedDate(Date(2019, 1, 5, 13, 45)); }, false,
                     "-rw-rw-r--   1 root     root         1234 Jan 05  2019 a.txt"},
        LongLineCase{"SecondsForm", [](auto&) {}, true,
                     "-rw-rw-r--   1 root     root         1234 Jan 05 13:45:07 2026 a.txt"},
        LongLineCase{"SecondsFormOfOldFile", [](auto& i) { i.ModifiedDate(Date(2019, 12, 31, 23, 59, 59)); }, true,
                     "-rw-rw-r--   1 root     root         1234 Dec 31 23:59:59 2019 a.txt"},
        LongLineCase{"FutureDateIsRecent", [](auto& i) { i.ModifiedDate(Date(2027, 6, 1, 12, 0)); }, false,
                     "-rw-rw-r--   1 root     root         1234 Jun 01 12:00 a.txt"},
        LongLineCase{"SixMonthsAgoTodayIsRecent", [](auto& i) { i.ModifiedDate(Date(2025, 9, 15, 0, 0)); }, false,
                     "-rw-rw-r--   1 root     root         1234 Sep 15 00:00 a.txt"},
        LongLineCase{"DayBeforeSixMonthsIsOld", [](auto& i) { i.ModifiedDate(Date(2025, 9, 14, 23, 59)); }, false,
                     "-rw-rw-r--   1 root     root         1234 Sep 14  2025 a.txt"},
        // A UTC date is shown in local time (+09:00 here) and wins over the local date.
        LongLineCase{"UTCDateMovedToLocal",
                     [](auto& i) {
                       // 20:30 UTC plus the clock's 9*60 minutes is 05:30 on 6 January. The local
                       // date of 2000 set after it is ignored because the UTC date takes
                       // precedence.
                       i.FModifiedDateGMT = Date(2026, 1, 5, 20, 30);
                       i.ModifiedDate(Date(2000, 1, 1));
                     },
                     false, "-rw-rw-r--   1 root     root         1234 Jan 06 05:30 a.txt"},
        LongLineCase{"LastPathComponent", [](auto& i) { i.FileName("/Music/sub/b.mp3"); }, false,
                     "-rw-rw-r--   1 root     root         1234 Jan 05 13:45 b.mp3"},
        LongLineCase{"LinkPermissions", [](auto& i) { i.ItemType(ditSymbolicLink); }, false,
                     "lrwxrwxr-x   1 root     root         1234 Jan 05 13:45 a.txt"},
        LongLineCase{"WideValuesAreNotCut",
                     [](auto& i) {
                       // Values wider than their columns push the rest of the line right and are
                       // never cut; columns are then separated by one space.
                       i.FOwnerName = "administrator";
                       i.Size(123456789012);
                       i.FLinkCount = 1234;
                     },
                     false, "-rw-rw-r-- 1234 administrator administrator 123456789012 Jan 05 13:45 a.txt"},
        LongLineCase{"OwnDetails",
                     [](auto& i) {
                       // Each permission group fills three characters with the shorter string
                       // aligned right: "r-" becomes " r-", giving "-rwx r----". Short names are
                       // padded to their column width.
                       i.FUnixOwnerPermissions = "rwx";
                       i.FUnixGroupPermissions = "r-";
                       i.FUnixOtherPermissions = "---";
                       i.FOwnerName = "kim";
                       i.FGroupName = "staff";
                       i.FLinkCount = 2;
                     },
                     false, "-rwx r----   2 kim      staff        1234 Jan 05 13:45 a.txt"},
        LongLineCase{"ZeroDate", [](auto& i) { i.ModifiedDate({}); }, false,
                     "-rw-rw-r--   1 root     root         1234 Dec 30  1899 a.txt"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Now is the listing clock's current time; Recent is the expected answer for Date.
struct RecentCase {
  platform::TDateTime Now;
  platform::TDateTime Date;
  bool Recent;
};

// Now is printed as a date only and Date with its hour and minute, which is enough to tell the
// boundary rows apart.
void PrintTo(const RecentCase& ACase, std::ostream* AOut) {
  const auto now = platform::DecodeDateTime(ACase.Now), date = platform::DecodeDateTime(ACase.Date);
  *AOut << "now " << now.Year << "-" << now.Month << "-" << now.Day << ", date " << date.Year << "-" << date.Month
        << "-" << date.Day << " " << date.Hour << ":" << date.Minute;
}

class SixMonthRuleTest : public ::testing::TestWithParam<RecentCase> {};

// The item's date comes first and the current time second.
TEST_P(SixMonthRuleTest, DecidesByCalendarMonthsKeepingTheDay) {
  EXPECT_EQ(IsRecentListDate(GetParam().Date, GetParam().Now), GetParam().Recent);
}

// The limit is midnight on the same day number six calendar months before now, and any later date
// is recent, including future ones. From 31 August the limit is 31 February, so all of February is
// old and 1 March is recent.
INSTANTIATE_TEST_SUITE_P(Boundaries, SixMonthRuleTest,
                         ::testing::Values(
                             // Now in March: the limit is 15 September of the year before.
                             RecentCase{Date(2026, 3, 15, 10), Date(2025, 9, 15, 0, 0), true},
                             RecentCase{Date(2026, 3, 15, 10), Date(2025, 9, 14, 23, 59), false},
                             RecentCase{Date(2026, 3, 15, 10), Date(2025, 8, 31), false},
                             RecentCase{Date(2026, 3, 15, 10), Date(2025, 10, 1), true},
                             RecentCase{Date(2026, 3, 15, 10), Date(2024, 12, 31), false},
                             RecentCase{Date(2026, 3, 15, 10), Date(2026, 3, 15, 23, 59), true},
                             RecentCase{Date(2026, 3, 15, 10), Date(2031, 1, 1), true},
                             // Now in June goes back to December of the year before.
                             RecentCase{Date(2026, 6, 10), Date(2025, 12, 10), true},
                             RecentCase{Date(2026, 6, 10), Date(2025, 12, 9), false},
                             // Now in July stays in the same year.
                             RecentCase{Date(2026, 7, 10), Date(2026, 1, 10), true},
                             RecentCase{Date(2026, 7, 10), Date(2026, 1, 9), false},
                             RecentCase{Date(2026, 7, 10), Date(2025, 12, 31), false},
                             // The day number is kept even where it names no real day (31 February): all of
                             // February is then old and 1 March is recent.
                             RecentCase{Date(2026, 8, 31), Date(2026, 2, 28, 23, 59), false},
                             RecentCase{Date(2026, 8, 31), Date(2026, 3, 1), true}));

}  // namespace
}  // namespace kobix::ftp
