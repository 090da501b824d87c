#pragma once

#include "ftp/data/ControlWatch.h"
#include "platform/Socket.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace kobix::ftp {

/// The passive listener: a one-shot server that binds one address (a single port, or the first
/// free port of a range tried downwards or at random), accepts exactly one data connection and then closes its
/// listening socket.
class TIdSimpleServer {
 public:
  std::string BoundIP;
  uint16_t BoundPort = 0;
  uint16_t BoundPortMin = 0;
  uint16_t BoundPortMax = 0;
  /// Where in the range the search begins (0 or outside the range: at the top); it goes down to
  /// the bottom and then on from the top.
  uint16_t BoundPortStart = 0;
  /// Takes a port of the range at random instead: no one can guess the port a client will be
  /// told next and connect to it first.
  bool RandomPort = false;
  platform::TIPVersion IPVersion = platform::TIPVersion::IPv4;
  int AcceptWait = 1000;  // milliseconds per slice of the wait for the client

  /// Binds and listens with a backlog of one; throws EIdException with the bind texts on failure.
  void BeginListen();
  bool Listening() const { return FListener.IsOpen(); }
  /// The address the listener actually bound.
  platform::TSocketAddress LocalAddress() const { return FLocal; }

  /// Waits up to ATimeoutMs for the client, ending early when the waker fires or Abort is called,
  /// accepts it and closes the listening socket. Throws EIdException when no connection came.
  /// With AControl, the control connection is served during the wait. The data connection does not
  /// block: data connections are moved without waits in the socket calls.
  platform::TSocket Accept(const platform::TWaker& AStopWaker, int ATimeoutMs, TIdControlWatch* AControl = nullptr);

  /// Ends a wait in Accept and stops listening; safe from another thread.
  void Abort();
  /// Closes the listening socket (on the owning thread).
  void Close();

 private:
  platform::TSocket BindInRange(uint32_t AStart) const;
  platform::TSocket BindAtRandom() const;

  std::mutex FLock;  // guards the listening socket between Abort and Close
  platform::TSocket FListener;
  platform::TSocketAddress FLocal;
  std::atomic<bool> FAborted{false};
};

}  // namespace kobix::ftp
