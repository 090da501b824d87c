/*
 * Converts TDateTime, milliseconds from 1899-12-30, to and from calendar fields, Unix milliseconds
 * and file time (100-nanosecond ticks from 1601). It uses day-count conversions of the Gregorian
 * calendar extended backwards; local time and UTC differ only by the host's current offset.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <ctime>

namespace kobix::platform {

namespace {

// Days between 1970-01-01 and 1899-12-30, the zero point of TDateTime.
constexpr int64_t UnixEpochDays = 25569;
// Days between 1601-01-01 (file time zero) and 1899-12-30.
constexpr int64_t FileTimeEpochDays = 109205;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts February and its leap day last, so the day of the year needs no
  // leap test; January and February count in the year before.
  y -= m <= 2;
  // An era is 400 years, 146097 days; taking 399 off negative years rounds down, so years before 0
  // fall in the right era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 traces to era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// -1 / 1000 is 0 in C++, but FloorDiv gives -1, so times before day 0 fall on the day before.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool TryEncodeDateTime(const TDateTimeFields& AFields, TDateTime& AResult) {
  // Any field out of range gives false and leaves AResult as it was; 2023-02-29 fails, while
  // 2024-02-29 passes.
  if (AFields.Year < 1 || AFields.Year > 9999 || AFields.Month < 1 || AFields.Month > 12) return false;
  if (AFields.Day < 1 || AFields.Day > DaysInMonth(AFields.Year, AFields.Month)) return false;
  if (AFields.Hour < 0 || AFields.Hour > 23 || AFields.Minute < 0 || AFields.Minute > 59 || AFields.Second < 0 ||
      AFields.Second > 59 || AFields.Millisecond < 0 || AFields.Millisecond > 999)
    return false;
  const int64_t days =
      DaysFromCivil(AFields.Year, static_cast<unsigned>(AFields.Month), static_cast<unsigned>(AFields.Day)) +
      UnixEpochDays;
  AResult.Milliseconds = days * MillisecondsPerDay +
                         ((static_cast<int64_t>(AFields.Hour) * 60 + AFields.Minute) * 60 + AFields.Second) * 1000 +
                         AFields.Millisecond;
  return true;
}

TDateTimeFields DecodeDateTime(TDateTime value) {
  TDateTimeFields f;
  const int64_t days = FloorDiv(value.Milliseconds, MillisecondsPerDay);
  // rest always lies from 0 to a day less 1 ms: -1 ms decodes as 1899-12-29 23:59:59.999.
  int64_t rest = value.Milliseconds - days * MillisecondsPerDay;
  CivilFromDays(days - UnixEpochDays, f.Year, f.Month, f.Day);
  f.Millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  f.Second = static_cast<int>(rest % 60);
  rest /= 60;
  f.Minute = static_cast<int>(rest % 60);
  f.Hour = static_cast<int>(rest / 60);
  return f;
}

TDateTime DateTimeFromUnixMilliseconds(int64_t AUnixMilliseconds) {
  return TDateTime{AUnixMilliseconds + UnixEpochDays * MillisecondsPerDay};
}

int64_t UnixMillisecondsFromDateTime(TDateTime value) {
  return value.Milliseconds - UnixEpochDays * MillisecondsPerDay;
}

TDateTime DateTimeFromFileTime(int64_t fileTime) {
  // Floor division turns ticks into milliseconds and drops the sub-millisecond part;
  // FileTimeFromDateTime gives back a multiple of 10000.
  return TDateTime{FloorDiv(fileTime, 10000) - FileTimeEpochDays * MillisecondsPerDay};
}

int64_t FileTimeFromDateTime(TDateTime value) {
  return (value.Milliseconds + FileTimeEpochDays * MillisecondsPerDay) * 10000;
}

TDateTime NowUTC() {
  using namespace std::chrono;
  return DateTimeFromUnixMilliseconds(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

TDateTime NowLocal() { return UTCToLocal(NowUTC()); }

int CurrentUTCOffsetMinutes() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is seconds east of UTC, so 3600 gives 60.
  return static_cast<int>(local.tm_gmtoff / 60);
}

// Applies the offset in force now, whatever the value's date, so a time on the other side of a
// daylight-saving change moves by today's offset.
TDateTime LocalToUTC(TDateTime local) { return AddMinutes(local, -CurrentUTCOffsetMinutes()); }

TDateTime UTCToLocal(TDateTime utc) { return AddMinutes(utc, CurrentUTCOffsetMinutes()); }

}  // namespace kobix::platform
