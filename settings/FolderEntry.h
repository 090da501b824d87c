#pragma once

#include <string_view>

namespace kobix::settings {

/// What is wrong with a folder entry (an alias and the path it serves), in the order the checks
/// run. The add-folder dialog and kobix-serverd's --folder refuse the same entries.
enum class TFolderEntryFault {
  None,
  NoAlias,            // the alias is empty once blanks and control characters at both ends go
  BadAliasCharacter,  // the alias holds one of ForbiddenAliasCharacters
  NoPath,             // the path is empty once blanks and control characters at both ends go
  BarInPath,          // the store keeps "alias|path" and splits it at the last "|"
  LongPath,           // the store keeps at most MaxFolderPathCharacters characters of a path
};

/// The nine characters a file name may not contain; an alias is shown to clients as a folder name.
constexpr std::string_view ForbiddenAliasCharacters = "\\/:*?\"<>|";

/// The store keeps at most this many characters of a folder's path.
constexpr std::size_t MaxFolderPathCharacters = 260;

/// Checks the form of a folder entry (UTF-8 texts); whether the path names a folder is not checked.
TFolderEntryFault CheckFolderEntry(std::string_view AAlias, std::string_view APath);

}  // namespace kobix::settings
