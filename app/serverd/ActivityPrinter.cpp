#include "app/serverd/ActivityPrinter.h"

#include "ftp/server/Reply.h"

namespace kobix::app {

namespace {

// A client's control characters (ESC, BEL, ...) would otherwise act on the operator's terminal;
// each is printed as \xHH.
std::string EscapeControls(const std::string& AText) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(AText.size());
  for (const char c : AText) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      escaped += c;
    } else {
      escaped += "\\x";
      escaped += Hex[byte >> 4];
      escaped += Hex[byte & 0x0F];
    }
  }
  return escaped;
}

}  // namespace

void TActivityPrinter::PrintTrace(const std::string& AText) {
  std::string text = AText;
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  const size_t separator = text.find(" : ");
  std::lock_guard lock(FLock);
  if (separator == std::string::npos) {
    std::fprintf(FOut, "%s\n", EscapeControls(text).c_str());
  } else {
    // Passwords come already hidden by the trace capture.
    const std::string head = text.substr(0, separator + 3);
    for (const auto& line : ftp::SplitLines(text.substr(separator + 3)))
      if (!line.empty()) std::fprintf(FOut, "%s%s\n", EscapeControls(head).c_str(), EscapeControls(line).c_str());
  }
  std::fflush(FOut);
}

void TActivityPrinter::PrintLine(const std::string& ALine) {
  std::fprintf(FOut, "%s\n", ALine.c_str());
  std::fflush(FOut);
}

}  // namespace kobix::app
