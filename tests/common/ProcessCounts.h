#pragma once

// Threads and open descriptors of a process, read from /proc, and a bounded wait for them to come
// back to a baseline: the proof that a fault left nothing behind.

#include <sys/types.h>

#include <cstddef>
#include <ostream>

namespace kobix::test {

struct TProcessCounts {
  size_t Threads = 0;
  size_t Descriptors = 0;
  friend bool operator==(const TProcessCounts&, const TProcessCounts&) = default;
};

TProcessCounts CountsOf(pid_t APid);

TProcessCounts OwnCounts();

/// Waits (at most about ten seconds, a hang guard) until the counts equal ABaseline; returns the
/// last counts seen.
TProcessCounts WaitForCounts(pid_t APid, const TProcessCounts& ABaseline);

std::ostream& operator<<(std::ostream& AOut, const TProcessCounts& ACounts);

}  // namespace kobix::test
