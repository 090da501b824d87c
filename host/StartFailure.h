#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace kobix::host {

/// Why a start failed, as far as the user can do something about it.
enum class TStartFailureCause {
  sfPortInUse,            // another program listens on the port
  sfPrivilegedPort,       // a port below 1024, refused for want of the capability to bind it
  sfPermissionDenied,     // refused for another reason (a security policy)
  sfAddressNotAvailable,  // the address or the protocol is not there (IPv6 on a host without it)
  sfTlsFiles,             // the certificate or key cannot be used
  sfNotATcpPort,          // the stored port is outside 0 to 65535
  sfOther,
};

/// A failed start: its cause, the port it asked for and the error's own text.
struct TStartFailure {
  TStartFailureCause Cause = TStartFailureCause::sfOther;
  int Port = 0;
  std::string Message;
};

/// The failure a start that raised AError on port APort (the configured one) stands for.
TStartFailure StartFailureOf(const std::exception& AError, int APort);

/// The first port a start offered instead of one below 1024 tries.
constexpr uint16_t UnprivilegedPort = 2121;

/// The port to offer instead of one below 1024: UnprivilegedPort when nothing listens on it, else
/// the first free port of the few after it; 0 when all of them are taken.
uint16_t UnprivilegedPortOffer();

}  // namespace kobix::host
