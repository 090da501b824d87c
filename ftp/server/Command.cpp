/*
 * Matches command lines against a table and runs the matching entry. Find takes the first entry
 * whose word equals the line or begins it followed by a space. DoCommand wraps the line in a
 * TIdCommand, applies the server's Admits, runs the handler and sends the normal reply unless the
 * handler changed or sent it. Handler errors become the entry's exception reply, while silent and
 * socket errors pass on to the caller. ServeLine adds the unknown-command answer and the
 * disconnect for the session loop.
 */
#include "ftp/server/Command.h"

#include "ftp/server/CmdTCPServer.h"
#include "ftp/server/Errors.h"
#include "ftp/server/ReplyTexts.h"

namespace kobix::ftp {

namespace {

// Only ASCII letters are mapped; every other byte, UTF-8 bytes included, passes through unchanged
// whatever the locale.
char UpperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Needs a space right after the word: for the word USER, the line "USER" fails here (Find tests
// equality first), and "USERS x" fails because index 4 is 'S'.
bool StartsWithWord(std::string_view ALine, std::string_view AWord) {
  return ALine.size() > AWord.size() && ALine[AWord.size()] == ' ' &&
         SameTextASCII(ALine.substr(0, AWord.size()), AWord);
}

}  // namespace

std::string UpperCaseASCII(std::string_view AText) {
  std::string result(AText);
  for (char& c : result) c = UpperASCII(c);
  return result;
}

std::string LowerCaseASCII(std::string_view AText) {
  std::string result(AText);
  for (char& c : result) c = LowerASCII(c);
  return result;
}

bool SameTextASCII(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (UpperASCII(A[i]) != UpperASCII(B[i])) return false;
  return true;
}

// Every byte up to and including space counts as blank, tabs, CR and LF among them; the unsigned
// cast keeps bytes from 0x80 up from being trimmed.
std::string TrimBlanks(std::string_view AText) {
  size_t first = 0, last = AText.size();
  while (first < last && static_cast<unsigned char>(AText[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(AText[last - 1]) <= ' ') --last;
  return std::string(AText.substr(first, last - first));
}

std::vector<std::string> SplitParams(std::string_view AText) {
  std::vector<std::string> params;
  size_t start = 0;
  // Runs once more with start equal to the size so the last piece is taken: "a  b" yields "a",
  // then an empty piece (dropped), then "b" when find returns npos.
  while (start <= AText.size()) {
    const size_t space = AText.find(' ', start);
    const size_t end = space == std::string_view::npos ? AText.size() : space;
    if (end > start) params.emplace_back(AText.substr(start, end - start));
    start = end + 1;
  }
  return params;
}

TIdReplyFTP TIdCommandHandler::NormalReply() const {
  TIdReplyFTP reply(NormalCode, NormalText);
  reply.SetReplyFormat(NormalFormat);
  return reply;
}

const TIdCommandHandler* TIdCommandHandlers::Find(std::string_view ALine, std::string& AParams) const {
  for (const auto& entry : FEntries) {
    // Both tests run for each entry in turn, so the earliest match wins. The parameters are
    // everything after the one separating space: "mode z on" against the word "MODE Z" gives "on".
    if (SameTextASCII(ALine, entry.Command)) {
      AParams.clear();
      return &entry;
    }
    if (StartsWithWord(ALine, entry.Command)) {
      AParams = ALine.substr(entry.Command.size() + 1);
      return &entry;
    }
  }
  return nullptr;
}

const TIdCommandHandler* TIdCommandHandlers::FindByName(std::string_view AWord) const {
  for (const auto& entry : FEntries)
    if (SameTextASCII(AWord, entry.Command)) return &entry;
  return nullptr;
}

// Params is split from the member UnparsedParams, which is already set because it is declared
// before Params.
TIdCommand::TIdCommand(TIdContext& AContext, const TIdCommandHandler& AHandler, std::string ARawLine,
                       std::string AUnparsedParams)
    : RawLine(std::move(ARawLine)),
      UnparsedParams(std::move(AUnparsedParams)),
      Params(SplitParams(UnparsedParams)),
      Context(&AContext),
      CommandHandler(&AHandler),
      Disconnect(AHandler.Disconnect) {}

void TIdCommand::SendReply() {
  // Cleared first, so DoCommand never sends this reply again, even if the write throws.
  PerformReply = false;
  Reply.FillFallbackText();
  Context->Connection().WriteText(Reply.FormattedReply());
}

bool DoCommand(TIdContext& AContext, const TIdCommandHandler& AHandler, const std::string& ARawLine,
               const std::string& AParams) {
  auto& server = static_cast<TIdCmdTCPServer&>(AContext.Server());
  TIdCommand command(AContext, AHandler, ARawLine, AParams);
  try {
    command.Reply = AHandler.NormalReply();
    if (server.Admits(command) && AHandler.OnCommand) AHandler.OnCommand(command);
    // A handler that leaves the code empty gets the normal reply back.
    if (command.Reply.Code().empty()) command.Reply = AHandler.NormalReply();
    if (command.PerformReply) command.SendReply();
  } catch (const EIdSilentException&) {
    throw;
  } catch (const EIdSocketError&) {
    throw;
  } catch (const std::exception& e) {
    // A reply already went out, so the error goes to the caller. Otherwise CWD (exception code
    // 550) raising "No such directory" answers "550 No such directory", and exception code 0 uses
    // the server's 500 reply.
    if (!command.PerformReply) throw;
    command.Reply.Clear();
    command.Reply = AHandler.ExceptionCode ? TIdReplyFTP(AHandler.ExceptionCode) : server.ExceptionReply;
    command.Reply.SetText(e.what());
    command.SendReply();
  }
  return command.Disconnect;
}

TDispatched DispatchLine(TIdContext& AContext, const TIdCommandHandlers& ATable, const std::string& ALine) {
  std::string params;
  const TIdCommandHandler* entry = ATable.Find(ALine, params);
  if (!entry) return TDispatched::Unmatched;
  return DoCommand(AContext, *entry, ALine, params) ? TDispatched::Disconnect : TDispatched::Done;
}

void ServeLine(TIdContext& AContext, const TIdCommandHandlers& ATable, const std::string& ALine) {
  switch (DispatchLine(AContext, ATable, ALine)) {
    case TDispatched::Unmatched: SendUnknownCommandReply(AContext, ALine); break;
    // Closed only after DoCommand sent the reply, so QUIT's 221 reaches the client first.
    case TDispatched::Disconnect: AContext.Connection().Disconnect(); break;
    case TDispatched::Done: break;
  }
}

std::string UnknownCommandText(const std::string& ARawLine) {
  // Only the first word is upper-cased: "foo bar" gives "'FOO bar': command not understood.". With
  // no blank, or a blank at index 0, the whole line is upper-cased.
  const size_t blank = ARawLine.find_first_of(" \t");
  std::string line = ARawLine;
  if (blank == std::string::npos || blank == 0)
    line = UpperCaseASCII(line);
  else
    line = UpperCaseASCII(line.substr(0, blank)) + line.substr(blank);
  return "'" + line + "': command not understood.";
}

void SendUnknownCommandReply(TIdContext& AContext, const std::string& ARawLine) {
  auto& server = static_cast<TIdCmdTCPServer&>(AContext.Server());
  // One line, whatever the received line holds: a CR or LF in it (a bare LF belongs to the line,
  // and the Telnet layer makes CR NUL into CR) would split the reply for clients that read up to
  // either, and could let the rest pass for another reply.
  AContext.Connection().WriteText(server.ReplyUnknownCommand.Code() + " " + EchoText(UnknownCommandText(ARawLine)) +
                                  "\r\n");
}

void CommandNotUnderstood(TIdCommand& ACommand) {
  SendUnknownCommandReply(*ACommand.Context, ACommand.RawLine);
  // Stops DoCommand from also sending the entry's reply after this refusal.
  ACommand.PerformReply = false;
}

void ReplyNotImplemented(TIdCommand& ACommand) {
  ACommand.Reply.SetReply(550, Format(RSFTPCmdNotImplemented, ACommand.CommandHandler->Command));
}

}  // namespace kobix::ftp
