/*
 * Takes protocol trace lines apart into address, port and text, and reads and writes dotted IPv4
 * addresses; the client's address comes only from the caller's lookup, never from the line.
 */
#include "log/TraceParser.h"

#include <charconv>

namespace kobix::log {

namespace {

std::string RemoveLineBreaks(const std::string& ALine) {
  std::string text;
  text.reserve(ALine.size());
  for (std::size_t i = 0; i < ALine.size(); ++i) {
    if (ALine[i] == '\r' && i + 1 < ALine.size() && ALine[i + 1] == '\n') {
      ++i;
      continue;
    }
    text += ALine[i];
  }
  return text;
}

// A whole decimal number with an optional sign that fits 32 bits; anything else counts as 0.
int32_t NumberOrZero(std::string_view AText) {
  // from_chars reads no "+", so one leading "+" is dropped first; "+-5" keeps it, fails and gives
  // 0.
  if (AText.size() > 1 && AText[0] == '+' && AText[1] != '-') AText.remove_prefix(1);
  int32_t value = 0;
  const char* end = AText.data() + AText.size();
  auto [stop, error] = std::from_chars(AText.data(), end, value);
  if (AText.empty() || error != std::errc() || stop != end) return 0;
  return value;
}

}  // namespace

std::optional<TTraceEntry> ParseTraceLine(const std::string& ALine, const TPeerLookup& ALookup) {
  const std::string text = RemoveLineBreaks(ALine);
  // "[IPv6]:port": the port follows the bracket.
  const std::size_t bracket = text.starts_with('[') ? text.find("]:") : std::string::npos;
  // For "[::1]:50123 ..." the colon is the one after "]"; a bracketed line without "]:" falls back
  // to the first colon.
  const std::size_t colon = bracket != std::string::npos ? bracket + 1 : text.find(':');
  if (colon == std::string::npos) return TTraceEntry{0, 0, text};
  std::size_t space = text.find(' ', colon + 1);
  if (space == std::string::npos) space = text.size();
  const std::string_view number = std::string_view(text).substr(colon + 1, space - colon - 1);
  // Negative and large numbers wrap to 16 bits: "-1" gives 65535, and "70000" gives 4464.
  const auto port = static_cast<uint16_t>(static_cast<uint32_t>(NumberOrZero(number)) & 0xFFFF);
  // With an empty lookup, every line that has a port is dropped.
  const std::optional<TIPAddress> address = ALookup ? ALookup(port) : std::nullopt;
  if (!address) return std::nullopt;
  return TTraceEntry{*address, port, space < text.size() ? text.substr(space + 1) : std::string()};
}

std::string FormatIPv4(uint32_t AAddress) {
  return std::to_string(AAddress >> 24) + "." + std::to_string((AAddress >> 16) & 0xFF) + "." +
         std::to_string((AAddress >> 8) & 0xFF) + "." + std::to_string(AAddress & 0xFF);
}

std::optional<uint32_t> ParseIPv4(const std::string& AText) {
  uint32_t address = 0;
  const char* position = AText.data();
  const char* end = AText.data() + AText.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (position == end || *position != '.') return std::nullopt;
      ++position;
    }
    if (position == end || *position < '0' || *position > '9') return std::nullopt;
    unsigned value = 0;
    auto [stop, error] = std::from_chars(position, end, value);
    // Each part starts with a digit and has at most three; "0010" and "256" fail, while "010"
    // reads as 10.
    if (error != std::errc() || value > 255 || stop - position > 3) return std::nullopt;
    address = (address << 8) | value;
    position = stop;
  }
  if (position != end) return std::nullopt;
  return address;
}

}  // namespace kobix::log
