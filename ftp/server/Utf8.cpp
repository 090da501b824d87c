/*
 * Reads, checks and writes UTF-8 one character at a time. IsValidUtf8 runs ReadUtf8Character over
 * a whole string. AppendUtf8Character writes back what ReadUtf8Character accepts.
 */
#include "ftp/server/Utf8.h"

namespace kobix::ftp {

bool ReadUtf8Character(const std::string& AText, size_t& APos, char32_t& ACharacter) {
  // APos must be below AText.size(), because the byte there is read without a check.
  const auto lead = static_cast<unsigned char>(AText[APos]);
  if (lead < 0x80) {
    ACharacter = lead;
    ++APos;
    return true;
  }
  int length;
  char32_t value;
  char32_t smallest;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    // Continuation bytes 0x80 to 0xBF and leads 0xF8 to 0xFF land here.
    ++APos;
    return false;
  }
  // A sequence cut short by the end of the text fails, e.g. a lone E2 as the last byte.
  if (AText.size() - APos < static_cast<size_t>(length)) {
    ++APos;
    return false;
  }
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(AText[APos + i]);
    if ((next & 0xC0) != 0x80) {
      ++APos;
      return false;
    }
    // E2 82 AC builds 0x2, then 0x82, then 0x20AC, the euro sign.
    value = (value << 6) | (next & 0x3F);
  }
  // Rejects overlong forms such as C0 80, whose value 0 is below 0x80, along with surrogates and
  // values past U+10FFFF.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++APos;
    return false;
  }
  ACharacter = value;
  APos += length;
  return true;
}

bool IsValidUtf8(const std::string& AText) {
  for (size_t i = 0; i < AText.size();) {
    if (static_cast<unsigned char>(AText[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t code;
    if (!ReadUtf8Character(AText, i, code)) return false;
  }
  return true;
}

// The value is not checked: it is encoded by its size alone, so 0xE9 gives C3 A9.
void AppendUtf8Character(std::string& AText, char32_t ACharacter) {
  if (ACharacter < 0x80) {
    AText += static_cast<char>(ACharacter);
  } else if (ACharacter < 0x800) {
    AText += static_cast<char>(0xC0 | (ACharacter >> 6));
    AText += static_cast<char>(0x80 | (ACharacter & 0x3F));
  } else if (ACharacter < 0x10000) {
    AText += static_cast<char>(0xE0 | (ACharacter >> 12));
    AText += static_cast<char>(0x80 | ((ACharacter >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (ACharacter & 0x3F));
  } else {
    AText += static_cast<char>(0xF0 | (ACharacter >> 18));
    AText += static_cast<char>(0x80 | ((ACharacter >> 12) & 0x3F));
    AText += static_cast<char>(0x80 | ((ACharacter >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (ACharacter & 0x3F));
  }
}

}  // namespace kobix::ftp
