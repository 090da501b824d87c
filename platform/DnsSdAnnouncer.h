#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobix::platform {

/// A service as DNS-SD announces it: its type ("_ftp._tcp"), its port and its TXT record, one
/// "key=value" text per entry, in order.
struct TDnsSdService {
  std::string Type;
  uint16_t Port = 0;
  std::vector<std::string> Txt;

  bool operator==(const TDnsSdService&) const = default;
};

/// Announces one service on the local network through the system's Avahi daemon (over the D-Bus
/// system bus, with Avahi's client library), under a name made from the host name Avahi uses, and
/// keeps it announced: a name taken by another service is changed as Avahi proposes ("... #2"), a
/// new host name gives a new name, and an Avahi daemon (or system bus) that goes away and comes
/// back gets the announcement again. Nothing of it ever stops the caller: what goes wrong is told
/// as a line for the activity log, once per change.
///
/// The work runs on a thread of its own, started by the constructor; Announce and Withdraw only
/// leave a request for it, so they never wait for Avahi. The reports are called on that thread,
/// never while it holds any lock, so a listener may take its own locks (or wait for the owner).
class TDnsSdAnnouncer {
 public:
  /// The name of the service for the host name Avahi announces the machine by.
  using TNameOf = std::function<std::string(const std::string& AHostName)>;
  /// One line for the activity log, led by "DNS-SD: ".
  using TReport = std::function<void(const std::string& AText)>;

  /// Starts the thread, which connects to Avahi. Raises std::system_error when it cannot start.
  TDnsSdAnnouncer(TNameOf ANameOf, TReport AReport);
  /// Withdraws the service, closes the connection and ends the thread (Avahi's calls on it are
  /// synchronous D-Bus calls: with a daemon that does not answer, up to D-Bus's call time-out).
  ~TDnsSdAnnouncer();
  TDnsSdAnnouncer(const TDnsSdAnnouncer&) = delete;
  TDnsSdAnnouncer& operator=(const TDnsSdAnnouncer&) = delete;

  /// Announces the service, or changes what is announced to it (only the TXT record changed: the
  /// record is updated in place).
  void Announce(const TDnsSdService& AService);
  /// Takes the announcement back; the connection to Avahi stays for the next Announce.
  void Withdraw();

 private:
  class TWorker;
  std::unique_ptr<TWorker> FWorker;
};

}  // namespace kobix::platform
