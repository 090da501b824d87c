#pragma once

#include <string>
#include <string_view>

namespace kobix::ftp {

class TIdFTPServerContext;

/// Removes one trailing "/" or "\"; an empty result is "/".
std::string StripTrailingSeparator(std::string_view AText);

/// The relative marker for the parent folder.
std::string ParentMarker();

/// The longest virtual path a command may name, in bytes; the working directory never grows past it.
constexpr size_t MaxVirtualPathLength = 4096;

/// Joins a client's path with the session's working directory. "\" counts as "/". An absolute path
/// is returned as it is; a relative one is joined, doubled separators collapse and each ".." removes
/// one segment (never climbing above the root, so the result always starts with "/"); "." stays.
std::string ResolveVirtualPath(const std::string& ACurrentDir, std::string_view AText);
/// As above from the session's working directory; a result longer than MaxVirtualPathLength is
/// refused with EIdException "Access denied." (answered with the command's exception code).
std::string ResolveVirtualPath(const TIdFTPServerContext& AContext, std::string_view AText);

/// Four replace-all passes: "//" → "/", "\\" → "\", "/\" → "/", "\/" → "/".
std::string CollapseSeparators(std::string_view AText);

}  // namespace kobix::ftp
