#pragma once

#include "platform/Tls.h"

#include <memory>

namespace kobix::ftp {

enum TIdUseTLS { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };

/// How the engine offers TLS. Each session takes a copy when it is created, so a change applies to
/// the sessions that start after it.
struct TIdTLSSettings {
  /// No TLS (every security command answers as it always has), explicit TLS on request, or TLS
  /// required before login and on every data connection. Implicit TLS is not served.
  TIdUseTLS UseTLS = utNoTLSSupport;
  /// The server's certificate and key; without it no TLS is offered, whatever UseTLS says.
  std::shared_ptr<platform::TTlsContext> Context;
  /// With TLS required: anonymous sessions may still log in and transfer in clear text.
  bool ClearAnonymous = false;
  /// Data connections may start a TLS session of their own instead of resuming the control
  /// connection's. Off: a data connection that does not resume it is refused (which keeps anyone
  /// else from taking over a transfer); on for clients that cannot resume, such as Python's ftplib.
  bool AllowFreshDataSessions = false;
  /// A data connection must resume its own control connection's session. Off, it may also resume
  /// the session of another control connection of the same login from the same client address:
  /// clients such as rclone keep one session cache for all their connections.
  bool StrictDataSessions = false;

  bool Offered() const { return Context && (UseTLS == utUseExplicitTLS || UseTLS == utUseRequireTLS); }
  bool Required() const { return Offered() && UseTLS == utUseRequireTLS; }
};

}  // namespace kobix::ftp
