#pragma once

#include <cstdint>
#include <string>

namespace kobix::ftp {

/// The server's network and limit switches. The limits are off in a new value (no time-outs, no
/// per-address limit, no ban, exclusive reads); the settings give a first start its own values
/// for them. Passive ports are counted down from the top of 20 to 65535 and the local address is
/// announced; IPv4 only; the host's longest listen queue; 421 for a connection past the user limit.
struct TNetworkOptions {
  /// The passive port range; 0 at either end: no range of the user's.
  uint16_t PassivePortMin = 0;
  uint16_t PassivePortMax = 0;
  /// The address PASV announces (an IPv4 address, or a host name looked up when a session
  /// starts); empty: the control connection's local address.
  std::string PassiveAddress;
  /// With an announced address: clients on loopback and private networks still get the local one.
  bool PassiveLocalForLAN = true;
  /// Listen on IPv6 as well (takes effect at the next start).
  bool IPv6 = false;
  /// Seconds without a command before a session is closed; 0 = no limit.
  int IdleTimeout = 0;
  /// Seconds a connection may take to log in; 0 = no limit.
  int LoginTimeout = 0;
  /// Seconds a data connection may move no byte before the transfer and its session end; 0 = no limit.
  int StallTimeout = 0;
  /// At most this many sessions from one address; 0 = no limit.
  int MaxPerAddress = 0;
  /// After this many wrong passwords from one address within BanMinutes, the address is refused for
  /// BanMinutes minutes; 0 in either: no ban.
  int BanAfter = 0;
  int BanMinutes = 0;
  /// Downloads of one file may run at the same time; an upload, a delete or a rename of it still
  /// waits until no one has it open. It holds for the whole process.
  bool SharedReads = false;
  /// Connections the host may hold waiting to be accepted; 0: the host's maximum (takes effect at
  /// the next start).
  int ListenBacklog = 0;
  /// The code of the reply to a connection past the user limit: 421, or the 300 some old setups
  /// expect (any other value counts as 421).
  int UserLimitReplyCode = 421;

  bool PassiveRange() const { return PassivePortMin != 0 && PassivePortMax != 0; }
  bool operator==(const TNetworkOptions&) const = default;
};

}  // namespace kobix::ftp

// The service and the settings speak of it as the server's options.
namespace kobix::service {
using ftp::TNetworkOptions;
}  // namespace kobix::service
