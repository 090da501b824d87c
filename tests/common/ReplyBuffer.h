#pragma once

#include <functional>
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

/// What a test client has received on its control connection and not read yet, cut into lines
/// and whole replies. The client brings the bytes: its receive function appends what arrives next
/// to the buffer, or throws when nothing arrives in time or the server closed. So the plain and the
/// TLS client read lines and replies in one way.
class TReplyBuffer {
 public:
  using TReceive = std::function<void(std::string& ABuffer)>;

  /// One line without its CR LF.
  std::string ReadLine(const TReceive& AReceive);

  /// One whole reply, single- or multi-line.
  TReply ReadReply(const TReceive& AReceive);

  /// Exactly ACount raw bytes (for Telnet answers and the like).
  std::string ReadBytes(size_t ACount, const TReceive& AReceive);

  /// Receives once more into the buffer.
  void Receive(const TReceive& AReceive) { AReceive(FBuffer); }

  bool Empty() const { return FBuffer.empty(); }

 private:
  std::string FBuffer;
};

}  // namespace kobix::test
