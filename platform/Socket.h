#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace kobix::platform {

enum class TIPVersion { IPv4, IPv6 };

/// One end of a TCP connection: dotted address text and port.
struct TSocketAddress {
  std::string IP;
  uint16_t Port = 0;
  TIPVersion Version = TIPVersion::IPv4;
};

/// Wakes the threads that wait on it, once and for good; used by the engine's stop so that every
/// blocking wait of a session ends at once instead of being polled.
class TWaker {
 public:
  TWaker();
  ~TWaker();
  TWaker(const TWaker&) = delete;
  TWaker& operator=(const TWaker&) = delete;

  void Wake();
  bool Woken() const;
  int Handle() const { return FHandle; }

 private:
  int FHandle;
};

enum class TWaitResult { Ready, Timeout, Woken };

/// Waits until the descriptor is readable (or writable), the waker fires, or the time-out passes.
/// A negative time-out waits without limit.
TWaitResult WaitReadable(int AHandle, const TWaker* AWaker, int ATimeoutMs);
TWaitResult WaitWritable(int AHandle, const TWaker* AWaker, int ATimeoutMs);
/// What a wait looks for on one descriptor: bytes to read, room to write, or only the peer's end
/// (its close or a reset) while bytes already waiting stay unread.
enum class TWatchFor { Input, Output, HangUp };
struct TWatch {
  int Handle = -1;
  TWatchFor For = TWatchFor::Input;
  bool Ready = false;  // set by WaitAny
};
/// Waits until at least one of the descriptors is ready (its Ready is set), the waker fires, or the
/// time-out passes. A negative time-out waits without limit.
TWaitResult WaitAny(TWatch* AWatches, size_t ACount, const TWaker* AWaker, int ATimeoutMs);

/// A TCP socket owned by this object and closed with it.
class TSocket {
 public:
  TSocket() = default;
  explicit TSocket(int AHandle) : FHandle(AHandle) {}
  ~TSocket() { Close(); }
  TSocket(TSocket&& AOther) noexcept : FHandle(AOther.Release()) {}
  TSocket& operator=(TSocket&& AOther) noexcept;
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  bool IsOpen() const { return FHandle >= 0; }
  int Handle() const { return FHandle; }
  int Release();

  /// Creates a socket bound to the address and listening, with room for ABacklog connections that
  /// wait to be accepted (0 or less: the host's maximum, MaxListenBacklog); throws std::system_error.
  static TSocket Listen(const std::string& AIP, uint16_t APort, int ABacklog, bool AReuseAddress,
                        TIPVersion AVersion = TIPVersion::IPv4);
  /// Accepts one waiting connection; throws std::system_error. With ANonBlocking the new socket does
  /// not block (see SetBlocking) from the start.
  TSocket Accept(bool ANonBlocking = false) const;
  /// Connects to a host, first binding the local end when a local address is given (port 0 lets the
  /// host choose). The connect waits until it completes, fails, or the waker fires. The socket
  /// blocks afterwards unless ANonBlocking.
  static TSocket Connect(const TSocketAddress& ALocal, bool ABindLocal, const TSocketAddress& ARemote,
                         const TWaker* AWaker, bool ANonBlocking = false);

  /// Sends all bytes; throws std::system_error when the connection fails.
  void SendAll(const void* AData, size_t ASize) const;
  /// Receives what is available, waiting for at least one byte; 0 means the peer closed.
  size_t Receive(void* ABuffer, size_t ASize) const;
  /// Copies bytes of a file straight to a non-blocking socket: sends what fits now; nothing when
  /// not one byte fits.
  std::optional<size_t> TrySendFile(int AFileHandle, int64_t AOffset, size_t ACount) const;
  /// Switches the socket between blocking and non-blocking operation.
  void SetBlocking(bool ABlocking) const;

  /// Stops both directions; safe from another thread while this one is blocked on the socket.
  void Shutdown() const;
  /// Ends the sending side and drops what the peer still sends until it closes, the waker fires,
  /// the time is up or ALimit bytes have come. A socket closed with unread bytes resets the
  /// connection, and the peer may then lose what was sent to it before.
  void FinishSending(const TWaker* AWaker, int ATimeoutMs, size_t ALimit) const;
  void Close();

  TSocketAddress LocalAddress() const;
  TSocketAddress PeerAddress() const;
  /// Sends each write at once (on) or lets TCP gather small writes into full segments (off). Switching
  /// it on sends what is held back at once.
  void SetNoDelay(bool AOn = true) const;
  /// Holds back partial segments (on) until the socket is closed, they fill a segment, or this is
  /// switched off again; a file's bytes and the end of the connection then go out together.
  void SetCork(bool AOn) const;
  /// Keeps at most ABytes queued in the socket that have not yet gone out: a send finds no room
  /// beyond that. 0 gives back the host's default (no limit).
  void SetUnsentLimit(size_t ABytes) const;
  /// Lets the host probe an idle connection: after AIdleSeconds without traffic, every
  /// AIntervalSeconds, and fail it after AProbes unanswered probes.
  void SetKeepAlive(int AIdleSeconds, int AIntervalSeconds, int AProbes) const;
  /// Keeps urgent (out-of-band) bytes in the ordinary stream at the place they were sent, instead of
  /// taking them out of it: a reader that never asks for urgent data then still sees every byte.
  void SetOutOfBandInline() const;

 private:
  int FHandle = -1;
};

/// The longest queue of connections waiting to be accepted that the host gives a listener (its
/// net.core.somaxconn, read once; the C library's SOMAXCONN when that cannot be read).
int MaxListenBacklog();

/// Whether the host's network stack can make IPv6 sockets.
bool IPv6Supported();

/// The text the host gives for an error number.
std::string SystemErrorText(int AErrorNumber);

/// Why TSocket::Listen failed, as far as a user can act on it: the port is taken, the user may not
/// bind it (a port below 1024 without the capability), the address does not exist here (or the
/// host has no IPv6), or something else.
enum class TListenFailure { lfInUse, lfNotPermitted, lfAddressNotAvailable, lfOther };
TListenFailure ListenFailureOf(const std::system_error& AError);

}  // namespace kobix::platform
