// libFuzzer entry: the Telnet filter and the line reader on arbitrary bytes. The reader over a real
// connection must give exactly the lines and the answers that the filter gives byte by byte, lines
// end only at CR LF, and the only answers are option refusals and the reply to Abort Output.
//   build/fuzz/bin/telnet_fuzz tests/fuzz/corpus/telnet

#include "FuzzCheck.h"
#include "ftp/server/CmdTCPServer.h"
#include "ftp/server/Connection.h"
#include "ftp/server/Errors.h"
#include "ftp/server/TelnetFilter.h"
#include "platform/Socket.h"

#include <sys/socket.h>

#include <algorithm>

namespace {

using namespace kobix;

bool KnownAnswer(const std::string& AAnswer) {
  if (AAnswer.size() == 3) return AAnswer[0] == '\xff' && (AAnswer[1] == '\xfe' || AAnswer[1] == '\xfc');
  return AAnswer == "\xff\xf4\xff\xf2";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);

  // Byte by byte through the filter.
  std::vector<std::string> lines;
  std::string answers;
  {
    ftp::TTelnetFilter filter;
    std::string line, answer;
    size_t fedSinceLine = 0;
    for (size_t i = 0; i < ASize; ++i) {
      ++fedSinceLine;
      const auto result = filter.Feed(AData[i], line, answer);
      if (!answer.empty()) {
        if (!KnownAnswer(answer)) fuzz::Broken("unexpected Telnet answer", input);
        answers += answer;
        answer.clear();
      }
      if (line.size() > fedSinceLine) fuzz::Broken("line longer than the bytes fed", input);
      if (result == ftp::TTelnetFilter::TResult::LineComplete) {
        if (i == 0 || AData[i] != '\n' || AData[i - 1] != '\r')
          fuzz::Broken("line ended elsewhere than at CR LF", input);
        lines.push_back(line);
        line.clear();
        fedSinceLine = 0;
      }
    }
  }

  // Plain text (no CR, no IAC) is taken as it is.
  if (input.find_first_of(std::string_view("\r\xff", 2)) == std::string_view::npos) {
    ftp::TTelnetFilter filter;
    std::string line, answer;
    bool complete = false;
    for (unsigned char c : std::string(input) + "\r\n")
      complete = filter.Feed(c, line, answer) == ftp::TTelnetFilter::TResult::LineComplete;
    if (!complete || line != input || !answer.empty()) fuzz::Broken("plain text changed by the filter", input);
  }

  // The same bytes through the line reader of a real connection, which then closes.
  platform::TSocket listener = platform::TSocket::Listen("127.0.0.1", 0, 1, true);
  platform::TSocket client = platform::TSocket::Connect({}, false, listener.LocalAddress(), nullptr);
  ftp::TIdTCPConnection connection(listener.Accept(), nullptr);
  if (ASize > 0) client.SendAll(AData, ASize);
  ::shutdown(client.Handle(), SHUT_WR);  // the end of the input; the answers can still arrive
  std::vector<std::string> read;
  bool closedMidLine = false;
  for (;;) {
    std::string line;
    try {
      if (ftp::ReadCommandLine(connection, line) == ftp::TLineResult::Closed) break;
    } catch (const ftp::ELineTooLong&) {
      closedMidLine = true;
      break;
    } catch (const ftp::EIdException&) {
      closedMidLine = true;  // the peer closed in the middle of a line
      break;
    }
    read.push_back(line);
  }
  if (read.size() > lines.size() || !std::equal(read.begin(), read.end(), lines.begin()))
    fuzz::Broken("line reader and filter disagree", input);
  if (!closedMidLine && read.size() != lines.size()) fuzz::Broken("line reader lost a line", input);
  std::string received;
  char chunk[4096];
  while (platform::WaitReadable(client.Handle(), nullptr, 0) == platform::TWaitResult::Ready) {
    size_t count = 0;
    try {
      count = client.Receive(chunk, sizeof chunk);
    } catch (const std::exception&) {
      break;
    }
    if (count == 0) break;
    received.append(chunk, count);
  }
  if (!closedMidLine && received != answers) fuzz::Broken("answers on the wire differ from the filter's", input);
  return 0;
}
