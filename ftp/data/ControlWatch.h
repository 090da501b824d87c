#pragma once

#include "platform/Socket.h"

namespace kobix::ftp {

/// The control connection as seen by a wait on the data side (the passive accept, an upload's
/// receive): the wait watches both, so ABOR and STAT are answered and a client that leaves is
/// noticed while no data moves.
class TIdControlWatch {
 public:
  virtual ~TIdControlWatch() = default;
  /// The control connection's descriptor and what to wait for on it now.
  virtual platform::TWatch Watch() const = 0;
  /// True when a line can be handled at once, without waiting.
  virtual bool Pending() const = 0;
  /// Handles what arrived on the control connection; raises a silent error when it has gone.
  virtual void Serve() = 0;
};

}  // namespace kobix::ftp
