/*
 * Opens a listening socket for one data connection and accepts one client on it. BeginListen binds
 * either the fixed BoundPort or a port of the BoundPortMin..BoundPortMax range, drawn at random or
 * walked downward from a start port, and stores the listener and its local address under FLock.
 * Accept then waits for the listener in slices, serving the control connection meanwhile, takes
 * one connection and closes the listener. Abort may run on another thread: it flags the server and
 * shuts the listener down, so a waiting Accept wakes and raises.
 */
#include "ftp/data/SimpleServer.h"

#include "ftp/server/Errors.h"
#include "ftp/server/ReplyTexts.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace kobix::ftp {

namespace {

constexpr int ListenBacklog = 1;

platform::TSocket TryListen(const std::string& AIP, uint16_t APort, platform::TIPVersion AVersion) {
  return platform::TSocket::Listen(AIP, APort, ListenBacklog, true, AVersion);
}

// A few ports drawn at random usually find a free one at once; a crowded range is then walked
// from a random port on, so the choice stays unpredictable and a free port is still found.
constexpr int RandomDraws = 16;

uint32_t RandomNumber() {
  thread_local std::random_device source;
  return source();
}

}  // namespace

// Tries each port of the range once, walking downward from AStart and wrapping from BoundPortMin
// to BoundPortMax. With range 5000..5002 and AStart 5001 the order is 5001, 5000, 5002. When every
// port fails, the returned socket is not open.
platform::TSocket TIdSimpleServer::BindInRange(uint32_t AStart) const {
  platform::TSocket listener;
  const uint32_t count = uint32_t{BoundPortMax} - BoundPortMin + 1;
  uint32_t port = AStart;
  for (uint32_t tried = 0; tried < count && !listener.IsOpen(); ++tried) {
    try {
      listener = TryListen(BoundIP, static_cast<uint16_t>(port), IPVersion);
    } catch (const std::system_error&) {
    }
    port = port == BoundPortMin ? BoundPortMax : port - 1;
  }
  return listener;
}

platform::TSocket TIdSimpleServer::BindAtRandom() const {
  const uint32_t count = uint32_t{BoundPortMax} - BoundPortMin + 1;
  for (int draw = 0; draw < RandomDraws; ++draw) {
    try {
      // Each draw lands in the range: with 5000..5002, count is 3, so any random number maps to
      // 5000 plus 0, 1 or 2.
      return TryListen(BoundIP, static_cast<uint16_t>(BoundPortMin + RandomNumber() % count), IPVersion);
    } catch (const std::system_error&) {
    }
  }
  return BindInRange(BoundPortMin + RandomNumber() % count);
}

void TIdSimpleServer::BeginListen() {
  platform::TSocket listener;
  // A set BoundPort, or a range lacking either bound, means one bind of BoundPort alone, with no
  // range walk.
  if (BoundPort != 0 || BoundPortMin == 0 || BoundPortMax == 0) {
    try {
      listener = TryListen(BoundIP, BoundPort, IPVersion);
    } catch (const std::system_error&) {
      throw EIdException(std::string(RSFTPCouldNotBind));
    }
  } else {
    if (BoundPortMin > BoundPortMax)
      throw EIdException(Format(Format(RSFTPInvalidPortRange, BoundPortMin), BoundPortMax));
    // A start port outside the range falls back to BoundPortMax, where the downward walk begins.
    const bool startInRange = BoundPortStart >= BoundPortMin && BoundPortStart <= BoundPortMax;
    listener = RandomPort ? BindAtRandom() : BindInRange(startInRange ? BoundPortStart : BoundPortMax);
    if (!listener.IsOpen()) throw EIdException(Format(Format(RSFTPCannotBindRange, BoundPortMin), BoundPortMax));
  }
  std::lock_guard lock(FLock);
  FLocal = listener.LocalAddress();
  FListener = std::move(listener);
  // Cleared so that an Abort of an earlier listen does not end this one.
  FAborted = false;
}

platform::TSocket TIdSimpleServer::Accept(const platform::TWaker& AStopWaker, int ATimeoutMs,
                                          TIdControlWatch* AControl) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once: serving the control connection and waking between slices do not
  // extend it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    int handle;
    {
      std::lock_guard lock(FLock);
      if (FAborted || !FListener.IsOpen()) throw EIdException("The data connection was aborted.");
      handle = FListener.Handle();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) throw EIdException(std::string(RSFTPDataConnTimeout));
    // A line already buffered does not wake a wait on the socket, so it is served first.
    if (AControl && AControl->Pending()) {
      AControl->Serve();
      continue;
    }
    // No wait lasts longer than AcceptWait, so the abort flag and the deadline are checked again
    // between waits.
    const int slice = static_cast<int>(std::min<long long>(left, AcceptWait));
    // The second watch is filled only when AControl is given, and WaitAny is told to look at one
    // watch otherwise.
    platform::TWatch watches[2] = {{handle, platform::TWatchFor::Input}};
    if (AControl) watches[1] = AControl->Watch();
    const platform::TWaitResult result = platform::WaitAny(watches, AControl ? 2 : 1, &AStopWaker, slice);
    if (result == platform::TWaitResult::Woken) throw EIdException("The server is stopping.");
    if (result == platform::TWaitResult::Timeout) continue;
    if (AControl && watches[1].Ready) AControl->Serve();
    if (!watches[0].Ready) continue;
    // Only this thread closes the listener, so its handle stays valid here without the lock (which
    // Abort needs to wake a blocked accept).
    platform::TSocket socket;
    try {
      socket = FListener.Accept(true);
    } catch (const std::system_error& e) {
      throw EIdException(e.what());
    }
    // Only one connection is taken per listen: the listener closes at once, so later clients are
    // refused.
    Close();
    // An Abort that came while the accept ran still ends the transfer; the accepted socket is
    // dropped.
    if (FAborted) throw EIdException("The data connection was aborted.");
    return socket;
  }
}

void TIdSimpleServer::Abort() {
  std::lock_guard lock(FLock);
  FAborted = true;
  FListener.Shutdown();  // wakes a waiting poll; the owner closes the socket
}

void TIdSimpleServer::Close() {
  std::lock_guard lock(FLock);
  FListener.Close();
}

}  // namespace kobix::ftp
