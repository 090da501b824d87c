#pragma once

#include "platform/Socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// The TLS layer of the server (explicit FTPS). OpenSSL stays behind this header: the engine sees a
// context, a session over one socket, and errors with readable texts.

struct ssl_ctx_st;
struct ssl_st;

namespace kobix::platform {

/// A TLS failure: a handshake refused or broken, a certificate that cannot be read.
class ETlsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The server side of TLS: one certificate and key, TLS 1.2 at the least, no compression, the
/// library's default ciphers, and a session cache (and tickets) so that a client's data
/// connections can resume the TLS session of its control connection.
class TTlsContext {
 public:
  ~TTlsContext();
  TTlsContext(const TTlsContext&) = delete;
  TTlsContext& operator=(const TTlsContext&) = delete;

  /// Loads a PEM certificate (chain) and its private key; throws ETlsError with the reason.
  static std::shared_ptr<TTlsContext> FromFiles(const std::string& ACertFile, const std::string& AKeyFile);

  /// SHA-256 of the certificate in DER form, as upper-case hexadecimal pairs joined by colons.
  const std::string& Fingerprint() const { return FFingerprint; }

  ssl_ctx_st* Handle() const { return FContext; }
  /// The client side, for data connections on which the server starts the handshake (SSCN ON,
  /// CPSV): the same certificate, the peer's not checked.
  ssl_ctx_st* ClientHandle() const { return FClientContext; }

 private:
  explicit TTlsContext(ssl_ctx_st* AContext) : FContext(AContext) {}

  ssl_ctx_st* FContext;
  ssl_ctx_st* FClientContext = nullptr;
  std::string FFingerprint;
};

/// Makes a self-signed certificate (P-256 key, SHA-256 signature, ten years) for the host name and
/// writes it and its key as PEM files, readable by the owner only. Throws ETlsError.
void CreateSelfSignedCertificate(const std::string& ACertFile, const std::string& AKeyFile,
                                 const std::string& ACommonName);

/// The certificate files to use: the given pair when a certificate is named, otherwise the pair
/// kept in AFolder, made there on first use.
struct TTlsFiles {
  std::string CertFile, KeyFile;
};
TTlsFiles ResolveTlsFiles(const std::string& ACertFile, const std::string& AKeyFile, const std::string& AFolder);

/// What a TLS session carries: the control connection, which hands the client session tickets to
/// resume it with, or a data connection, which resumes it and hands out none.
enum class TTlsRole { Control, Data };

/// A new random tag for a control connection's TLS session (see TTlsSession::Accept).
std::string NewResumeTag();

/// Asked during a data connection's handshake about a session ticket made for another control
/// connection (the ticket's tag): true lets the data connection resume that session.
using TMayResume = std::function<bool(const std::string& ATag)>;

/// One TLS session, as the server, over a connected socket that the caller keeps owning. Reads
/// and writes block like the socket's own; only the owning thread uses the object, while another
/// thread may still shut the socket down to wake it.
class TTlsSession {
 public:
  ~TTlsSession();
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  /// Runs the server handshake on ASocketHandle, ending early when the waker fires or ATimeoutMs
  /// passes. AResumeTag names the control connection whose session data connections may resume:
  /// sessions are only resumed by connections that carry the same tag. A data connection sends no
  /// session tickets after its handshake: an uploading client never reads them, and closing with
  /// them unread resets the connection, whereupon the client's host drops upload bytes it has not
  /// sent yet. With AAsClient the handshake is the client's (the peer answers as a server) and
  /// nothing is resumed. A data connection may also resume, by session ticket, a session that
  /// carries another tag when AMayResume says so for that tag. Throws ETlsError.
  static std::unique_ptr<TTlsSession> Accept(const TTlsContext& AContext, int ASocketHandle, TTlsRole ARole,
                                             const std::string& AResumeTag, const TWaker* AWaker, int ATimeoutMs,
                                             bool AAsClient = false, TMayResume AMayResume = {});

  /// Whether this connection resumed an earlier session (one that carried the same tag, or one
  /// AMayResume admitted).
  bool Resumed() const;
  const std::string& ResumeTag() const { return FResumeTag; }
  /// The tag of the session this connection resumed (its own, or one AMayResume admitted); empty
  /// when it resumed none.
  std::string ResumedTag() const;
  /// Whether a session that carries ATag may be resumed by this connection: its own tag, or one
  /// its AMayResume admits. Asked by the TLS library during the handshake.
  bool MayResume(const std::string& ATag) const { return ATag == FResumeTag || (FMayResume && FMayResume(ATag)); }

