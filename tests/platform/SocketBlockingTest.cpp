// Sockets accepted or connected as data connections are made non-blocking from the start (no
// switch afterwards); the others block, as before.

#include "platform/Socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace kobix::platform {
namespace {

bool Blocks(const TSocket& ASocket) { return (fcntl(ASocket.Handle(), F_GETFL) & O_NONBLOCK) == 0; }

bool ClosesOnExec(const TSocket& ASocket) { return (fcntl(ASocket.Handle(), F_GETFD) & FD_CLOEXEC) != 0; }

// A connection over loopback: its accepted end and its connecting end, each made blocking or not.
struct TEnds {
  TSocket Accepted, Connected;
};

TEnds Connection(bool AAcceptNonBlocking, bool AConnectNonBlocking) {
  const TSocket listener = TSocket::Listen("127.0.0.1", 0, 1, false);
  TEnds ends;
  ends.Connected = TSocket::Connect({}, false, {"127.0.0.1", listener.LocalAddress().Port, TIPVersion::IPv4}, nullptr,
                                    AConnectNonBlocking);
  ends.Accepted = listener.Accept(AAcceptNonBlocking);
  return ends;
}

TEST(SocketBlocking, EachEndIsMadeAsAskedAndCarriesBytesBothWays) {
  for (const bool acceptNonBlocking : {false, true}) {
    for (const bool connectNonBlocking : {false, true}) {
      SCOPED_TRACE(std::to_string(acceptNonBlocking) + std::to_string(connectNonBlocking));
      const TEnds ends = Connection(acceptNonBlocking, connectNonBlocking);
      EXPECT_EQ(Blocks(ends.Accepted), !acceptNonBlocking);
      EXPECT_EQ(Blocks(ends.Connected), !connectNonBlocking);
      EXPECT_TRUE(ClosesOnExec(ends.Accepted));
      EXPECT_TRUE(ClosesOnExec(ends.Connected));
      ends.Connected.SendAll("ping", 4);
      ASSERT_EQ(WaitReadable(ends.Accepted.Handle(), nullptr, 10000), TWaitResult::Ready);
      char buffer[8] = {};
      EXPECT_EQ(ends.Accepted.Receive(buffer, sizeof buffer), 4u);
      EXPECT_EQ(std::string(buffer, 4), "ping");
      ends.Accepted.SendAll("pong", 4);
      ASSERT_EQ(WaitReadable(ends.Connected.Handle(), nullptr, 10000), TWaitResult::Ready);
      EXPECT_EQ(ends.Connected.Receive(buffer, sizeof buffer), 4u);
      EXPECT_EQ(std::string(buffer, 4), "pong");
    }
  }
}

// With nothing to read, a non-blocking end answers at once instead of waiting for the peer.
TEST(SocketBlocking, NonBlockingEndsDoNotWaitForThePeer) {
  const TEnds ends = Connection(true, true);
  for (const TSocket* end : {&ends.Accepted, &ends.Connected}) {
    char buffer[8];
    try {
      end->Receive(buffer, sizeof buffer);
      ADD_FAILURE() << "a byte arrived from nowhere";
    } catch (const std::system_error& error) {
      EXPECT_TRUE(error.code().value() == EAGAIN || error.code().value() == EWOULDBLOCK) << error.what();
    }
  }
}

}  // namespace
}  // namespace kobix::platform
