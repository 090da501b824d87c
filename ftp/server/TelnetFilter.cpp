/*
 * Decodes a control connection byte by byte through a state machine whose state lasts across
 * calls, so a Telnet sequence split over several reads still decodes. Feed dispatches on the
 * current state, and after an IAC the FeedCommand method picks the state in which the next byte is
 * read. Only LineComplete tells the caller that ALine holds a finished line.
 */
#include "ftp/server/TelnetFilter.h"

namespace kobix::ftp {

namespace {

// Telnet byte values: IAC introduces a command, and the next byte is one of the codes below.
constexpr uint8_t CR = 13, LF = 10, NUL = 0;
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250;
constexpr uint8_t EL = 248, EC = 247, AO = 245, IP = 244, DM = 242, SE = 240;

}  // namespace

TTelnetFilter::TResult TTelnetFilter::Feed(uint8_t AByte, std::string& ALine, std::string& AReply) {
  switch (FState) {
    case TState::Data:
      // A CR is held back until the next byte shows whether it ends the line.
      if (AByte == CR)
        FState = TState::AfterCR;
      else if (AByte == IAC)
        FState = TState::AfterIAC;
      else
        ALine += static_cast<char>(AByte);
      return TResult::More;
    case TState::AfterCR:
      if (AByte == LF) {
        FState = TState::Data;
        return TResult::LineComplete;
      }
      // A CR that is not followed by LF stays in the line, and a NUL right after it is dropped, so
      // CR NUL becomes a lone CR.
      ALine += static_cast<char>(CR);
      if (AByte == IAC) {
        FState = TState::AfterIAC;
      } else {
        if (AByte != NUL) ALine += static_cast<char>(AByte);
        FState = TState::Data;
      }
      return TResult::More;
    case TState::AfterIAC: return FeedCommand(AByte, ALine, AReply);
    case TState::AfterWill:
      // Every option is refused: WILL x is answered with IAC DONT x, and DO x with IAC WONT x.
      AReply = {static_cast<char>(IAC), static_cast<char>(DONT), static_cast<char>(AByte)};
      FState = TState::Data;
      return TResult::More;
    case TState::AfterDo:
      AReply = {static_cast<char>(IAC), static_cast<char>(WONT), static_cast<char>(AByte)};
      FState = TState::Data;
      return TResult::More;
    case TState::AfterWont:
    case TState::AfterDont: FState = TState::Data; return TResult::More;
    // The option byte after SB is skipped, and everything up to IAC SE is then discarded.
    case TState::AfterSB: FState = TState::InSB; return TResult::More;
    case TState::InSB:
      if (AByte == IAC) FState = TState::InSBIAC;
      return TResult::More;
    // Inside a subnegotiation only SE ends it after an IAC; any other byte, IAC included, keeps
    // discarding.
    case TState::InSBIAC: FState = AByte == SE ? TState::Data : TState::InSB; return TResult::More;
    case TState::AfterIP:
      if (AByte == IAC)
        FState = TState::AfterIPIAC;
      else if (AByte == CR)
        FState = TState::AfterIPCR;
      return TResult::More;
    case TState::AfterIPCR:
      if (AByte == LF) {
        FState = TState::Data;
        return TResult::LineComplete;  // the line was discarded: it comes out empty
      }
      if (AByte == IAC)
        FState = TState::AfterIPIAC;
      else if (AByte != CR)
        FState = TState::AfterIP;
      return TResult::More;
    case TState::AfterIPIAC: FState = AByte == DM ? TState::Data : TState::AfterIP; return TResult::More;
  }
  return TResult::More;
}

TTelnetFilter::TResult TTelnetFilter::FeedCommand(uint8_t AByte, std::string& ALine, std::string& AReply) {
  FState = TState::Data;
  switch (AByte) {
    // IAC IAC stands for one data byte 255.
    case IAC: ALine += static_cast<char>(IAC); break;
    case IP:
      ALine.clear();
      FState = TState::AfterIP;
      break;
    case AO:
      // Abort Output is answered with IAC IP IAC DM.
      AReply = {static_cast<char>(IAC), static_cast<char>(IP), static_cast<char>(IAC), static_cast<char>(DM)};
      break;
    case EC:
      // Erases one byte, which may be part of a multi-byte character.
      if (!ALine.empty()) ALine.pop_back();
      break;
    case EL: ALine.clear(); break;
    case SB: FState = TState::AfterSB; break;
    case WILL: FState = TState::AfterWill; break;
    case WONT: FState = TState::AfterWont; break;
    case DO: FState = TState::AfterDo; break;
    case DONT: FState = TState::AfterDont; break;
    default: break;  // NOP, DM, BRK, AYT, GA and anything below: ignored
  }
  return TResult::More;
}

}  // namespace kobix::ftp
