/*
 * Fills reply patterns with one value and makes client text safe to echo inside a single reply
 * line.
 */
#include "ftp/server/ReplyTexts.h"

namespace kobix::ftp {

std::string Format(std::string_view APattern, std::string_view AValue) {
  // "%s" is sought first and "%d" only when there is no "%s", so in "%d, %s" the "%s" is filled.
  size_t at = APattern.find("%s");
  if (at == std::string_view::npos) at = APattern.find("%d");
  if (at == std::string_view::npos) return std::string(APattern);
  std::string text(APattern.substr(0, at));
  text += AValue;
  text += APattern.substr(at + 2);
  return text;
}

std::string EchoText(std::string_view AText) {
  std::string text(AText);
  for (char& c : text)
    if (c == '\r' || c == '\n') c = '?';
  return text;
}

}  // namespace kobix::ftp
