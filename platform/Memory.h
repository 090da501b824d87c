#pragma once

namespace kobix::platform {

/// Hands memory the program has freed back to the system. The allocator keeps freed memory for
/// reuse; after one large piece of work (a listing of many thousands of entries) that would leave
/// an idle server holding tens of megabytes it no longer needs.
void ReleaseFreeMemory();

}  // namespace kobix::platform
