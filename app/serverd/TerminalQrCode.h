#pragma once

#include "platform/QrCode.h"

#include <string>
#include <vector>

namespace kobix::app {

/// The light margin around a QR code, in modules, that readers need to find it.
constexpr int QrQuietZone = 4;

/// A QR code drawn as text lines for a terminal, two rows of modules to a line: "▀" is a dark
/// module above a light one, "▄" the other way round, "█" two dark ones and a space two light ones,
/// with the quiet zone all around. A line is as wide as the code and its margin, in characters.
/// AColours sets black on bright white at the start of each line and resets it at its end, so that
/// the code reads the right way round whatever the terminal's own colours; without it the dark
/// modules are the terminal's text colour, which suits a light background (a file, a journal).
std::vector<std::string> TerminalQrCode(const platform::TQrCode& ACode, bool AColours);

}  // namespace kobix::app
