#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kobix::test {

/// Whether zbarimg (Debian zbar-tools), the QR code reader the tests decode with, is installed.
bool HaveQrReader();

/// What zbarimg reads from a picture of dark and light squares given row by row ('#' dark, any
/// other character light; rows may differ in length, the missing squares light), each square
/// AScale pixels wide and high. The rows must hold their own quiet zone. The text of the one code
/// found; nothing when none is found, or more than one.
std::optional<std::string> ReadQrCode(const std::vector<std::string>& ARows, int AScale = 4);

}  // namespace kobix::test
