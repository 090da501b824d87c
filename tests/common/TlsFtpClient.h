#pragma once

// A raw FTP client that can switch its control connection to TLS after AUTH and open protected
// data connections that resume (or deliberately do not resume) a TLS session. Test code only: the
// server itself reaches OpenSSL through platform/Tls.h alone.

#include "common/FtpTestClient.h"
#include "platform/Socket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

namespace kobix::test {

using TSslPtr = std::unique_ptr<SSL, decltype(&SSL_free)>;
using TSessionPtr = std::unique_ptr<SSL_SESSION, decltype(&SSL_SESSION_free)>;

inline SSL_CTX* TestClientTlsContext() {
  static SSL_CTX* context = [] {
    SSL_CTX* c = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);  // the server's certificate is self-signed
    return c;
  }();
  return context;
}

/// A client TLS handshake on a connected socket, resuming ASession when given, with TLS up to
/// AMaxVersion (0: the newest); throws on failure.
inline TSslPtr ClientHandshake(int AHandle, SSL_SESSION* ASession, int AMaxVersion = 0) {
  TSslPtr ssl(SSL_new(TestClientTlsContext()), SSL_free);
  SSL_set_fd(ssl.get(), AHandle);
  if (AMaxVersion != 0) SSL_set_max_proto_version(ssl.get(), AMaxVersion);
  if (ASession) SSL_set_session(ssl.get(), ASession);
  if (SSL_connect(ssl.get()) != 1) {
    ERR_clear_error();
    throw std::runtime_error("TLS handshake failed");
  }
  return ssl;
}

