#pragma once

#include <cerrno>
#include <system_error>

namespace kobix::platform {

/// Raises the failure of a system call as std::system_error: AError (errno unless given) and the
/// name of the call.
[[noreturn]] inline void ThrowSystemError(const char* AWhat, int AError = errno) {
  throw std::system_error(AError, std::generic_category(), AWhat);
}

}  // namespace kobix::platform
