#pragma once

#include "ftp/server/Errors.h"

#include <chrono>

namespace kobix::ftp {

/// Raised when a data connection has moved no byte for the stalled-transfer time-out.
class EIdTransferStalled : public EIdException {
 public:
  explicit EIdTransferStalled(int ASeconds)
      : EIdException("No data moved for " + std::to_string(ASeconds) + " seconds."), FSeconds(ASeconds) {}
  int Seconds() const { return FSeconds; }

 private:
  int FSeconds;
};

/// The stalled-transfer time-out of one data operation: how long its data connection may go
/// without moving a byte either way. A client that stops reading a download (or sending an upload)
/// would otherwise hold its session, and the file, for as long as it keeps the connection open.
class TIdStallClock {
 public:
  using TClock = std::chrono::steady_clock;

  /// ALimitSeconds 0 (or less): no limit. The clock starts now.
  explicit TIdStallClock(int ALimitSeconds = 0, TClock::time_point ANow = TClock::now())
      : FLimitSeconds(ALimitSeconds > 0 ? ALimitSeconds : 0), FLastMove(ANow) {}

  int LimitSeconds() const { return FLimitSeconds; }
  /// Bytes moved: the time starts again.
  void Moved(TClock::time_point ANow = TClock::now()) { FLastMove = ANow; }
  /// The longest a wait may last before the limit is reached: AWaitMs (negative: no bound of its
  /// own) cut to the time left, never below 0. Negative only when neither sets a bound.
  int WaitMs(int AWaitMs, TClock::time_point ANow = TClock::now()) const;
  /// Raises EIdTransferStalled once the limit has passed since bytes last moved.
  void Check(TClock::time_point ANow = TClock::now()) const;

 private:
  int FLimitSeconds;
  TClock::time_point FLastMove;
};

}  // namespace kobix::ftp
