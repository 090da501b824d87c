#pragma once

namespace kobix::platform {

/// The value of one hexadecimal digit, upper or lower case; -1 for any other character.
constexpr int HexDigitValue(char A) {
  if (A >= '0' && A <= '9') return A - '0';
  if (A >= 'A' && A <= 'F') return A - 'A' + 10;
  if (A >= 'a' && A <= 'f') return A - 'a' + 10;
  return -1;
}

}  // namespace kobix::platform
