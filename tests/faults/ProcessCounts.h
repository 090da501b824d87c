#pragma once

// Threads and open descriptors of a process, read from /proc, and a bounded wait for them to come
// back to a baseline: the proof that a fault left nothing behind.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace kobix::test {

struct TProcessCounts {
  size_t Threads = 0;
  size_t Descriptors = 0;
  friend bool operator==(const TProcessCounts&, const TProcessCounts&) = default;
};

inline size_t CountEntries(const std::string& AFolder) {
  size_t count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(AFolder, error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

inline TProcessCounts CountsOf(pid_t APid) {
  const std::string base = "/proc/" + std::to_string(APid);
  return {CountEntries(base + "/task"), CountEntries(base + "/fd")};
}

inline TProcessCounts OwnCounts() { return CountsOf(getpid()); }

/// Waits (at most about ten seconds, a hang guard) until the counts equal ABaseline; returns the
/// last counts seen.
inline TProcessCounts WaitForCounts(pid_t APid, const TProcessCounts& ABaseline) {
  TProcessCounts counts = CountsOf(APid);
  for (int i = 0; i < 200 && !(counts == ABaseline); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    counts = CountsOf(APid);
  }
  return counts;
}

inline std::ostream& operator<<(std::ostream& AOut, const TProcessCounts& ACounts) {
  return AOut << ACounts.Threads << " threads, " << ACounts.Descriptors << " descriptors";
}

}  // namespace kobix::test
