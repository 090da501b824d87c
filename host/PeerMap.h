#pragma once

#include "host/Session.h"
#include "log/IPAddress.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kobix::host {

/// The connected clients, keyed by remote port: port → address (IPv4 or IPv6) and what else the
/// programs show of the session. Entries keep the order in which their ports first arrived, which is
/// the order the user list shows. Connection threads change the map as sessions come, log in and
/// go, and look ports up to attribute trace lines, while the window reads it on its own thread, so
/// every operation takes the map's lock and a lookup never sees the map half-changed.
class TPeerMap {
 public:
  /// Sets the address of a port; a port already present keeps its place and gets the new address
  /// (a new session: its user name is forgotten).
  void Set(uint16_t APort, log::TIPAddress AIP);
  /// Records the user a port's session logged in as; a port that is not there is ignored.
  void SetUserName(uint16_t APort, std::string AUserName);
  /// Removes a port; a port that is not there is ignored.
  void Remove(uint16_t APort);
  std::optional<log::TIPAddress> Find(uint16_t APort) const;
  std::size_t Count() const;
  /// Every entry, in the map's order.
  std::vector<TSession> Entries() const;

 private:
  mutable std::mutex FLock;  // guards FEntries
  // A handful of clients at most (the user limit is 5): a vector searched in order is the
  // simplest structure that keeps the arrival order.
  std::vector<TSession> FEntries;
};

}  // namespace kobix::host
