#include "ftp/server/Intercept.h"

#include "ftp/server/Connection.h"
#include "ftp/server/PasswordMask.h"
#include "ftp/server/TextEncoding.h"

namespace kobix::ftp {

namespace {

// Traced bytes become text as they travelled: UTF-8 characters (a Korean folder name, for example)
// read as typed, and every other byte as one character of its own.
std::string TraceText(std::string_view ABytes) { return DecodeForDisplay(ABytes); }

class TIdServerInterceptLogFileConnection : public TIdConnectionIntercept {
 public:
  TIdServerInterceptLogFileConnection(TIdServerInterceptLogEvent& AServer, TIdTCPConnection& AConnection)
      : FServer(AServer), FLabel(Label(AConnection)) {}

  void Connected() override { Log("Stat ", "Connected."); }
  void Disconnected() override { Log("Stat ", "Disconnected."); }
  // Passwords never reach a log, the window's or the daemon's, over TLS or not.
  void Received(std::string_view ABytes) override { Log("Recv ", ": " + TraceText(FPasswords.Mask(ABytes))); }
  void Sent(std::string_view ABytes) override { Log("Sent ", ": " + TraceText(ABytes)); }

 private:
  static std::string Label(TIdTCPConnection& AConnection) {
    const auto& peer = AConnection.PeerAddress();
    if (peer.IP.empty()) return "0.0.0.0:0";
    // An IPv6 address has colons of its own: it is bracketed, as in a URL, so the port stays the
    // text after the last one.
    if (peer.Version == platform::TIPVersion::IPv6) return "[" + peer.IP + "]:" + std::to_string(peer.Port);
    return peer.IP + ":" + std::to_string(peer.Port);
  }

  void Log(const char* AKind, const std::string& AText) { FServer.LogString(FLabel + " " + AKind + AText + "\r\n"); }

  TIdServerInterceptLogEvent& FServer;
  const std::string FLabel;
  TIdPasswordMask FPasswords;
};

}  // namespace

std::unique_ptr<TIdConnectionIntercept> TIdServerInterceptLogEvent::Accept(TIdTCPConnection& AConnection) {
  return std::make_unique<TIdServerInterceptLogFileConnection>(*this, AConnection);
}

void TIdServerInterceptLogEvent::LogString(const std::string& AText) {
  if (AText.empty()) return;
  std::lock_guard lock(FLock);
  if (OnLogString) OnLogString(AText);
}

}  // namespace kobix::ftp
