#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace kobix::ftp {

/// Command lines that arrived while a data operation ran, waiting for the session loop to run them
/// in arrival order after the operation's final reply. The queue is bounded: once Full, a transfer
/// stops reading the control connection until it ends, so a client that floods lines is held back
/// by TCP instead of growing the server's memory.
class TCommandQueue {
 public:
  static constexpr size_t MaxLines = 32;
  static constexpr size_t MaxBytes = 64 * 1024;

  bool Empty() const { return FLines.empty(); }
  size_t Size() const { return FLines.size(); }
  /// True when no further line should be read until the queue drains.
  bool Full() const { return FLines.size() >= MaxLines || FBytes >= MaxBytes; }

  void Push(std::string ALine) {
    FBytes += ALine.size();
    FLines.push_back(std::move(ALine));
  }
  /// Takes the oldest line; false when there is none.
  bool Pop(std::string& ALine) {
    if (FLines.empty()) return false;
    ALine = std::move(FLines.front());
    FLines.pop_front();
    FBytes -= ALine.size();
    return true;
  }
  void Clear() {
    FLines.clear();
    FBytes = 0;
  }

 private:
  std::deque<std::string> FLines;
  size_t FBytes = 0;
};

}  // namespace kobix::ftp
