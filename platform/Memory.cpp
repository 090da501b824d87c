/*
 * Calls glibc's malloc_trim to return freed heap memory.
 */
#include "platform/Memory.h"

#include <malloc.h>

namespace kobix::platform {

void ReleaseFreeMemory() { malloc_trim(0); }

}  // namespace kobix::platform
