#pragma once

#include "app/serverd/ActivityPrinter.h"
#include "host/ServerHost.h"

#include <atomic>
#include <string>
#include <vector>

namespace kobix::app {

/// With --qr: once the start-up lines are out, prints the addresses to connect to and the QR code
/// of the first again whenever they change while the server runs (a network reconnect), so that
/// the code on the terminal is one that still works.
class TAddressWatch {
 public:
  explicit TAddressWatch(TActivityPrinter& APrinter) : FPrinter(APrinter) {}

  /// From now on a change is printed; the host's addresses as they are now count as printed. The
  /// caller holds the printer's lock.
  void Begin(const host::TServerHost& AHost);
  /// The host's connect information changed (its OnConnectInfoChanged); on any thread.
  void Changed(const host::TServerHost& AHost);

 private:
  TActivityPrinter& FPrinter;
  std::atomic<bool> FWatching{false};
  std::vector<std::string> FPrinted;  // guarded by the printer's lock
};

}  // namespace kobix::app
