/*
 * Computes how long a data wait may last before the stall limit runs out, and raises
 * EIdTransferStalled once it has; both measure from the last Moved call.
 */
#include "ftp/data/StallClock.h"

#include <algorithm>

namespace kobix::ftp {

int TIdStallClock::WaitMs(int AWaitMs, TClock::time_point ANow) const {
  if (FLimitSeconds == 0) return AWaitMs;
  const auto deadline = FLastMove + std::chrono::seconds(FLimitSeconds);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ANow).count();
  // The clamp turns an already passed deadline into 0 rather than a negative wait, and caps the
  // result at the full limit.
  const int leftMs = static_cast<int>(std::clamp<long long>(left, 0, FLimitSeconds * 1000LL));
  return AWaitMs < 0 ? leftMs : std::min(AWaitMs, leftMs);
}

void TIdStallClock::Check(TClock::time_point ANow) const {
  if (FLimitSeconds != 0 && ANow - FLastMove >= std::chrono::seconds(FLimitSeconds))
    throw EIdTransferStalled(FLimitSeconds);
}

}  // namespace kobix::ftp
