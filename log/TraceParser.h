#pragma once

#include "log/IPAddress.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kobix::log {

/// One trace line taken apart: the client it belongs to and the text to keep.
struct TTraceEntry {
  TIPAddress IP;
  uint16_t Port = 0;
  std::string Text;

  bool operator==(const TTraceEntry&) const = default;
};

/// Looks up the address of a connected client's remote port; none when no such client is known.
using TPeerLookup = std::function<std::optional<TIPAddress>(uint16_t APort)>;

/// Turns one line of the protocol trace ("127.0.0.1:50123 Recv : NOOP" and CR LF) into a log
/// entry. Every CR LF pair is removed (a lone CR or LF stays). The port is the text between the
/// first ":" and the next space, read as a decimal number (0 when it is not one) and cut to 16
/// bits; the entry gets the address the lookup gives for that port and the text after the space.
/// A line that begins with a bracketed IPv6 address ("[::1]:50123 Recv : NOOP") has its port after
/// the "]:". A line without ":" is kept whole with no address and no port. A line whose port the lookup does
/// not know gives none: it belongs to no client the window shows, and is dropped.
std::optional<TTraceEntry> ParseTraceLine(const std::string& ALine, const TPeerLookup& ALookup);

/// The address as "a.b.c.d", most significant byte first.
std::string FormatIPv4(uint32_t AAddress);

/// Reads a dotted IPv4 address ("192.168.0.7") into its 32-bit value; none for any other text.
std::optional<uint32_t> ParseIPv4(const std::string& AText);

}  // namespace kobix::log
