#pragma once

#include <cstddef>

namespace kobix::platform {

/// Fills ABuffer with ASize bytes from the host's cryptographic random source; throws
/// std::system_error when the host cannot give them.
void FillRandom(void* ABuffer, size_t ASize);

}  // namespace kobix::platform
