#pragma once

#include <string>

namespace kobix::platform {

/// Opens the folder AFolder for the lookups below it (links on the way to the folder itself are
/// followed); -1 with errno set when it cannot be opened.
int OpenFolderForLookups(const std::string& AFolder);

/// Opens ARelative (names separated by "/") below the folder AFolderHandle in one lookup of the
/// kernel that never leaves the folder and that no link of any kind may take part in (openat2 with
/// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS), with the flags of open(2) and AMode for a file it
/// creates. The descriptor, or -1 with errno set: ELOOP for a link on the way, EXDEV for a way out
/// of the folder, EAGAIN when the folder changed meanwhile, ENOSYS where the host has no such
/// lookup, EINVAL for a path that is not plain (PlainRelativePath), and the usual errors of open(2).
int OpenWithoutLinks(int AFolderHandle, const std::string& ARelative, int AFlags, unsigned AMode = 0);

/// True when ARelative is fit for OpenWithoutLinks: not empty, and none of its names empty, "." or
/// "..", nor holding a NUL.
bool PlainRelativePath(const std::string& ARelative);

}  // namespace kobix::platform
