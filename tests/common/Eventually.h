#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kobix::test {

/// Waits until ACondition holds and says whether it did. The wait is a hang guard, not a time
/// limit: it gives up only after about ten seconds, so a loaded machine (or a sanitizer build)
/// never fails a test that would have passed a moment later.
inline bool Eventually(const std::function<bool()>& ACondition) {
  for (int i = 0; i < 1000; ++i) {
    if (ACondition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ACondition();
}

}  // namespace kobix::test
