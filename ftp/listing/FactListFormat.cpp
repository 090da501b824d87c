/*
 * Writes MLSD/MLST fact lines and their UTC time stamps. AppendFactLine writes the type, size and
 * modify facts in that order, and takes the time from FactTimeOf, which prefers the UTC field and
 * otherwise converts local time with the clock's offset. The Format functions wrap the Append ones
 * into a fresh string.
 */
#include "ftp/listing/FactListFormat.h"

#include "ftp/listing/NumberFormat.h"

namespace kobix::ftp {

void AppendFactTime(std::string& AText, platform::TDateTime AUTC) {
  const platform::TDateTimeFields f = platform::DecodeDateTime(AUTC);
  AppendZeroPadded(AText, f.Year, 4);
  AppendZeroPadded(AText, f.Month, 2);
  AppendZeroPadded(AText, f.Day, 2);
  AppendZeroPadded(AText, f.Hour, 2);
  AppendZeroPadded(AText, f.Minute, 2);
  AppendZeroPadded(AText, f.Second, 2);
  if (f.Millisecond != 0) {
    AText += '.';
    // Milliseconds go out as three digits: the hundreds as one character, then the rest
    // zero-padded to two, so 45 gives ".045".
    AText += static_cast<char>('0' + f.Millisecond / 100);
    AppendZeroPadded(AText, f.Millisecond % 100, 2);
  }
}

std::string FormatFactTime(platform::TDateTime AUTC) {
  std::string text;
  AppendFactTime(text, AUTC);
  return text;
}

platform::TDateTime FactTimeOf(const TIdFTPListOutputItem& AItem, const TListingClock& AClock) {
  // A non-zero Milliseconds value marks the UTC date as set, so it is used without conversion.
  if (AItem.FModifiedDateGMT.Milliseconds != 0) return AItem.FModifiedDateGMT;
  // Local minus the offset gives UTC: with an offset of 60, 14:00 local becomes 13:00 UTC.
  return platform::AddMinutes(AItem.FModifiedDate, -AClock.UTCOffsetMinutes);
}

void AppendFactLine(std::string& ALine, const TIdFTPListOutputItem& AItem, TIdFTPFactOutputs AFacts,
                    const TListingClock& AClock) {
  if (AFacts.Empty()) {
    ALine += AItem.FFileName;
    return;
  }
  // The type comes first: some clients guess the listing format per line, and a line that starts
  // with "s" passes for a Unix socket entry to skip, so a folder would look empty to them.
  if (AFacts.Contains(ItemType)) {
    std::string_view type = "file";
    if (IsDirectoryItem(AItem.FItemType)) {
      const std::string_view name = ShownNameView(AItem.FFileName);
      // Only directory entries can be pdir or cdir, judged by the last part of the name, so a file
      // named ".." stays "file".
      type = name == ".." ? "pdir" : name == "." ? "cdir" : "dir";
    }
    ALine += "type=";
    ALine += type;
    ALine += ';';
  }
  if (AFacts.Contains(Size) && AItem.FSizeAvail) {
    char buffer[24];
    ALine += "size=";
    ALine += DecimalText(AItem.FSize, buffer);
    ALine += ';';
  }
  if (AFacts.Contains(Modify) && AItem.FModifiedAvail) {
    ALine += "modify=";
    AppendFactTime(ALine, FactTimeOf(AItem, AClock));
    ALine += ';';
  }
  ALine += ' ';
  ALine += AItem.FFileName;
}

std::string FormatFactLine(const TIdFTPListOutputItem& AItem, TIdFTPFactOutputs AFacts, const TListingClock& AClock) {
  std::string line;
  line.reserve(48 + AItem.FFileName.size());
  AppendFactLine(line, AItem, AFacts, AClock);
  return line;
}

}  // namespace kobix::ftp
