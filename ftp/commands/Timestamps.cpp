/*
 * Reads, checks and writes fourteen-digit timestamps (year to second) with an optional fraction
 * after a dot. Parsing reads each fixed-width field through FieldAt, which yields 0 for a short or
 * non-digit field, and leaves rejecting the result to TryEncodeDateTime. IsValidMLSTimestamp
 * checks shape and ranges without encoding, and ParseMDTMCandidate uses it after splitting off an
 * optional signed minute offset.
 */
#include "ftp/commands/Timestamps.h"

#include <cstdio>

#include "ftp/server/Errors.h"

namespace kobix::ftp {

namespace {

bool IsDigit(char AChar) { return AChar >= '0' && AChar <= '9'; }

bool AllDigits(std::string_view AText) {
  if (AText.empty()) return false;
  for (char c : AText)
    if (!IsDigit(c)) return false;
  return true;
}

// The field at [AStart, AStart + ALength) as a number; 0 when it is cut short or not all digits.
int FieldAt(std::string_view AText, size_t AStart, size_t ALength) {
  if (AStart >= AText.size()) return 0;
  const std::string_view field = AText.substr(AStart, ALength);
  // A field cut off by the end of the text fails the size test: "202" read at 0 with length 4
  // gives 0.
  if (field.size() != ALength || !AllDigits(field)) return 0;
  int value = 0;
  for (char c : field) value = value * 10 + (c - '0');
  return value;
}

// A digit string read as milliseconds. Values past 999 are all equally impossible, so reading
// stops growing there instead of overflowing on a hostile fraction of thousands of digits.
int FractionMilliseconds(std::string_view AText) {
  if (!AllDigits(AText)) return 0;
  int value = 0;
  for (char c : AText) {
    value = value * 10 + (c - '0');
    // "1234" grows 1, 12, 123, 1234 and returns 1000 at its fourth digit; later digits are never
    // read.
    if (value > 999) return 1000;
  }
  return value;
}

}  // namespace

platform::TDateTime ParseMLSTimestamp(std::string_view AText) {
  platform::TDateTimeFields fields;
  fields.Year = FieldAt(AText, 0, 4);
  fields.Month = FieldAt(AText, 4, 2);
  fields.Day = FieldAt(AText, 6, 2);
  fields.Hour = FieldAt(AText, 8, 2);
  fields.Minute = FieldAt(AText, 10, 2);
  fields.Second = FieldAt(AText, 12, 2);
  fields.Millisecond = 0;
  // The fraction is taken from the first dot and read as a plain number of milliseconds, so ".5"
  // gives 5, not 500.
  if (const size_t dot = AText.find('.'); dot != std::string_view::npos)
    fields.Millisecond = FractionMilliseconds(AText.substr(dot + 1));
  platform::TDateTime result;
  if (!platform::TryEncodeDateTime(fields, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

std::string FormatMLSTimestamp(platform::TDateTime AValue) {
  const platform::TDateTimeFields f = platform::DecodeDateTime(AValue);
  char text[64];
  int length =
      std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second);
  // A whole-second value formats as the fourteen digits alone; ".%03d" is appended only for a
  // nonzero millisecond.
  if (f.Millisecond != 0 && length > 0 && static_cast<size_t>(length) < sizeof text)
    length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ".%03d", f.Millisecond);
  return std::string(text, static_cast<size_t>(length > 0 ? length : 0));
}

bool IsValidMLSTimestamp(std::string_view AText) {
  if (AText.size() < 14 || !AllDigits(AText.substr(0, 14))) return false;
  const std::string_view rest = AText.substr(14);
  if (!rest.empty() && (rest[0] != '.' || !AllDigits(rest.substr(1)))) return false;
  const int month = FieldAt(AText, 4, 2), day = FieldAt(AText, 6, 2), hour = FieldAt(AText, 8, 2);
  const int minute = FieldAt(AText, 10, 2), second = FieldAt(AText, 12, 2);
  // Only the ranges are checked, not the calendar: day 31 passes for any month, and hour 24
  // passes.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 24 && minute <= 59 && second <= 59;
}

std::optional<TMDTMTimestamp> ParseMDTMCandidate(std::string_view AWord) {
  std::string_view digits = AWord;
  std::optional<int64_t> offset;
  // The first '+' or '-' anywhere splits the word: "20240102030405-60" gives offset -60 and the
  // fourteen digits before it.
  if (const size_t sign = AWord.find_first_of("+-"); sign != std::string_view::npos) {
    const std::string_view minutes = AWord.substr(sign + 1);
    // Nine digits at most keep the value below 10^9, well inside int64.
    if (!AllDigits(minutes) || minutes.size() > 9) return std::nullopt;
    int64_t value = 0;
    for (char c : minutes) value = value * 10 + (c - '0');
    offset = AWord[sign] == '-' ? -value : value;
    digits = AWord.substr(0, sign);
  }
  if (digits.size() != 14 || !IsValidMLSTimestamp(digits)) return std::nullopt;
  return TMDTMTimestamp{std::string(digits), offset};
}

}  // namespace kobix::ftp
