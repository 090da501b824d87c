#pragma once

#include "ftp/server/Command.h"
#include "ftp/server/CustomTCPServer.h"
#include "ftp/server/Errors.h"

#include <atomic>
#include <string>

namespace kobix::ftp {

/// Lines longer than this many bytes end the session: 500 and the connection is closed.
constexpr size_t MaxCommandLineLength = 16384;

/// The command layer: greets every session, reads command lines through the Telnet filter and
/// dispatches each one through the main command table.
class TIdCmdTCPServer : public TIdCustomTCPServer {
 public:
  TIdReplyRFC Greeting{220};
  TIdReplyFTP ReplyUnknownCommand{500, "Unknown Command"};
  TIdReplyFTP ExceptionReply{500, "Unknown Internal Error"};
  /// The code of the reply to a connection refused at the user limit: 421, a refusal clients retry
  /// later; 300, a positive preliminary reply that clients take as a failure of their own, only
  /// for the sake of clients that expect it.
  std::atomic<int> MaxConnectionReplyCode{421};

  const TIdCommandHandlers& CommandHandlers() const { return FCommandHandlers; }

  /// Applies the entry's login rule and whether this configuration serves it, before its handler;
  /// false when the command has been answered with the refusal (or its reply set to it).
  virtual bool Admits(TIdCommand& ACommand);

 protected:
  void DoConnect(TIdContext& AContext) override;
  bool DoExecute(TIdContext& AContext) override;
  void DoMaxConnectionsExceeded(TIdTCPConnection& AConnection) override;
  /// Runs one decoded command line through the main command table; returns whether the
  /// connection is still up.
  bool Dispatch(TIdContext& AContext, const std::string& ALine);

  /// Sets the session text encoding before the greeting.
  virtual void InitConnection(TIdContext&) {}
  /// Lets the layer above change the greeting reply before it is sent.
  virtual void DoGreeting(TIdContext&, TIdReplyRFC&) {}
  /// Sends the greeting, then raises OnConnect.
  void SendGreeting(TIdContext& AContext);
  /// How long, in milliseconds, the session may take to send its next command line; negative: no limit.
  virtual int CommandWaitLimit(TIdContext&) { return -1; }
  /// Answers a session that let that time pass; the connection is closed afterwards.
  virtual void DoCommandTimeout(TIdContext&) {}

  TIdCommandHandlers FCommandHandlers;
};

enum class TLineResult { Line, Closed, TimedOut };

/// Reads one command line through the Telnet filter. Returns Closed when the peer closed before any
/// byte of a line; throws when it closed in the middle of one, and ELineTooLong past the bound.
/// With a time limit (milliseconds, not negative) returns TimedOut when the whole line has not come
/// within it.
TLineResult ReadCommandLine(TIdTCPConnection& AConnection, std::string& ALine, int ATimeLimitMs = -1);

/// Reads one command line as ReadCommandLine does and decodes it from the connection's text
/// encoding. A line past the bound is answered with 500 and the connection closed; the result is
/// then Closed. Every place that reads a command line reads it here, so they all answer alike.
TLineResult ReadCommandText(TIdTCPConnection& AConnection, std::string& AText, int ATimeLimitMs = -1);

class ELineTooLong : public EIdException {
 public:
  ELineTooLong() : EIdException("Command line too long.") {}
};

}  // namespace kobix::ftp
