#pragma once

#include "log/IPAddress.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kobix::log {

/// The connected clients, keyed by remote port: port → address (IPv4 or IPv6). Entries keep the order in
/// which their ports first arrived, which is the order the user list shows. The window changes the
/// map on its own thread while connection threads look ports up to attribute trace lines, so every
/// operation takes the map's lock and a lookup never sees the map half-changed.
class TPeerMap {
 public:
  using TEntry = std::pair<uint16_t, TIPAddress>;  // port, address

  /// Sets the address of a port; a port already present keeps its place and gets the new address.
  void Set(uint16_t APort, TIPAddress AIP);
  /// Removes a port; a port that is not there is ignored.
  void Remove(uint16_t APort);
  std::optional<TIPAddress> Find(uint16_t APort) const;
  std::size_t Count() const;
  /// Every entry, in the map's order.
  std::vector<TEntry> Entries() const;

 private:
  mutable std::mutex FLock;  // guards FEntries
  // A handful of clients at most (the user limit is 5): a vector searched in order is the
  // simplest structure that keeps the arrival order.
  std::vector<TEntry> FEntries;
};

}  // namespace kobix::log
