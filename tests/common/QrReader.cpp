/*
 * Decodes a QR code drawn as text rows: the rows become a plain grey map in a temporary folder,
 * zbarimg reads it, and only a result of exactly one line is accepted.
 */
#include "common/QrReader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/TempTree.h"

namespace kobix::test {

// command -v exits with 0 only when the name resolves, so this is true only when zbarimg is on the
// path.
bool HaveQrReader() { return std::system("command -v zbarimg >/dev/null 2>&1") == 0; }

std::optional<std::string> ReadQrCode(const std::vector<std::string>& ARows, int AScale) {
  size_t width = 0;
  // The widest row sets the picture width; shorter rows are padded with light pixels.
  for (const std::string& row : ARows) width = std::max(width, row.size());
  const TTempTree folder;
  const std::string file = folder.Path("code.pgm");
  {
    // Plain grey map: the simplest picture format zbarimg reads.
    std::ofstream picture(file);
    picture << "P2\n" << width * AScale << " " << ARows.size() * AScale << "\n255\n";
    for (const std::string& row : ARows)
      for (int y = 0; y < AScale; ++y) {
        for (size_t x = 0; x < width * AScale; ++x)
          picture << (x / AScale < row.size() && row[x / AScale] == '#' ? "0 " : "255 ");
        picture << "\n";
      }
  }
  std::FILE* reader = popen(("zbarimg --quiet --raw '" + file + "' 2>/dev/null").c_str(), "r");
  if (!reader) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, reader)) > 0;) output.append(buffer, got);
  if (pclose(reader) != 0) return std::nullopt;
  // With --raw each code's text ends in a newline, so a non-zero exit or output without that
  // newline gives nothing.
  if (output.empty() || output.back() != '\n') return std::nullopt;
  output.pop_back();
  // A newline still present after the last one is removed means more than one code was found,
  // which is rejected.
  if (output.find('\n') != std::string::npos) return std::nullopt;
  return output;
}

}  // namespace kobix::test
