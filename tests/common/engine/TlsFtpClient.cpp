/*
 * Implements the test-side TLS streams and the FTPS control client on OpenSSL: one shared client
 * context, a client or server handshake on a plain socket, and send and receive that encrypt only
 * once FSSL is set. TTlsFtpClient keeps its control stream in FControl and reads replies through
 * TReplyBuffer, with Receive as the byte source. Data streams from OpenPassive and
 * OpenClientModePassive start plain and need StartTls or AcceptTls before they encrypt.
 */
#include "TlsFtpClient.h"

#include <openssl/err.h>
#include <sys/socket.h>

#include <algorithm>
#include <regex>
#include <stdexcept>

namespace kobix::test {

SSL_CTX* TestClientTlsContext() {
  // The context is made once, on first use, and never freed; every handshake in every test shares
  // it.
  static SSL_CTX* context = [] {
    SSL_CTX* c = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);  // the server's certificate is self-signed
    return c;
  }();
  return context;
}

TSslPtr ClientHandshake(int AHandle, SSL_SESSION* ASession, int AMaxVersion) {
  TSslPtr ssl(SSL_new(TestClientTlsContext()), SSL_free);
  SSL_set_fd(ssl.get(), AHandle);
  // Passing 0 leaves the context's limit in place, so the newest version is offered.
  if (AMaxVersion != 0) SSL_set_max_proto_version(ssl.get(), AMaxVersion);
  if (ASession) SSL_set_session(ssl.get(), ASession);
  if (SSL_connect(ssl.get()) != 1) {
    // Clearing OpenSSL's per-thread error queue keeps this failure from showing up in a later call
    // on the same thread.
    ERR_clear_error();
    throw std::runtime_error("TLS handshake failed");
  }
  return ssl;
}

