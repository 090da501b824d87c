/*
 * Hides the argument of PASS lines in traced bytes. FState and FMatched persist across calls, so a
 * line split over several reads is still masked.
 */
#include "ftp/server/PasswordMask.h"

namespace kobix::ftp {

namespace {

constexpr std::string_view PassVerb = "PASS ";

bool EndsLine(char C) { return C == '\r' || C == '\n'; }

char UpperASCII(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

}  // namespace

std::string TIdPasswordMask::Mask(std::string_view ABytes) {
  std::string shown;
  shown.reserve(ABytes.size());
  for (const char c : ABytes) {
    if (EndsLine(c)) {
      shown += c;
      FState = TState::Verb;
      FMatched = 0;
      continue;
    }
    switch (FState) {
      case TState::Verb:
        shown += c;
        if (UpperASCII(c) != PassVerb[FMatched]) {
          FState = TState::Other;
        } else if (++FMatched == PassVerb.size()) {
          shown.pop_back();
          shown += " ****";
          FState = TState::Hidden;
        }
        break;
      case TState::Hidden: break;
      case TState::Other: shown += c; break;
    }
  }
  return shown;
}

}  // namespace kobix::ftp
