#pragma once

#include "log/IPAddress.h"

#include <cstdint>
#include <string>

namespace kobix::host {

/// One connected client as the programs show it.
struct TSession {
  /// The client's remote port: trace lines and the window's rows name the session by it.
  uint16_t Port = 0;
  log::TIPAddress IP;
  /// The name of its last login; empty until it has logged in.
  std::string UserName;

  bool operator==(const TSession&) const = default;
};

}  // namespace kobix::host
