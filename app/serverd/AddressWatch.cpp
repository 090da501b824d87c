/*
 * When the host's addresses change after Begin, prints the addresses to connect to again, along
 * with the QR code of the first one. FPrinted is compared and updated under the printer's lock, so
 * a host that is not listening or has the same list prints nothing.
 */
#include "app/serverd/AddressWatch.h"

#include "app/serverd/ServerReport.h"

#include <mutex>

namespace kobix::app {

void TAddressWatch::Begin(const host::TServerHost& AHost) {
  FPrinted = AHost.ConnectInfo().Addresses;
  FWatching = true;
}

void TAddressWatch::Changed(const host::TServerHost& AHost) {
  // Before Begin the start-up lines, which name the addresses, are still to come.
  if (!FWatching) return;
  std::lock_guard printing(FPrinter.Lock());
  const host::TConnectInfo info = AHost.ConnectInfo();
  // Whole lists are compared, so a change in order alone also prints again.
  if (!info.Listening || info.Addresses == FPrinted) return;
  FPrinted = info.Addresses;
  FPrinter.PrintLine("The addresses of this machine changed.");
  for (const std::string& address : info.Addresses) FPrinter.PrintLine("Connect to " + address);
  if (!info.Addresses.empty()) PrintQrCode(FPrinter, info.Addresses.front());
}

}  // namespace kobix::app
