/*
 * Reads command lines off the control connection and runs the command server's session loop.
 * ReadCommandLine gathers bytes through a Telnet filter under one overall time limit.
 * ReadCommandText decodes them, or answers an overlong line with 500 and disconnects. DoExecute
 * takes queued lines first, then reads, and hands each line to ServeLine.
 */
#include "ftp/server/CmdTCPServer.h"

#include "ftp/server/Errors.h"
#include "ftp/server/ReplyTexts.h"
#include "ftp/server/TelnetFilter.h"

#include <algorithm>
#include <chrono>

namespace kobix::ftp {

TLineResult ReadCommandLine(TIdTCPConnection& AConnection, std::string& ALine, int ATimeLimitMs) {
  using Clock = std::chrono::steady_clock;
  // There is one deadline for the whole line, not one per byte, so a client sending a byte at a
  // time still times out. A negative limit means no limit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ATimeLimitMs, 0));
  ALine.clear();
  TTelnetFilter filter;
  std::string answer;
  bool started = false;
  for (;;) {
    // Buffered bytes are read without waiting; the deadline is checked only when the buffer is
    // empty.
    if (ATimeLimitMs >= 0 && !AConnection.InputBuffered()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || !AConnection.WaitForInput(static_cast<int>(left))) return TLineResult::TimedOut;
    }
    uint8_t byte;
    try {
      byte = AConnection.ReadByte();
    } catch (const EIdException&) {
      // A failure before any byte means the client closed between commands; after a byte, the line
      // is broken and the error goes up.
      if (!started) return TLineResult::Closed;
      throw;
    }
    started = true;
    if (filter.Feed(byte, ALine, answer) == TTelnetFilter::TResult::LineComplete) return TLineResult::Line;
    // Replies to Telnet options that the filter produced go back at once.
    if (!answer.empty()) {
      AConnection.WriteBytes(answer);
      answer.clear();
    }
    // The check runs after every byte, so an endless line cannot grow the buffer without bound.
    if (ALine.size() > MaxCommandLineLength) throw ELineTooLong();
  }
}

TLineResult ReadCommandText(TIdTCPConnection& AConnection, std::string& AText, int ATimeLimitMs) {
  std::string bytes;
  TLineResult result;
  try {
    result = ReadCommandLine(AConnection, bytes, ATimeLimitMs);
  } catch (const ELineTooLong&) {
    AConnection.WriteText("500 Command line too long (more than " + std::to_string(MaxCommandLineLength) +
                          " bytes); closing control connection.\r\n");
    AConnection.Disconnect();
    return TLineResult::Closed;
  }
  AText = result == TLineResult::Line ? DecodeText(bytes, AConnection.Encoding()) : std::string();
  return result;
}

bool TIdCmdTCPServer::Admits(TIdCommand&) { return true; }

void TIdCmdTCPServer::SendGreeting(TIdContext& AContext) {
  InitConnection(AContext);
  TIdReplyRFC greeting = Greeting;
  DoGreeting(AContext, greeting);
  greeting.FillFallbackText();
  AContext.Connection().WriteText(greeting.FormattedReply());
  TIdCustomTCPServer::DoConnect(AContext);
  // A 421 greeting goes out, the base DoConnect runs, and then the connection closes.
  if (greeting.NumericCode() == 421) AContext.Connection().Disconnect();
}

void TIdCmdTCPServer::DoConnect(TIdContext& AContext) { SendGreeting(AContext); }

bool TIdCmdTCPServer::DoExecute(TIdContext& AContext) {
  TIdTCPConnection& connection = AContext.Connection();
  // Lines that arrived during a data operation come first, in arrival order; each runs here, on
  // the session loop, so a queued transfer never nests inside the one that queued it.
  std::string queued;
  if (AContext.QueuedLines().Pop(queued)) return Dispatch(AContext, queued);
  std::string line;
  const TLineResult result = ReadCommandText(connection, line, CommandWaitLimit(AContext));
  if (result == TLineResult::Closed) return false;
  if (result == TLineResult::TimedOut) {
    DoCommandTimeout(AContext);
    connection.Disconnect();
    return false;
  }
  // An empty line is skipped, and the loop goes on while the connection stays up.
  if (line.empty()) return connection.Connected();
  return Dispatch(AContext, line);
}

bool TIdCmdTCPServer::Dispatch(TIdContext& AContext, const std::string& ALine) {
  ServeLine(AContext, FCommandHandlers, ALine);
  return AContext.Connection().Connected();
}

void TIdCmdTCPServer::DoMaxConnectionsExceeded(TIdTCPConnection& AConnection) {
  AConnection.WriteText(TIdReplyFTP(MaxConnectionReplyCode.load(), RSFTPTooManyConnections).FormattedReply());
}

}  // namespace kobix::ftp
