#include "platform/Tls.h"

#include "platform/Files.h"
#include "platform/SystemError.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace kobix::platform {

namespace {

// The text of the oldest error OpenSSL queued on this thread (the queue is emptied).
std::string LastTlsError(const std::string& AWhat) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return AWhat;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return AWhat + ": " + text;
}

// Writing to a peer that has gone raises SIGPIPE, which would end the process: the TLS library
// writes with plain write(2). The calling thread blocks the signal once; the failure then comes
// back as EPIPE.
void BlockBrokenPipe() {
  thread_local const bool blocked = [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
  }();
  (void)blocked;
}

// An I/O failure of an established session, as the socket calls report theirs.
[[noreturn]] void ThrowIOError(ssl_st* ASSL, int AResult, const char* AWhat) {
  const int error = SSL_get_error(ASSL, AResult);
  if (error == SSL_ERROR_SYSCALL && errno != 0) {
    const int code = errno;
    ERR_clear_error();
    throw std::system_error(code, std::generic_category(), AWhat);
  }
  throw std::system_error(EPROTO, std::generic_category(), LastTlsError(AWhat));
}

void SetBlocking(int AHandle, bool ABlocking) {
  const int flags = fcntl(AHandle, F_GETFL);
  if (flags < 0) return;
  fcntl(AHandle, F_SETFL, ABlocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

std::string HexPairs(const unsigned char* AData, unsigned ASize) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned i = 0; i < ASize; ++i) {
    if (i) text += ':';
    text += digits[AData[i] >> 4];
    text += digits[AData[i] & 15];
  }
  return text;
}

