/*
 * Converts between wire bytes and UTF-8 text. Wherever bytes are not well-formed UTF-8, it falls
 * back to reading each byte as one ISO-8859-1 character.
 */
#include "ftp/server/TextEncoding.h"

#include "ftp/server/Utf8.h"

#include <cstdint>

namespace kobix::ftp {

namespace {

std::string Latin1ToUtf8(std::string_view ABytes) {
  std::string text;
  // Each byte becomes at most two bytes, because every code up to 0xFF takes one or two bytes in
  // UTF-8.
  text.reserve(ABytes.size() * 2);
  for (const char c : ABytes) AppendUtf8Character(text, static_cast<uint8_t>(c));
  return text;
}

}  // namespace

std::string DecodeText(std::string_view ABytes, TIdTextEncoding AEncoding) {
  std::string bytes(ABytes);
  // A single malformed sequence makes the whole line read as ISO-8859-1, not just that byte.
  if (AEncoding == TIdTextEncoding::encUTF8 && IsValidUtf8(bytes)) return bytes;
  return Latin1ToUtf8(ABytes);
}

std::string DecodeForDisplay(std::string_view ABytes) {
  const std::string bytes(ABytes);
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    char32_t code;
    // Decides per character: "é" sent as C3 A9 is kept, while a lone E9 byte becomes U+00E9,
    // written C3 A9.
    if (ReadUtf8Character(bytes, i, code))
      text.append(bytes, start, i - start);
    else
      AppendUtf8Character(text, static_cast<uint8_t>(bytes[start]));
  }
  return text;
}

std::string EncodeText(std::string_view AText, TIdTextEncoding AEncoding) {
  if (AEncoding == TIdTextEncoding::encUTF8) return std::string(AText);
  const char32_t highest = AEncoding == TIdTextEncoding::encLatin1 ? 0xFF : 0x7F;
  const std::string text(AText);
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t code;
    const bool wellFormed = ReadUtf8Character(text, i, code);
    // Each malformed byte gives one "?". In ISO-8859-1 the euro sign gives a single "?", since its
    // three bytes are read as one character.
    bytes += wellFormed && code <= highest ? static_cast<char>(code) : '?';
  }
  return bytes;
}

}  // namespace kobix::ftp
