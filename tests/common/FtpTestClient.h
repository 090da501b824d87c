#pragma once

#include "platform/Socket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kobix::test {

/// One reply as it arrived: the code of its last line and every raw line without CR LF.
struct TReply {
  int Code = 0;
  std::vector<std::string> Lines;
  /// The text of the last line (after "code ").
  std::string Text() const { return Lines.empty() || Lines.back().size() < 4 ? std::string() : Lines.back().substr(4); }
};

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
  std::string ReadLine();

  /// Reads one whole reply, single- or multi-line.
  TReply ReadReply();

  TReply Command(const std::string& ALine) {
    SendLine(ALine);
    return ReadReply();
  }

  /// Sends USER and PASS; expects 331 and 230 (a wrong reply is reported as a test failure) and
  /// returns whether both came.
  bool LogIn(const std::string& AUser, const std::string& APassword);

  /// Reads exactly ACount raw bytes (for Telnet answers and the like).
  std::string ReadBytes(size_t ACount);

  /// True when the server has closed the connection (waits up to the time-out for it).
  bool ClosedByServer();

  /// True when nothing arrives within AMilliseconds.
  bool Silent(int AMilliseconds);

  const platform::TSocket& Socket() const { return FSocket; }

 private:
  void Fill();

  platform::TSocket FSocket;
  int FTimeoutMs;
  std::string FBuffer;
  bool FClosed = false;
};

}  // namespace kobix::test
