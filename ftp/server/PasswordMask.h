#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kobix::ftp {

/// Hides passwords in what a control connection receives, before it is traced: the argument of
/// every PASS line becomes "****". The bytes of one line may come in several reads, so the mask
/// keeps its place in the line from one read to the next; one mask serves one connection.
class TIdPasswordMask {
 public:
  /// The received bytes as they may be shown: unchanged, but for the hidden argument.
  std::string Mask(std::string_view ABytes);

 private:
  enum class TState {
    Verb,    // within the first five bytes of a line, all of them so far "PASS " in any case
    Hidden,  // after "PASS ": dropped up to the end of the line
    Other,   // the rest of any other line
  };

  TState FState = TState::Verb;
  size_t FMatched = 0;  // bytes of "PASS " matched so far in state Verb
};

}  // namespace kobix::ftp