/// One connection that is plain until StartTls.
class TTlsTestStream {
 public:
  explicit TTlsTestStream(platform::TSocket ASocket, int AMaxVersion = 0)
      : FSocket(std::move(ASocket)), FMaxVersion(AMaxVersion) {}
  // OpenSSL stops offering a session once a connection that used it is freed without its closing
  // message; marking the connection as shut down keeps the control's session usable for the next
  // data connection, as real clients keep it, while the socket still closes as abruptly as a test
  // wants.
  ~TTlsTestStream() {
    if (FSSL) SSL_set_shutdown(FSSL.get(), SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
  }
  TTlsTestStream(const TTlsTestStream&) = delete;
  TTlsTestStream& operator=(const TTlsTestStream&) = delete;

  void StartTls(SSL_SESSION* AResume) { FSSL = ClientHandshake(FSocket.Handle(), AResume, FMaxVersion); }
  /// The server side of the handshake, for a peer that starts it as the client, sending ATickets
  /// session tickets after it; throws on failure.
  void AcceptTls(SSL_CTX* AServerContext, int ATickets = 0) {
    TSslPtr ssl(SSL_new(AServerContext), SSL_free);
    SSL_set_fd(ssl.get(), FSocket.Handle());
    SSL_set_num_tickets(ssl.get(), ATickets);
    if (SSL_accept(ssl.get()) != 1) {
      ERR_clear_error();
      throw std::runtime_error("TLS handshake as the server failed");
    }
    FSSL = std::move(ssl);
  }
  bool Secure() const { return FSSL != nullptr; }
  bool Resumed() const { return FSSL && SSL_session_reused(FSSL.get()) == 1; }
  /// The session to resume on data connections (with TLS 1.3 it arrives after the handshake, so
  /// ask after the first reply was read).
  SSL_SESSION* Session() const { return FSSL ? SSL_get_session(FSSL.get()) : nullptr; }

  void Send(const std::string& ABytes) {
    if (!FSSL) {
      FSocket.SendAll(ABytes.data(), ABytes.size());
      return;
    }
    // A context in partial-write mode (the server's own, used for the server side here) returns
    // after each record.
    for (size_t done = 0; done < ABytes.size();) {
      const int written = SSL_write(FSSL.get(), ABytes.data() + done, static_cast<int>(ABytes.size() - done));
      if (written <= 0) throw std::runtime_error("TLS write failed");
      done += static_cast<size_t>(written);
    }
  }

  /// Up to ASize bytes; 0 at the end. Waits at most ATimeoutMs for the first byte.
  size_t Receive(char* ABuffer, size_t ASize, int ATimeoutMs = 10000) {
    if (!(FSSL && SSL_pending(FSSL.get()) > 0) &&
        platform::WaitReadable(FSocket.Handle(), nullptr, ATimeoutMs) == platform::TWaitResult::Timeout)
      throw std::runtime_error("no answer from the server");
    if (!FSSL) return FSocket.Receive(ABuffer, ASize);
    const int count = SSL_read(FSSL.get(), ABuffer, static_cast<int>(ASize));
    if (count > 0) return static_cast<size_t>(count);
    ERR_clear_error();
    return 0;
  }

  /// Everything until the server closes.
  std::string ReadAll() {
    std::string data;
    char chunk[65536];
    for (size_t count; (count = Receive(chunk, sizeof chunk)) > 0;) data.append(chunk, count);
    return data;
  }

  /// Encrypts ABytes but puts only the first AKeep bytes of what that makes on the wire: the
  /// server then holds part of a record that it cannot decrypt. The stream sends nothing after.
  void SendPartOfRecords(const std::string& ABytes, size_t AKeep) {
    BIO* memory = BIO_new(BIO_s_mem());
    SSL_set0_wbio(FSSL.get(), memory);
    SSL_write(FSSL.get(), ABytes.data(), static_cast<int>(ABytes.size()));
    char* wire = nullptr;
    const long size = BIO_get_mem_data(memory, &wire);
    FSocket.SetNoDelay();  // out at once, not held back until the handshake's last bytes are acknowledged
    FSocket.SendAll(wire, std::min(AKeep, static_cast<size_t>(size)));
  }

  /// Sends the TLS closing message (if secure) and ends the sending side, as clients end uploads.
  void Finish() {
    if (FSSL) SSL_shutdown(FSSL.get());
    shutdown(FSocket.Handle(), SHUT_WR);
  }

  const platform::TSocket& Socket() const { return FSocket; }

  /// True when nothing arrives within AMilliseconds.
  bool Silent(int AMilliseconds) const {
    if (FSSL && SSL_pending(FSSL.get()) > 0) return false;
    return platform::WaitReadable(FSocket.Handle(), nullptr, AMilliseconds) == platform::TWaitResult::Timeout;
  }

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
  explicit TTlsFtpClient(uint16_t APort, const std::string& AFrom = {}, int AMaxVersion = 0)
      : FFrom(AFrom),
        FMaxVersion(AMaxVersion),
        FControl(platform::TSocket::Connect({AFrom, 0}, !AFrom.empty(),
                                            {"127.0.0.1", APort, platform::TIPVersion::IPv4}, nullptr),
                 AMaxVersion) {
    ReadReply();  // the greeting
  }

  TTlsTestStream& Control() { return FControl; }

  /// AUTH TLS and the handshake; the reply to AUTH is returned.
  TReply Auth(const std::string& AMechanism = "TLS") {
    TReply reply = Command("AUTH " + AMechanism);
    if (reply.Code == 234) FControl.StartTls(nullptr);
    return reply;
  }

  void SendLine(const std::string& ALine) { FControl.Send(ALine + "\r\n"); }

  TReply ReadReply() {
    TReply reply;
    const std::string first = ReadLine();
    reply.Lines.push_back(first);
    if (first.size() >= 4 && first[3] == '-') {
      const std::string end = first.substr(0, 3) + " ";
      for (;;) {
        reply.Lines.push_back(ReadLine());
        if (reply.Lines.back().compare(0, 4, end) == 0) break;
      }
    }
    reply.Code = std::stoi(reply.Lines.back().substr(0, 3));
    return reply;
  }

  TReply Command(const std::string& ALine) {
    SendLine(ALine);
    return ReadReply();
  }

  /// EPSV, then a data connection to the port it names (still plain).
  std::unique_ptr<TTlsTestStream> OpenPassive() {
    const TReply reply = Command("EPSV");
    std::smatch match;
    const std::string text = reply.Text();
    if (!std::regex_search(text, match, std::regex(R"(\|\|\|(\d+)\|)"))) throw std::runtime_error(text);
    return std::make_unique<TTlsTestStream>(
        platform::TSocket::Connect({FFrom, 0}, !FFrom.empty(),
                                   {"127.0.0.1", static_cast<uint16_t>(std::stoi(match[1]))}, nullptr),
        FMaxVersion);
  }

  /// CPSV (a PASV reply), then a data connection to the port it names (still plain).
  std::unique_ptr<TTlsTestStream> OpenClientModePassive() {
    const TReply reply = Command("CPSV");
    std::smatch match;
    const std::string text = reply.Text();
    if (reply.Code != 227 || !std::regex_search(text, match, std::regex(R"(,(\d+),(\d+)\))")))
      throw std::runtime_error(text);
    const int port = std::stoi(match[1]) * 256 + std::stoi(match[2]);
    return std::make_unique<TTlsTestStream>(
        platform::TSocket::Connect({}, false, {"127.0.0.1", static_cast<uint16_t>(port)}, nullptr));
  }

  /// True when the server closes the control connection (within the time-out).
  bool ClosedByServer() {
    try {
      char chunk[4096];
      while (FControl.Receive(chunk, sizeof chunk) > 0) {
      }
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  std::string ReadLine() {
    for (;;) {
      const size_t end = FBuffer.find("\r\n");
      if (end != std::string::npos) {
        std::string line = FBuffer.substr(0, end);
        FBuffer.erase(0, end + 2);
        return line;
      }
      char chunk[4096];
      const size_t count = FControl.Receive(chunk, sizeof chunk);
      if (count == 0) throw std::runtime_error("connection closed by the server; buffered: " + FBuffer);
      FBuffer.append(chunk, count);
    }
  }

  std::string FFrom;
  int FMaxVersion;
  TTlsTestStream FControl;
  std::string FBuffer;
};

}  // namespace kobix::test
