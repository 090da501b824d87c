#pragma once

#include "ftp/server/DirectoryAlias.h"

#include <functional>
#include <string>
#include <vector>

namespace kobix::service {

/// What TranslatePath gives for the root of the virtual tree. It holds a NUL character, which no
/// local path can contain, so it is never mistaken for (or opened as) a real folder.
inline const std::string VirtualRootMarker(1, '\0');

/// Turns a virtual path ("/" and "\" both separate) into a local path below an alias's folder,
/// or into VirtualRootMarker for the virtual root. False, with APath unchanged, when the first
/// component names no alias or the path would lead outside the alias's folder.
bool TranslatePath(const TFTPDirectoryAliasList& AAliases, std::string& APath);

/// True when a local path from TranslatePath (or the root marker) really lies inside the folder of
/// one of the aliases once links are resolved: a link inside a shared folder that leads elsewhere
/// on the host is refused like an unknown alias. A path without links below its alias's folder is
/// decided in one lookup; links are resolved one by one only where there are any.
bool LeadsInside(const TFTPDirectoryAliasList& AAliases, const std::string& ALocal);

/// Splits a local path from TranslatePath into the folder of an alias it begins with and the rest
/// below that folder ("" for the folder itself). False for the root marker and for a path that
/// begins with no alias's folder.
bool SplitAtAliasFolder(const TFTPDirectoryAliasList& AAliases, const std::string& ALocal, std::string& AFolder,
                        std::string& ARest);

/// True when a local path is, or holds, the folder of one of the aliases once links are resolved:
/// a client may not remove or move a shared folder itself.
bool HoldsAliasFolder(const TFTPDirectoryAliasList& AAliases, const std::string& ALocal);

/// Gives the local name for one component of a virtual path, given the local folder it lies in.
using TLocalNameLookup = std::function<std::string(const std::string& AParent, const std::string& AName)>;

/// TranslatePath in which every component below the alias's folder is passed through ALookup
/// before it is added to the local path.
bool TranslatePath(const TFTPDirectoryAliasList& AAliases, std::string& APath, const TLocalNameLookup& ALookup);

/// True when the two texts are equal ignoring the case of ASCII letters only.
bool SameTextASCII(const std::string& A, const std::string& B);

}  // namespace kobix::service
