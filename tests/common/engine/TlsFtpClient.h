#pragma once

// A raw FTP client that can switch its control connection to TLS after AUTH and open protected
// data connections that resume (or deliberately do not resume) a TLS session. Test code only: the
// server itself reaches OpenSSL through platform/Tls.h alone.

#include "common/ReplyBuffer.h"
#include "platform/Socket.h"

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kobix::test {

using TSslPtr = std::unique_ptr<SSL, decltype(&SSL_free)>;
using TSessionPtr = std::unique_ptr<SSL_SESSION, decltype(&SSL_SESSION_free)>;

/// The client context every test handshake uses; it accepts the server's self-signed certificate.
SSL_CTX* TestClientTlsContext();

/// A client TLS handshake on a connected socket, resuming ASession when given, with TLS up to
/// AMaxVersion (0: the newest); throws on failure.
TSslPtr ClientHandshake(int AHandle, SSL_SESSION* ASession, int AMaxVersion = 0);

/// One connection that is plain until StartTls.
class TTlsTestStream {
 public:
  explicit TTlsTestStream(platform::TSocket ASocket, int AMaxVersion = 0)
      : FSocket(std::move(ASocket)), FMaxVersion(AMaxVersion) {}
  // OpenSSL stops offering a session once a connection that used it is freed without its closing
  // message; marking the connection as shut down keeps the control's session usable for the next
  // data connection, as real clients keep it, while the socket still closes as abruptly as a test
  // wants.
  ~TTlsTestStream();
  TTlsTestStream(const TTlsTestStream&) = delete;
  TTlsTestStream& operator=(const TTlsTestStream&) = delete;

  void StartTls(SSL_SESSION* AResume) { FSSL = ClientHandshake(FSocket.Handle(), AResume, FMaxVersion); }
  /// The server side of the handshake, for a peer that starts it as the client, sending ATickets
  /// session tickets after it; throws on failure.
  void AcceptTls(SSL_CTX* AServerContext, int ATickets = 0);
  bool Secure() const { return FSSL != nullptr; }
  bool Resumed() const;
  /// The session to resume on data connections (with TLS 1.3 it arrives after the handshake, so
  /// ask after the first reply was read).
  SSL_SESSION* Session() const;

  void Send(const std::string& ABytes);

  /// Up to ASize bytes; 0 at the end. Waits at most ATimeoutMs for the first byte.
  size_t Receive(char* ABuffer, size_t ASize, int ATimeoutMs = 10000);

  /// Everything until the server closes.
  std::string ReadAll();

  /// Encrypts ABytes but puts only the first AKeep bytes of what that makes on the wire: the
  /// server then holds part of a record that it cannot decrypt. The stream sends nothing after.
  void SendPartOfRecords(const std::string& ABytes, size_t AKeep);

  /// Sends the TLS closing message (if secure) and ends the sending side, as clients end uploads.
  void Finish();

  const platform::TSocket& Socket() const { return FSocket; }

  /// True when nothing arrives within AMilliseconds.
  bool Silent(int AMilliseconds) const;

 private:
  platform::TSocket FSocket;
  int FMaxVersion;
  TSslPtr FSSL{nullptr, SSL_free};
};

/// The control connection of an FTPS client.
class TTlsFtpClient {
 public:
  /// Connects from AFrom (any local address when empty); every TLS handshake of the client offers
  /// TLS up to AMaxVersion (0: the newest).
  explicit TTlsFtpClient(uint16_t APort, const std::string& AFrom = {}, int AMaxVersion = 0);

  TTlsTestStream& Control() { return FControl; }

  /// AUTH TLS and the handshake; the reply to AUTH is returned.
  TReply Auth(const std::string& AMechanism = "TLS");

  void SendLine(const std::string& ALine) { FControl.Send(ALine + "\r\n"); }

  TReply ReadReply() { return FReplies.ReadReply(Receiver()); }

  TReply Command(const std::string& ALine) {
    SendLine(ALine);
    return ReadReply();
  }

  /// EPSV, then a data connection to the port it names (still plain).
  std::unique_ptr<TTlsTestStream> OpenPassive();

  /// CPSV (a PASV reply), then a data connection to the port it names (still plain).
  std::unique_ptr<TTlsTestStream> OpenClientModePassive();

  /// True when the server closes the control connection (within the time-out).
  bool ClosedByServer();

 private:
  /// Appends what the control connection receives next; throws after the time-out or when the
  /// server closed.
  void Receive(std::string& ABuffer);
  TReplyBuffer::TReceive Receiver() {
    return [this](std::string& ABuffer) { Receive(ABuffer); };
  }

  std::string FFrom;
  int FMaxVersion;
  TTlsTestStream FControl;
  TReplyBuffer FReplies;
};

}  // namespace kobix::test
