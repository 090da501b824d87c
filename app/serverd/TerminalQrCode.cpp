/*
 * Pairs module rows y and y+1 into one text line, over -QrQuietZone to Size+QrQuietZone, so Dark
 * is also asked about margin coordinates. For example, a 21-module code spans 29 rows, giving 15
 * lines.
 */
#include "app/serverd/TerminalQrCode.h"

namespace kobix::app {

namespace {

constexpr const char* UpperHalf = "\u2580";
constexpr const char* LowerHalf = "\u2584";
constexpr const char* FullBlock = "\u2588";
constexpr const char* BlackOnWhite = "\x1b[30;107m";
constexpr const char* ResetColours = "\x1b[0m";

}  // namespace

std::vector<std::string> TerminalQrCode(const platform::TQrCode& ACode, bool AColours) {
  const int first = -QrQuietZone;
  const int end = ACode.Size() + QrQuietZone;  // one past the last row and column of the margin
  std::vector<std::string> lines;
  for (int y = first; y < end; y += 2) {
    std::string line = AColours ? BlackOnWhite : "";
    for (int x = first; x < end; ++x) {
      const bool top = ACode.Dark(x, y);
      // With an odd row count the last line has no lower row; in the example, y=24 leaves only its
      // top half.
      const bool bottom = y + 1 < end && ACode.Dark(x, y + 1);
      line += top && bottom ? FullBlock : top ? UpperHalf : bottom ? LowerHalf : " ";
    }
    if (AColours) line += ResetColours;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace kobix::app
