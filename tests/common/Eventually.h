#pragma once

#include <functional>

namespace kobix::test {

/// Waits until ACondition holds and says whether it did. The wait is a hang guard, not a time
/// limit: it gives up only after about ten seconds, so a loaded machine (or a sanitizer build)
/// never fails a test that would have passed a moment later.
bool Eventually(const std::function<bool()>& ACondition);

}  // namespace kobix::test
