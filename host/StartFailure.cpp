#include "host/StartFailure.h"

#include "ftp/server/Errors.h"
#include "platform/Socket.h"
#include "platform/Tls.h"

#include <stdexcept>
#include <system_error>

namespace kobix::host {

namespace {

constexpr int FirstUnprivilegedPort = 1024;
// How many ports from UnprivilegedPort on are tried before none is offered.
constexpr int UnprivilegedPortTries = 10;

TStartFailureCause CauseOf(platform::TListenFailure AFailure, int APort) {
  switch (AFailure) {
    case platform::TListenFailure::lfInUse: return TStartFailureCause::sfPortInUse;
    case platform::TListenFailure::lfNotPermitted:
      return APort > 0 && APort < FirstUnprivilegedPort ? TStartFailureCause::sfPrivilegedPort
                                                        : TStartFailureCause::sfPermissionDenied;
    case platform::TListenFailure::lfAddressNotAvailable: return TStartFailureCause::sfAddressNotAvailable;
    case platform::TListenFailure::lfOther: break;
  }
  return TStartFailureCause::sfOther;
}

// Whether a listener could take the port on every IPv4 address now, as the server would (a port
// whose last connections still linger counts as free, since the server reuses it).
bool PortIsFree(uint16_t APort) {
  try {
    platform::TSocket::Listen("", APort, 1, true);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

TStartFailure StartFailureOf(const std::exception& AError, int APort) {
  TStartFailure failure{TStartFailureCause::sfOther, APort, AError.what()};
  if (const auto* listen = dynamic_cast<const ftp::EListenError*>(&AError))
    failure.Cause = CauseOf(listen->Failure(), APort);
  else if (dynamic_cast<const platform::ETlsError*>(&AError))
    failure.Cause = TStartFailureCause::sfTlsFiles;
  else if (dynamic_cast<const std::out_of_range*>(&AError))
    failure.Cause = TStartFailureCause::sfNotATcpPort;
  return failure;
}

uint16_t UnprivilegedPortOffer() {
  for (int port = UnprivilegedPort; port < UnprivilegedPort + UnprivilegedPortTries; ++port)
    if (PortIsFree(static_cast<uint16_t>(port))) return static_cast<uint16_t>(port);
  return 0;
}

}  // namespace kobix::host
