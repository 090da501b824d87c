#include "settings/FolderEntry.h"

namespace kobix::settings {

namespace {

// Empty once blanks and control characters at both ends are taken away. Every byte of a UTF-8
// sequence is above the space, so the bytes tell as much as the characters.
bool IsBlank(std::string_view AText) {
  for (const char c : AText)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// Characters, not bytes: the continuation bytes of UTF-8 sequences are not counted.
std::size_t CountCharacters(std::string_view AText) {
  std::size_t count = 0;
  for (const char c : AText)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

TFolderEntryFault CheckFolderEntry(std::string_view AAlias, std::string_view APath) {
  if (IsBlank(AAlias)) return TFolderEntryFault::NoAlias;
  if (AAlias.find_first_of(ForbiddenAliasCharacters) != std::string_view::npos)
    return TFolderEntryFault::BadAliasCharacter;
  if (IsBlank(APath)) return TFolderEntryFault::NoPath;
  if (APath.find('|') != std::string_view::npos) return TFolderEntryFault::BarInPath;
  if (CountCharacters(APath) > MaxFolderPathCharacters) return TFolderEntryFault::LongPath;
  return TFolderEntryFault::None;
}

}  // namespace kobix::settings
