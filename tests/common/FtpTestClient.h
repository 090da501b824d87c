#pragma once

#include "common/ReplyBuffer.h"
#include "platform/Socket.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kobix::test {

/// A small raw FTP client for exact-byte checks: it sends lines as given and reads replies line by
/// line. Every read gives up after a time-out, so a server that does not answer fails the test
/// instead of hanging it.
class TFtpTestClient {
 public:
  /// Connects to AHost (an IPv6 address when it holds a colon), from the local address AFrom when
  /// one is given.
  explicit TFtpTestClient(uint16_t APort, const std::string& AHost = "127.0.0.1", int ATimeoutMs = 10000,
                          const std::string& AFrom = {});

  /// Connects, expects the 220 greeting and logs in with LogIn.
  static std::unique_ptr<TFtpTestClient> LoggedIn(uint16_t APort, const std::string& AUser,
                                                  const std::string& APassword);

  /// Sends the bytes exactly as given.
  void SendRaw(const std::string& ABytes) { FSocket.SendAll(ABytes.data(), ABytes.size()); }
  void SendLine(const std::string& ALine) { SendRaw(ALine + "\r\n"); }

  /// Reads one line without its CR LF; throws on time-out or when the server closed.
  std::string ReadLine() { return FReplies.ReadLine(Receiver()); }

  /// Reads one whole reply, single- or multi-line.
  TReply ReadReply() { return FReplies.ReadReply(Receiver()); }

  TReply Command(const std::string& ALine) {
    SendLine(ALine);
    return ReadReply();
  }

  /// Sends USER and PASS; expects 331 and 230 (a wrong reply is reported as a test failure) and
  /// returns whether both came.
  bool LogIn(const std::string& AUser, const std::string& APassword);

  /// Reads exactly ACount raw bytes (for Telnet answers and the like).
  std::string ReadBytes(size_t ACount) { return FReplies.ReadBytes(ACount, Receiver()); }

  /// True when the server has closed the connection (waits up to the time-out for it).
  bool ClosedByServer();

  /// True when nothing arrives within AMilliseconds.
  bool Silent(int AMilliseconds);

  const platform::TSocket& Socket() const { return FSocket; }

 private:
  /// Appends what the socket receives next; throws after the time-out or when the server closed.
  void Receive(std::string& ABuffer);
  TReplyBuffer::TReceive Receiver() {
    return [this](std::string& ABuffer) { Receive(ABuffer); };
  }

  platform::TSocket FSocket;
  int FTimeoutMs;
  TReplyBuffer FReplies;
  bool FClosed = false;
};

}  // namespace kobix::test