bool FileExists(const std::string& APath) {
  struct stat info {};
  return stat(APath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Writes a PEM file readable by its owner only: first beside it, then renamed over it, so that a
// reader never sees half a file.
template <typename TWrite>
void WritePrivateFile(const std::string& APath, TWrite AWrite) {
  const std::string temporary = APath + ".new";
  const int handle = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (handle < 0) throw ETlsError("cannot create " + temporary + ": " + SystemErrorText(errno));
  fchmod(handle, 0600);
  FILE* file = fdopen(handle, "w");
  if (!file) {
    close(handle);
    throw ETlsError("cannot write " + temporary);
  }
  const bool written = AWrite(file);
  const bool closed = fclose(file) == 0;
  if (!written || !closed || rename(temporary.c_str(), APath.c_str()) != 0) {
    unlink(temporary.c_str());
    throw ETlsError("cannot write " + APath);
  }
}

// A key protected by a pass phrase is refused instead of read: the library would otherwise ask
// for the phrase on the terminal (or read it from standard input), and the window, or a daemon
// started from a service manager, would wait for an answer nobody gives. The flag tells the
// caller why the key could not be read.
int NoPassPhrase(char*, int, int, void* AAsked) {
  if (AAsked) *static_cast<bool*>(AAsked) = true;
  return -1;
}

void RefusePassPhrases(SSL_CTX* AContext, bool* AAsked) {
  SSL_CTX_set_default_passwd_cb(AContext, NoPassPhrase);
  SSL_CTX_set_default_passwd_cb_userdata(AContext, AAsked);
}

void ReadKey(SSL_CTX* AContext, const std::string& AKeyFile) {
  bool asked = false;
  RefusePassPhrases(AContext, &asked);
  const bool read = SSL_CTX_use_PrivateKey_file(AContext, AKeyFile.c_str(), SSL_FILETYPE_PEM) == 1;
  RefusePassPhrases(AContext, nullptr);
  if (read) return;
  if (asked) {
    ERR_clear_error();
    throw ETlsError("cannot read the private key " + AKeyFile +
                    ": it is protected by a pass phrase; give a key without one");
  }
  throw ETlsError(LastTlsError("cannot read the private key " + AKeyFile));
}

// Decides whether the session in a ticket the client offers is resumed. The library resumes a
// session only where it carries the connection's own tag (its session id context); a data
// connection may also take one that its session admits (another control connection of the same
// login), and is then given that session's tag, so that the library's own check agrees. Every
// other case is left as the library decides it without a callback.
SSL_TICKET_RETURN DecideOnTicket(SSL* ASSL, SSL_SESSION* ASession, const unsigned char*, size_t,
                                 SSL_TICKET_STATUS AStatus, void*) {
  if (AStatus != SSL_TICKET_SUCCESS && AStatus != SSL_TICKET_SUCCESS_RENEW) return SSL_TICKET_RETURN_IGNORE_RENEW;
  const SSL_TICKET_RETURN use = AStatus == SSL_TICKET_SUCCESS ? SSL_TICKET_RETURN_USE : SSL_TICKET_RETURN_USE_RENEW;
  const auto* session = static_cast<const TTlsSession*>(SSL_get_app_data(ASSL));
  if (!session) return use;
  unsigned length = 0;
  const unsigned char* context = SSL_SESSION_get0_id_context(ASession, &length);
  const std::string tag(reinterpret_cast<const char*>(context), length);
  if (tag == session->ResumeTag()) return use;
  // A refused ticket leads to a full handshake, which hands out a new ticket, as without this callback.
  if (!session->MayResume(tag) || SSL_set_session_id_context(ASSL, context, length) != 1)
    return SSL_TICKET_RETURN_IGNORE_RENEW;
  return use;
}

}  // namespace

// ---- context ----

TTlsContext::~TTlsContext() {
  SSL_CTX_free(FContext);
  SSL_CTX_free(FClientContext);
}

std::shared_ptr<TTlsContext> TTlsContext::FromFiles(const std::string& ACertFile, const std::string& AKeyFile) {
  ERR_clear_error();
  SSL_CTX* handle = SSL_CTX_new(TLS_server_method());
  if (!handle) throw ETlsError(LastTlsError("TLS context"));
  std::shared_ptr<TTlsContext> context(new TTlsContext(handle));
  SSL_CTX_set_min_proto_version(handle, TLS1_2_VERSION);
  // No compression (CRIME), no renegotiation started by a client (a cheap way to make the server
  // work hard), and a peer that closes without the closing message ends a transfer as a plain
  // connection would.
  SSL_CTX_set_options(handle, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF |
                                  SSL_OP_CIPHER_SERVER_PREFERENCE);
  // A write that finds the socket full returns what whole records went out; the caller offers
  // the rest again, from wherever its buffer then is.
  SSL_CTX_set_mode(handle, SSL_MODE_AUTO_RETRY | SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Data connections resume the control connection's session, by session id or ticket. A day is
  // longer than any session is idle before its next transfer.
  SSL_CTX_set_session_cache_mode(handle, SSL_SESS_CACHE_SERVER);
  SSL_CTX_set_timeout(handle, 24L * 3600);
  static const unsigned char defaultTag[] = "KOBIX";
  SSL_CTX_set_session_id_context(handle, defaultTag, sizeof defaultTag - 1);
  SSL_CTX_set_session_ticket_cb(handle, nullptr, DecideOnTicket, nullptr);

  RefusePassPhrases(handle, nullptr);
  if (SSL_CTX_use_certificate_chain_file(handle, ACertFile.c_str()) != 1)
    throw ETlsError(LastTlsError("cannot read the certificate " + ACertFile));
  ReadKey(handle, AKeyFile);
  if (SSL_CTX_check_private_key(handle) != 1)
    throw ETlsError(LastTlsError("the private key " + AKeyFile + " does not belong to the certificate " + ACertFile));

  SSL_CTX* client = SSL_CTX_new(TLS_client_method());
  if (!client) throw ETlsError(LastTlsError("TLS context"));
  context->FClientContext = client;
  SSL_CTX_set_min_proto_version(client, TLS1_2_VERSION);
  // TLS 1.2 at the most: a TLS 1.3 server sends session tickets after the handshake, which a
  // sending client never reads; on a download they cut the transfer short.
  SSL_CTX_set_max_proto_version(client, TLS1_2_VERSION);
  SSL_CTX_set_options(client, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_mode(client, SSL_MODE_AUTO_RETRY | SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // The peer is the other end of a transfer the client arranged, usually another server with a
  // certificate of its own making: it is not checked, as the data connection's server side is not.
  SSL_CTX_set_verify(client, SSL_VERIFY_NONE, nullptr);
  RefusePassPhrases(client, nullptr);
  if (SSL_CTX_use_certificate_chain_file(client, ACertFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(client, AKeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    throw ETlsError(LastTlsError("cannot read the certificate " + ACertFile));

  X509* certificate = SSL_CTX_get0_certificate(handle);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (certificate && X509_digest(certificate, EVP_sha256(), digest, &size) == 1)
    context->FFingerprint = HexPairs(digest, size);
  return context;
}

void CreateSelfSignedCertificate(const std::string& ACertFile, const std::string& AKeyFile,
                                 const std::string& ACommonName) {
  ERR_clear_error();
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!key) throw ETlsError(LastTlsError("cannot make a key"));
  std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
  if (!certificate) throw ETlsError(LastTlsError("cannot make a certificate"));
  X509* cert = certificate.get();
  X509_set_version(cert, 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) throw ETlsError(LastTlsError("no random serial number"));
  serial[0] &= 0x7F;  // a positive number
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_time_adj_ex(X509_getm_notAfter(cert), 3650, 0, nullptr);
  X509_set_pubkey(cert, key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  const std::string common = ACommonName.empty() ? std::string("KOBIX Server") : ACommonName.substr(0, 64);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("KOBIX Server"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX extensions;
  X509V3_set_ctx_nodb(&extensions);
  X509V3_set_ctx(&extensions, cert, cert, nullptr, nullptr, 0);
  const std::pair<const char*, const char*> wanted[] = {{"basicConstraints", "critical,CA:FALSE"},
                                                        {"keyUsage", "critical,digitalSignature"},
                                                        {"extendedKeyUsage", "serverAuth"}};
  for (const auto& [field, value] : wanted) {
    X509_EXTENSION* extension = X509V3_EXT_conf(nullptr, &extensions, field, value);
    if (!extension) continue;
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  if (X509_sign(cert, key.get(), EVP_sha256()) == 0) throw ETlsError(LastTlsError("cannot sign the certificate"));

  WritePrivateFile(AKeyFile, [&](FILE* AFile) {
    return PEM_write_PrivateKey(AFile, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  WritePrivateFile(ACertFile, [&](FILE* AFile) { return PEM_write_X509(AFile, cert) == 1; });
}

TTlsFiles ResolveTlsFiles(const std::string& ACertFile, const std::string& AKeyFile, const std::string& AFolder) {
  if (!ACertFile.empty()) return {ACertFile, AKeyFile.empty() ? ACertFile : AKeyFile};
  TTlsFiles files{AFolder + "/tls-certificate.pem", AFolder + "/tls-key.pem"};
  if (FileExists(files.CertFile) && FileExists(files.KeyFile)) return files;
  if (!MakeDirectories(AFolder)) throw ETlsError("cannot create " + AFolder);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  CreateSelfSignedCertificate(files.CertFile, files.KeyFile, host);
  return files;
}

std::string NewResumeTag() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw ETlsError(LastTlsError("no random bytes"));
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// ---- session ----

TTlsSession::~TTlsSession() { SSL_free(FSSL); }

std::unique_ptr<TTlsSession> TTlsSession::Accept(const TTlsContext& AContext, int ASocketHandle, TTlsRole ARole,
                                                 const std::string& AResumeTag, const TWaker* AWaker, int ATimeoutMs,
                                                 bool AAsClient, TMayResume AMayResume) {
  BlockBrokenPipe();
  ERR_clear_error();
  SSL* ssl = SSL_new(AAsClient ? AContext.ClientHandle() : AContext.Handle());
  if (!ssl) throw ETlsError(LastTlsError("TLS session"));
  std::unique_ptr<TTlsSession> session(new TTlsSession(ssl));
  session->FResumeTag = AResumeTag;
  session->FMayResume = std::move(AMayResume);
  SSL_set_app_data(ssl, session.get());
  if (SSL_set_fd(ssl, ASocketHandle) != 1) throw ETlsError(LastTlsError("TLS session"));
  if (!AResumeTag.empty() && !AAsClient)
    SSL_set_session_id_context(ssl, reinterpret_cast<const unsigned char*>(AResumeTag.data()),
                               static_cast<unsigned>(std::min<size_t>(AResumeTag.size(), SSL_MAX_SID_CTX_LENGTH)));
  if (ARole == TTlsRole::Data) SSL_set_num_tickets(ssl, 0);

  // The handshake runs on a non-blocking socket so that the stop and the time-out can end it.
  SetBlocking(ASocketHandle, false);
  struct TRestore {
    explicit TRestore(int AHandle) : Handle(AHandle) {}
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;
    ~TRestore() { SetBlocking(Handle, true); }
    int Handle;
  } restore{ASocketHandle};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    const int result = AAsClient ? SSL_connect(ssl) : SSL_accept(ssl);
    if (result == 1) return session;
    const int error = SSL_get_error(ssl, result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
        throw ETlsError(errno != 0 ? "TLS handshake: " + SystemErrorText(errno)
                                   : "TLS handshake: the client closed the connection");
      throw ETlsError(LastTlsError("TLS handshake failed"));
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) throw ETlsError("TLS handshake: timed out");
    const int wait = static_cast<int>(left);
    const TWaitResult waited = error == SSL_ERROR_WANT_READ ? WaitReadable(ASocketHandle, AWaker, wait)
                                                            : WaitWritable(ASocketHandle, AWaker, wait);
    if (waited == TWaitResult::Woken) throw ETlsError("TLS handshake: the server is stopping");
    if (waited == TWaitResult::Timeout) throw ETlsError("TLS handshake: timed out");
  }
}

bool TTlsSession::Resumed() const { return SSL_session_reused(FSSL) == 1; }

std::string TTlsSession::ResumedTag() const {
  const SSL_SESSION* session = Resumed() ? SSL_get_session(FSSL) : nullptr;
  if (!session) return {};
  unsigned length = 0;
  const unsigned char* context = SSL_SESSION_get0_id_context(session, &length);
  return std::string(reinterpret_cast<const char*>(context), length);
}

void TTlsSession::UseBlocking(bool ABlocking) const {
  if (FBlocking == ABlocking) return;
  SetBlocking(SSL_get_fd(FSSL), ABlocking);
  FBlocking = ABlocking;
}

size_t TTlsSession::Receive(void* ABuffer, size_t ASize) const {
  if (ASize == 0) return 0;
  UseBlocking(true);
  ERR_clear_error();
  errno = 0;
  const int result = SSL_read(FSSL, ABuffer, static_cast<int>(std::min<size_t>(ASize, 1 << 30)));
  if (result > 0) return static_cast<size_t>(result);
  const int error = SSL_get_error(FSSL, result);
  if (error == SSL_ERROR_ZERO_RETURN) return 0;
  if (error == SSL_ERROR_SYSCALL && errno == 0) return 0;
  ThrowIOError(FSSL, result, "TLS receive");
}

std::optional<size_t> TTlsSession::TryReceive(void* ABuffer, size_t ASize, TWatchFor& AWaitFor) const {
  if (ASize == 0) return 0;
  UseBlocking(false);
  ERR_clear_error();
  errno = 0;
  const int result = SSL_read(FSSL, ABuffer, static_cast<int>(std::min<size_t>(ASize, 1 << 30)));
  if (result > 0) return static_cast<size_t>(result);
  const int error = SSL_get_error(FSSL, result);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    ERR_clear_error();
    AWaitFor = error == SSL_ERROR_WANT_READ ? TWatchFor::Input : TWatchFor::Output;
    return std::nullopt;
  }
  if (error == SSL_ERROR_ZERO_RETURN) return 0;
  if (error == SSL_ERROR_SYSCALL && errno == 0) return 0;
  ThrowIOError(FSSL, result, "TLS receive");
}

size_t TTlsSession::TrySend(const void* AData, size_t ASize, TWatchFor& AWaitFor) const {
  BlockBrokenPipe();
  if (ASize == 0) return 0;
  UseBlocking(false);
  ERR_clear_error();
  errno = 0;
  const int result = SSL_write(FSSL, AData, static_cast<int>(std::min<size_t>(ASize, 1 << 30)));
  if (result > 0) return static_cast<size_t>(result);
  const int error = SSL_get_error(FSSL, result);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    ERR_clear_error();
    AWaitFor = error == SSL_ERROR_WANT_READ ? TWatchFor::Input : TWatchFor::Output;
    return 0;
  }
  ThrowIOError(FSSL, result, "TLS send");
}

void TTlsSession::SendAll(const void* AData, size_t ASize) const {
  BlockBrokenPipe();
  UseBlocking(true);
  const char* data = static_cast<const char*>(AData);
  while (ASize > 0) {
    ERR_clear_error();
    errno = 0;
    const int piece = static_cast<int>(std::min<size_t>(ASize, 1 << 30));
    const int result = SSL_write(FSSL, data, piece);
    if (result <= 0) ThrowIOError(FSSL, result, "TLS send");
    data += result;
    ASize -= static_cast<size_t>(result);
  }
}

bool TTlsSession::Pending() const { return SSL_pending(FSSL) > 0; }

void TTlsSession::Close() {
  if (FClosed) return;
  FClosed = true;
  BlockBrokenPipe();
  UseBlocking(true);
  ERR_clear_error();
  SSL_shutdown(FSSL);
  ERR_clear_error();
}

// ---- stream ----

TStreamSocket& TStreamSocket::operator=(TStreamSocket&& AOther) noexcept {
  if (this != &AOther) {
    FTls.reset();
    FSocket = std::move(AOther.FSocket);
    FTls = std::move(AOther.FTls);
  }
  return *this;
}

TStreamSocket::~TStreamSocket() { FTls.reset(); }

void TStreamSocket::StartTls(const TTlsContext& AContext, TTlsRole ARole, const std::string& AResumeTag,
                             const TWaker* AWaker, int ATimeoutMs, bool AAsClient, TMayResume AMayResume) {
  FTls = TTlsSession::Accept(AContext, FSocket.Handle(), ARole, AResumeTag, AWaker, ATimeoutMs, AAsClient,
                             std::move(AMayResume));
}

void TStreamSocket::SendAll(const void* AData, size_t ASize) const {
  if (FTls)
    FTls->SendAll(AData, ASize);
  else
    FSocket.SendAll(AData, ASize);
}

size_t TStreamSocket::Receive(void* ABuffer, size_t ASize) const {
  return FTls ? FTls->Receive(ABuffer, ASize) : FSocket.Receive(ABuffer, ASize);
}

size_t TStreamSocket::TrySend(const void* AData, size_t ASize, TWatchFor& AWaitFor) const {
  if (FTls) return FTls->TrySend(AData, ASize, AWaitFor);
  for (;;) {
    const ssize_t sent = send(FSocket.Handle(), AData, ASize, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<size_t>(sent);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      AWaitFor = TWatchFor::Output;
      return 0;
    }
    if (errno != EINTR) ThrowSystemError("send");
  }
}

std::optional<size_t> TStreamSocket::TryReceive(void* ABuffer, size_t ASize, TWatchFor& AWaitFor) const {
  if (FTls) return FTls->TryReceive(ABuffer, ASize, AWaitFor);
  for (;;) {
    const ssize_t received = recv(FSocket.Handle(), ABuffer, ASize, MSG_DONTWAIT);
    if (received >= 0) return static_cast<size_t>(received);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      AWaitFor = TWatchFor::Input;
      return std::nullopt;
    }
    if (errno != EINTR) ThrowSystemError("recv");
  }
}

void TStreamSocket::CloseTls() {
  if (FTls) FTls->Close();
}

void TStreamSocket::FinishSending(const TWaker* AWaker, int ATimeoutMs, size_t ALimit) {
  CloseTls();
  FSocket.FinishSending(AWaker, ATimeoutMs, ALimit);
}

void TStreamSocket::Close() {
  CloseTls();
  FTls.reset();
  FSocket.Close();
}

}  // namespace kobix::platform
