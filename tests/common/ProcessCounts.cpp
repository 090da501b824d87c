/*
 * Counts a process's threads and open descriptors by listing the entries of /proc/<pid>/task and
 * /proc/<pid>/fd, and polls those counts until they equal a baseline or a bounded wait runs out.
 */
#include "common/ProcessCounts.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace kobix::test {

namespace {

size_t CountEntries(const std::string& AFolder) {
  size_t count = 0;
  std::error_code error;
  // A folder that cannot be opened or read ends the count at the error, so a process that has gone
  // gives 0 instead of throwing.
  for (std::filesystem::directory_iterator it(AFolder, error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

}  // namespace

TProcessCounts CountsOf(pid_t APid) {
  const std::string base = "/proc/" + std::to_string(APid);
  return {CountEntries(base + "/task"), CountEntries(base + "/fd")};
}

TProcessCounts OwnCounts() { return CountsOf(getpid()); }

TProcessCounts WaitForCounts(pid_t APid, const TProcessCounts& ABaseline) {
  TProcessCounts counts = CountsOf(APid);
  // 200 rounds of 50 ms bound the wait near ten seconds; the loop ends as soon as both counts
  // match the baseline.
  for (int i = 0; i < 200 && !(counts == ABaseline); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    counts = CountsOf(APid);
  }
  return counts;
}

std::ostream& operator<<(std::ostream& AOut, const TProcessCounts& ACounts) {
  return AOut << ACounts.Threads << " threads, " << ACounts.Descriptors << " descriptors";
}

}  // namespace kobix::test
