#include "ftp/server/Connection.h"

#include "ftp/server/Errors.h"

#include <utility>

namespace kobix::ftp {

namespace {
constexpr size_t ReceiveChunkSize = 4096;
// A client that vanished without closing (a sleeping phone, a pulled cable) is found by the host's
// probes within about two minutes of silence and its session ends, freeing its slot.
constexpr int KeepAliveIdleSeconds = 60;
constexpr int KeepAliveIntervalSeconds = 10;
constexpr int KeepAliveProbes = 6;
}  // namespace

TIdTCPConnection::TIdTCPConnection(platform::TSocket ASocket, const platform::TWaker* AStopWaker)
    : FSocket(platform::TStreamSocket(std::move(ASocket))),
      FStopWaker(AStopWaker),
      FPeer(FSocket.PeerAddress()),
      FLocal(FSocket.LocalAddress()) {
  FSocket.SetNoDelay();
  FSocket.SetKeepAlive(KeepAliveIdleSeconds, KeepAliveIntervalSeconds, KeepAliveProbes);
  // Clients send the Telnet Synch of an abort (IAC DM, or their whole ABOR line) as urgent data;
  // kept in the stream, it reaches the Telnet filter in order instead of vanishing from it.
  FSocket.SetOutOfBandInline();
}

TIdTCPConnection::~TIdTCPConnection() = default;

void TIdTCPConnection::AttachIntercept(std::unique_ptr<TIdConnectionIntercept> AIntercept) {
  FIntercept = std::move(AIntercept);
  if (FIntercept) FIntercept->Connected();
}

std::unique_ptr<TIdConnectionIntercept> TIdTCPConnection::DetachIntercept() {
  if (FIntercept) FIntercept->Disconnected();
  return std::move(FIntercept);
}

bool TIdTCPConnection::WaitForInput(int ATimeoutMs) {
  if (InputBuffered()) return true;
  if (!Connected()) return true;
  if (FSocket.Pending()) return true;
  const platform::TWaitResult result = platform::WaitReadable(FSocket.Handle(), FStopWaker, ATimeoutMs);
  FReadable = result == platform::TWaitResult::Ready;
  return result != platform::TWaitResult::Timeout;
}

bool TIdTCPConnection::PeerHungUp() const {
  if (!Connected()) return true;
  platform::TWatch watch{FSocket.Handle(), platform::TWatchFor::HangUp};
  return platform::WaitAny(&watch, 1, nullptr, 0) == platform::TWaitResult::Ready;
}

void TIdTCPConnection::FillInput() {
  if (!Connected()) throw EIdSocketError("Connection closed.");
  const bool readable = std::exchange(FReadable, false);
  if (!readable && !FSocket.Pending() &&
      platform::WaitReadable(FSocket.Handle(), FStopWaker, -1) == platform::TWaitResult::Woken) {
    Disconnect();
    throw EIdSocketError("Connection closed by the server.");
  }
  char chunk[ReceiveChunkSize];
  size_t received;
  try {
    received = FSocket.Receive(chunk, sizeof chunk);
  } catch (const std::system_error& e) {
    Disconnect();
    throw EIdSocketError(e.what());
  }
  if (received == 0) {
    Disconnect();
    throw EIdConnClosedGracefully();
  }
  if (FInputPos == FInput.size()) {
    FInput.clear();
    FInputPos = 0;
  }
  FInput.append(chunk, received);
  if (FIntercept) FIntercept->Received(std::string_view(chunk, received));
}

uint8_t TIdTCPConnection::ReadByte() {
  if (!InputBuffered()) FillInput();
  return static_cast<uint8_t>(FInput[FInputPos++]);
}

void TIdTCPConnection::WriteBytes(std::string_view ABytes) {
  if (!Connected()) throw EIdSocketError("Connection closed.");
  if (FIntercept) FIntercept->Sent(ABytes);
  try {
    FSocket.SendAll(ABytes.data(), ABytes.size());
  } catch (const std::system_error& e) {
    Disconnect();
    throw EIdSocketError(e.what());
  }
}

void TIdTCPConnection::StartTls(const platform::TTlsContext& AContext, int ATimeoutMs) {
  FInput.clear();
  FInputPos = 0;
  FReadable = false;
  FSocket.StartTls(AContext, platform::TTlsRole::Control, platform::NewResumeTag(), FStopWaker, ATimeoutMs);
}

void TIdTCPConnection::CloseTls() {
  if (Connected()) FSocket.CloseTls();
}

void TIdTCPConnection::Disconnect() {
  if (!FClosed.exchange(true)) FSocket.Shutdown();
}

}  // namespace kobix::ftp
