#include "common/Eventually.h"

#include <chrono>
#include <thread>

namespace kobix::test {

bool Eventually(const std::function<bool()>& ACondition) {
  for (int i = 0; i < 1000; ++i) {
    if (ACondition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ACondition();
}

}  // namespace kobix::test
