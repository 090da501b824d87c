#pragma once

#include <string>

namespace kobix::platform {

/// Appends AText to the file APath in one write, creating the file (readable by its owner only)
/// when it does not exist. Each call opens and closes the file, so a log rotated meanwhile is
/// followed, and lines that several threads append never interleave. Raises std::system_error.
void AppendToFile(const std::string& APath, const std::string& AText);

}  // namespace kobix::platform