TTlsTestStream::~TTlsTestStream() {
  // This only marks the connection as closed both ways: no closing message is sent, and the socket
  // then closes as the members are destroyed.
  if (FSSL) SSL_set_shutdown(FSSL.get(), SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
}

void TTlsTestStream::AcceptTls(SSL_CTX* AServerContext, int ATickets) {
  TSslPtr ssl(SSL_new(AServerContext), SSL_free);
  SSL_set_fd(ssl.get(), FSocket.Handle());
  SSL_set_num_tickets(ssl.get(), ATickets);
  if (SSL_accept(ssl.get()) != 1) {
    ERR_clear_error();
    throw std::runtime_error("TLS handshake as the server failed");
  }
  // FSSL is set only after a successful accept, so a failed handshake leaves the stream plain.
  FSSL = std::move(ssl);
}

bool TTlsTestStream::Resumed() const { return FSSL && SSL_session_reused(FSSL.get()) == 1; }

SSL_SESSION* TTlsTestStream::Session() const { return FSSL ? SSL_get_session(FSSL.get()) : nullptr; }

void TTlsTestStream::Send(const std::string& ABytes) {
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

size_t TTlsTestStream::Receive(char* ABuffer, size_t ASize, int ATimeoutMs) {
  // Bytes that OpenSSL has already decrypted and still holds do not show on the socket, so the
  // wait is skipped when SSL_pending reports any. Otherwise a time-out throws.
  if (!(FSSL && SSL_pending(FSSL.get()) > 0) &&
      platform::WaitReadable(FSocket.Handle(), nullptr, ATimeoutMs) == platform::TWaitResult::Timeout)
    throw std::runtime_error("no answer from the server");
  if (!FSSL) return FSocket.Receive(ABuffer, ASize);
  const int count = SSL_read(FSSL.get(), ABuffer, static_cast<int>(ASize));
  if (count > 0) return static_cast<size_t>(count);
  // Any SSL_read result that is not positive, whether a closing message or an error, is reported
  // as the end (0) after the error queue is cleared.
  ERR_clear_error();
  return 0;
}

std::string TTlsTestStream::ReadAll() {
  std::string data;
  char chunk[65536];
  // The loop ends at the first 0 from Receive; a peer that goes silent instead makes Receive throw
  // after its default 10000 ms.
  for (size_t count; (count = Receive(chunk, sizeof chunk)) > 0;) data.append(chunk, count);
  return data;
}

void TTlsTestStream::SendPartOfRecords(const std::string& ABytes, size_t AKeep) {
  BIO* memory = BIO_new(BIO_s_mem());
  // The write BIO is swapped for a memory BIO, which the SSL takes over (set0), so SSL_write
  // encrypts into memory instead of onto the socket.
  SSL_set0_wbio(FSSL.get(), memory);
  SSL_write(FSSL.get(), ABytes.data(), static_cast<int>(ABytes.size()));
  char* wire = nullptr;
  const long size = BIO_get_mem_data(memory, &wire);
  FSocket.SetNoDelay();  // out at once, not held back until the handshake's last bytes are acknowledged
  // For example, if the records come to 100 bytes and AKeep is 30, only 30 bytes go out; an AKeep
  // above the size sends all of them.
  FSocket.SendAll(wire, std::min(AKeep, static_cast<size_t>(size)));
}

void TTlsTestStream::Finish() {
  if (FSSL) SSL_shutdown(FSSL.get());
  // SHUT_WR ends only the sending side, so the server's replies can still be read.
  shutdown(FSocket.Handle(), SHUT_WR);
}

bool TTlsTestStream::Silent(int AMilliseconds) const {
  if (FSSL && SSL_pending(FSSL.get()) > 0) return false;
  return platform::WaitReadable(FSocket.Handle(), nullptr, AMilliseconds) == platform::TWaitResult::Timeout;
}

TTlsFtpClient::TTlsFtpClient(uint16_t APort, const std::string& AFrom, int AMaxVersion)
    : FFrom(AFrom),
      FMaxVersion(AMaxVersion),
      FControl(platform::TSocket::Connect({AFrom, 0}, !AFrom.empty(), {"127.0.0.1", APort, platform::TIPVersion::IPv4},
                                          nullptr),
               AMaxVersion) {
  ReadReply();  // the greeting
}

TReply TTlsFtpClient::Auth(const std::string& AMechanism) {
  TReply reply = Command("AUTH " + AMechanism);
  // Only the reply code 234 starts the handshake; any other code leaves the control connection
  // plain.
  if (reply.Code == 234) FControl.StartTls(nullptr);
  return reply;
}

std::unique_ptr<TTlsTestStream> TTlsFtpClient::OpenPassive() {
  const TReply reply = Command("EPSV");
  std::smatch match;
  const std::string text = reply.Text();
  // EPSV names the port between pipes, as in (|||50123|). Any reply without that pattern, error
  // replies included, is thrown as its text.
  if (!std::regex_search(text, match, std::regex(R"(\|\|\|(\d+)\|)"))) throw std::runtime_error(text);
  return std::make_unique<TTlsTestStream>(
      platform::TSocket::Connect({FFrom, 0}, !FFrom.empty(), {"127.0.0.1", static_cast<uint16_t>(std::stoi(match[1]))},
                                 nullptr),
      FMaxVersion);
}

std::unique_ptr<TTlsTestStream> TTlsFtpClient::OpenClientModePassive() {
  const TReply reply = Command("CPSV");
  std::smatch match;
  const std::string text = reply.Text();
  if (reply.Code != 227 || !std::regex_search(text, match, std::regex(R"(,(\d+),(\d+)\))")))
    throw std::runtime_error(text);
  // In the PASV form, the port is p1*256 + p2; for example, ,195,80) gives 195*256+80 = 50000.
  const int port = std::stoi(match[1]) * 256 + std::stoi(match[2]);
  return std::make_unique<TTlsTestStream>(
      platform::TSocket::Connect({}, false, {"127.0.0.1", static_cast<uint16_t>(port)}, nullptr));
}

bool TTlsFtpClient::ClosedByServer() {
  try {
    char chunk[4096];
    // Reads until the end of the stream; a time-out in Receive throws, so it counts as the
    // connection still being open.
    while (FControl.Receive(chunk, sizeof chunk) > 0) {
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TTlsFtpClient::Receive(std::string& ABuffer) {
  char chunk[4096];
  const size_t count = FControl.Receive(chunk, sizeof chunk);
  // An end of stream is an error here because a reply was awaited; the partial buffer is included
  // in the message.
  if (count == 0) throw std::runtime_error("connection closed by the server; buffered: " + ABuffer);
  ABuffer.append(chunk, count);
}

}  // namespace kobix::test
