/*
 * Turns the server's trace and status texts into printed lines on one stream, under one mutex, so
 * that lines from different threads never mix. PrintTrace drops a trailing CRLF, escapes control
 * bytes and splits a multi-line payload after " : " into lines that each carry the same head;
 * PrintStatus passes its text whole. Both go through Emit. Emit either writes and flushes, or,
 * between HoldServerLines and ReleaseServerLines, queues up to HeldLinesLimit lines and counts the
 * rest, which ReleaseServerLines reports after printing the queue.
 */
#include "app/serverd/ActivityPrinter.h"

#include "ftp/server/Reply.h"

namespace kobix::app {

namespace {

// A client's control characters (ESC, BEL, ...) would otherwise act on the operator's terminal;
// each is printed as \xHH.
std::string EscapeControls(const std::string& AText) {
  // Each escaped byte gives two digits, high nibble first: byte 0x1B prints as \x1B.
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(AText.size());
  for (const char c : AText) {
    const auto byte = static_cast<unsigned char>(c);
    // Only bytes below 0x20 and DEL are escaped, so bytes above 0x7F, such as those of UTF-8 text,
    // pass unchanged.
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
  std::vector<std::string> lines;
  if (separator == std::string::npos) {
    lines.push_back(EscapeControls(text));
  } else {
    // Passwords come already hidden by the trace capture.
    const std::string head = EscapeControls(text.substr(0, separator + 3));
    for (const auto& line : ftp::SplitLines(text.substr(separator + 3)))
      if (!line.empty()) lines.push_back(head + EscapeControls(line));
  }
  // The lock is taken only after escaping and splitting, so that text work does not hold up other
  // threads.
  std::lock_guard lock(FLock);
  Emit(std::move(lines));
}

void TActivityPrinter::PrintStatus(const std::string& AText) {
  std::lock_guard lock(FLock);
  Emit({AText});
}

void TActivityPrinter::PrintLine(const std::string& ALine) {
  std::fprintf(FOut, "%s\n", ALine.c_str());
  std::fflush(FOut);
}

void TActivityPrinter::HoldServerLines() {
  std::lock_guard lock(FLock);
  FHolding = true;
}

void TActivityPrinter::ReleaseServerLines() {
  std::lock_guard lock(FLock);
  if (!FHolding) return;
  FHolding = false;
  for (const std::string& line : FHeld) std::fprintf(FOut, "%s\n", line.c_str());
  if (FHeldOver != 0)
    std::fprintf(FOut, "(%zu more lines of the server's activity during the start were not printed)\n", FHeldOver);
  std::fflush(FOut);
  FHeld = {};
  FHeldOver = 0;
}

void TActivityPrinter::Emit(std::vector<std::string> ALines) {
  if (FHolding) {
    for (std::string& line : ALines) {
      if (FHeld.size() < HeldLinesLimit)
        FHeld.push_back(std::move(line));
      else
        ++FHeldOver;
    }
    return;
  }
  for (const std::string& line : ALines) std::fprintf(FOut, "%s\n", line.c_str());
  std::fflush(FOut);
}

}  // namespace kobix::app
