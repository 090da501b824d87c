#pragma once

#include <string>
#include <string_view>

namespace kobix::ftp {

/// The text encoding of a control connection, used in both directions. Inside the program text is
/// always UTF-8; bytes become text, and text bytes, only here.
enum class TIdTextEncoding { encASCII, encLatin1, encUTF8 };

/// Turns received bytes into UTF-8 text. ISO-8859-1 maps each byte to one character. UTF-8 takes
/// a line that is well-formed UTF-8 as it is and reads any other line as ISO-8859-1, so that a
/// client sending its own eight-bit code page still gets every byte through, one character each.
std::string DecodeText(std::string_view ABytes, TIdTextEncoding AEncoding);

/// Bytes as text for people to read: every well-formed UTF-8 character as it is, every other byte
/// as one ISO-8859-1 character.
std::string DecodeForDisplay(std::string_view ABytes);

/// Turns UTF-8 text into bytes. A character the encoding cannot represent becomes "?".
std::string EncodeText(std::string_view AText, TIdTextEncoding AEncoding);

}  // namespace kobix::ftp
