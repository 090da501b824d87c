/*
 * Reports a broken fuzz invariant with an escaped view of the input, and splits fuzz inputs into
 * lines.
 */
#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace kobix::fuzz {

void Broken(const std::string& AWhat, std::string_view AContext) {
  std::string shown;
  // Bytes outside printable ASCII become \xNN; for example, a newline prints as \x0a, so the
  // report stays on one readable line.
  for (unsigned char c : AContext.substr(0, 400)) {
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  std::fprintf(stderr, "invariant broken: %s\n  at: %s\n", AWhat.c_str(), shown.c_str());
  std::abort();
}

std::vector<std::string> SplitInput(std::string_view AInput, size_t AMax) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The '<=' keeps a final empty line: "a\n" gives "a" and "", and an empty input gives one empty
  // line.
  while (start <= AInput.size() && lines.size() < AMax) {
    size_t end = AInput.find('\n', start);
    if (end == std::string_view::npos) end = AInput.size();
    std::string line(AInput.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace kobix::fuzz
