/*
 * Fills a buffer from the kernel's getrandom source, looping because one call may give fewer bytes
 * than asked or be cut short by a signal.
 */
#include "platform/Random.h"

#include "platform/SystemError.h"

#include <sys/random.h>

#include <cerrno>

namespace kobix::platform {

void FillRandom(void* ABuffer, size_t ASize) {
  auto* next = static_cast<unsigned char*>(ABuffer);
  while (ASize > 0) {
    const ssize_t count = getrandom(next, ASize, 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError("getrandom");
    }
    next += count;
    ASize -= static_cast<size_t>(count);
  }
}

}  // namespace kobix::platform
