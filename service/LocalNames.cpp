#include "service/LocalNames.h"

#include "ftp/server/TextEncoding.h"
#include "ftp/server/Utf8.h"
#include "platform/Files.h"

namespace kobix::service {

namespace {

// The bytes a name shown byte for byte came from: every character is one byte (up to U+00FF)
// and the bytes are no UTF-8, or they would have been shown as UTF-8. False for any other text.
bool ShownByteForByte(const std::string& AText, std::string& ABytes) {
  ABytes.clear();
  bool eightBit = false;
  for (size_t i = 0; i < AText.size();) {
    char32_t code;
    if (!ftp::ReadUtf8Character(AText, i, code) || code > 0xFF) return false;
    eightBit = eightBit || code >= 0x80;
    ABytes += static_cast<char>(code);
  }
  return eightBit && !ftp::IsValidUtf8(ABytes);
}

bool Exists(const std::string& AParent, const std::string& AName) {
  platform::TFindData found;
  return platform::FindEntry(AParent.back() == '/' ? AParent + AName : AParent + '/' + AName, found);
}

}  // namespace

std::string LocalNameToText(std::string AName) {
  if (ftp::IsValidUtf8(AName)) return AName;
  return ftp::DecodeText(AName, ftp::TIdTextEncoding::encLatin1);
}

// A UTF-8 entry of the same spelling wins: only a name that exists solely in its byte form is
// taken as bytes, so new files are always created under the name the client typed.
std::string LocalNameFromText(const std::string& AParent, const std::string& AName) {
  std::string bytes;
  if (!ShownByteForByte(AName, bytes)) return AName;
  if (Exists(AParent, AName) || !Exists(AParent, bytes)) return AName;
  return bytes;
}

}  // namespace kobix::service
