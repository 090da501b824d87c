#pragma once

#include <cstdio>

namespace kobix::platform {

/// Whether a stream writes to a terminal (not to a file, a pipe or the journal).
bool IsTerminal(std::FILE* AStream);

}  // namespace kobix::platform
