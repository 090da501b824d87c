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

  bool Offered() const { return Context && (UseTLS == utUseExplicitTLS || UseTLS == utUseRequireTLS); }
  bool Required() const { return Offered() && UseTLS == utUseRequireTLS; }
};

}  // namespace kobix::ftp