  /// Receives what is available, waiting for at least one byte; 0 means the peer closed (with or
  /// without the TLS closing message). Throws std::system_error on failure.
  size_t Receive(void* ABuffer, size_t ASize) const;
  /// Sends all bytes; throws std::system_error on failure.
  void SendAll(const void* AData, size_t ASize) const;
  /// Sends what the socket takes now without waiting, from the front of AData; returns how much.
  /// When nothing could be sent the result is 0 and AWaitFor tells what the socket must become
  /// (writable, or readable while TLS needs bytes from the peer) before the next try, which must
  /// offer the same bytes again. Throws std::system_error on failure.
  size_t TrySend(const void* AData, size_t ASize, TWatchFor& AWaitFor) const;
  /// Receives what has arrived without waiting: nothing (with AWaitFor set) when no whole record
  /// is there yet, 0 when the peer closed. Throws std::system_error on failure.
  std::optional<size_t> TryReceive(void* ABuffer, size_t ASize, TWatchFor& AWaitFor) const;
  /// Bytes already decrypted and waiting to be read.
  bool Pending() const;
  /// Sends the TLS closing message (once; errors ignored).
  void Close();

 private:
  explicit TTlsSession(ssl_st* ASSL) : FSSL(ASSL) {}

  // The socket blocks for Receive and SendAll and does not for TryReceive and TrySend; it is
  // switched when the style of call changes.
  void UseBlocking(bool ABlocking) const;

  ssl_st* FSSL;
  std::string FResumeTag;
  TMayResume FMayResume;
  bool FClosed = false;
  mutable bool FBlocking = true;
};

/// A connected socket that carries its bytes plain or, once a TLS session is started on it,
/// encrypted. The transfer loops and the control connection's reader and writer go through it.
class TStreamSocket {
 public:
  TStreamSocket() = default;
  explicit TStreamSocket(TSocket ASocket) : FSocket(std::move(ASocket)) {}
  TStreamSocket(TStreamSocket&&) noexcept = default;
  TStreamSocket& operator=(TStreamSocket&& AOther) noexcept;
  ~TStreamSocket();

  bool IsOpen() const { return FSocket.IsOpen(); }
  int Handle() const { return FSocket.Handle(); }
  const TSocket& Socket() const { return FSocket; }

  /// Starts TLS as the server (see TTlsSession::Accept); throws ETlsError.
  void StartTls(const TTlsContext& AContext, TTlsRole ARole, const std::string& AResumeTag, const TWaker* AWaker,
                int ATimeoutMs, bool AAsClient = false, TMayResume AMayResume = {});
  bool Secure() const { return FTls != nullptr; }
  const TTlsSession* Tls() const { return FTls.get(); }

  void SendAll(const void* AData, size_t ASize) const;
  size_t Receive(void* ABuffer, size_t ASize) const;
  /// Without waiting, plain or TLS alike (see TTlsSession::TrySend and TryReceive).
  size_t TrySend(const void* AData, size_t ASize, TWatchFor& AWaitFor) const;
  std::optional<size_t> TryReceive(void* ABuffer, size_t ASize, TWatchFor& AWaitFor) const;
  /// Whether decrypted bytes wait to be read (always false for a plain socket).
  bool Pending() const { return FTls && FTls->Pending(); }

  /// Sends the TLS closing message when the stream is secure; on the owning thread only.
  void CloseTls();
  /// Stops both directions; safe from another thread while this one is blocked on the socket.
  void Shutdown() const { FSocket.Shutdown(); }
  /// Ends TLS (closing message) and closes the socket; on the owning thread only.
  void Close();
  /// Ends TLS and the sending side, then drops what the peer still sends (see
  /// TSocket::FinishSending), so that a peer still sending reads everything sent to it.
  void FinishSending(const TWaker* AWaker, int ATimeoutMs, size_t ALimit);

  TSocketAddress LocalAddress() const { return FSocket.LocalAddress(); }
  TSocketAddress PeerAddress() const { return FSocket.PeerAddress(); }
  void SetNoDelay() const { FSocket.SetNoDelay(); }
  void SetOutOfBandInline() const { FSocket.SetOutOfBandInline(); }
  void SetKeepAlive(int AIdleSeconds, int AIntervalSeconds, int AProbes) const {
    FSocket.SetKeepAlive(AIdleSeconds, AIntervalSeconds, AProbes);
  }

 private:
  TSocket FSocket;
  std::unique_ptr<TTlsSession> FTls;
};

}  // namespace kobix::platform
