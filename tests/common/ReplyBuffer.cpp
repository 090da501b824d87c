/*
 * Cuts the bytes that a caller's receive function appends into CR LF lines, whole FTP replies and
 * raw byte runs, keeping whatever is left over for the next read.
 */
#include "common/ReplyBuffer.h"

namespace kobix::test {

std::string TReplyBuffer::ReadLine(const TReceive& AReceive) {
  for (;;) {
    const size_t end = FBuffer.find("\r\n");
    if (end != std::string::npos) {
      std::string line = FBuffer.substr(0, end);
      // Only the line and its CR LF leave the buffer; bytes of a following reply stay for the next
      // read.
      FBuffer.erase(0, end + 2);
      return line;
    }
    AReceive(FBuffer);
  }
}

TReply TReplyBuffer::ReadReply(const TReceive& AReceive) {
  TReply reply;
  const std::string first = ReadLine(AReceive);
  reply.Lines.push_back(first);
  // A '-' after the code marks a multi-line reply: "211-Features" ends at the first line starting
  // "211 ".
  if (first.size() >= 4 && first[3] == '-') {
    const std::string end = first.substr(0, 3) + " ";
    for (;;) {
      reply.Lines.push_back(ReadLine(AReceive));
      if (reply.Lines.back().compare(0, 4, end) == 0) break;
    }
  }
  // The code is taken from the last line.
  reply.Code = std::stoi(reply.Lines.back().substr(0, 3));
  return reply;
}

std::string TReplyBuffer::ReadBytes(size_t ACount, const TReceive& AReceive) {
  while (FBuffer.size() < ACount) AReceive(FBuffer);
  std::string bytes = FBuffer.substr(0, ACount);
  FBuffer.erase(0, ACount);
  return bytes;
}

}  // namespace kobix::test
