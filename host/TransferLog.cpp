/*
 * Builds one xferlog line per finished transfer: the local time in ctime's form, then the
 * transfer's fields, each made blank-free by FieldText so that the line splits into exactly its
 * fields.
 */
#include "host/TransferLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kobix::host {

namespace {

// The xferlog's fields are separated by blanks: a name may not hold one.
std::string FieldText(std::string AText) {
  // An empty field would leave two blanks in a row and shift every later field; "_" holds its
  // place.
  if (AText.empty()) return "_";
  // Bytes from 0x80 up are kept, so UTF-8 names keep their letters.
  for (char& c : AText)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) c = '_';
  return AText;
}

// The time as ctime writes it, without its line feed.
std::string CTimeText(platform::TDateTime ALocal) {
  static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const platform::TDateTimeFields fields = platform::DecodeDateTime(ALocal);
  // Day 0 of the count, 1899-12-30, was a Saturday.
  int64_t days = ALocal.Milliseconds / platform::MillisecondsPerDay;
  // Rounds toward earlier days for times before day 0: -1 ms lies on day -1, a Friday.
  if (ALocal.Milliseconds < 0 && ALocal.Milliseconds % platform::MillisecondsPerDay != 0) --days;
  // Day 1, 1899-12-31, gives (6 + 1) % 7 = 0, Sunday; the outer + 7 keeps the index of negative
  // days within 0 to 6.
  const int weekday = static_cast<int>(((6 + days) % 7 + 7) % 7);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", Days[weekday], Months[(fields.Month + 11) % 12],
                fields.Day, fields.Hour, fields.Minute, fields.Second, fields.Year);
  return text;
}

}  // namespace

std::string XferlogLine(const TFinishedTransfer& ATransfer, platform::TDateTime ALocalNow) {
  // 0.4 s rounds to 0 and is written as 1; 70.02 s gives 70.
  const long long seconds = std::max(1LL, std::llround(ATransfer.Seconds));
  return CTimeText(ALocalNow) + " " + std::to_string(seconds) + " " + FieldText(ATransfer.IP.ToString()) + " " +
         std::to_string(ATransfer.Bytes) + " " + FieldText(ATransfer.Path) + " " + (ATransfer.Binary ? "b" : "a") +
         " " + (ATransfer.Compressed ? "C" : "_") + " " + (ATransfer.Upload ? "i" : "o") + " " +
         (ATransfer.Anonymous ? "a" : "r") + " " + FieldText(ATransfer.UserName) + " ftp 0 * " +
         (ATransfer.Completed ? "c" : "i") + "\n";
}

}  // namespace kobix::host
