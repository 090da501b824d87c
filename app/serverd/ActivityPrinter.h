#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace kobix::app {

/// Prints the server's activity on stdout, one line per event: connects, disconnects and every
/// control-connection line both ways, each led by the client's address and port, and the server's
/// status texts.
class TActivityPrinter {
 public:
  /// At most this many of the server's lines wait while they are held back; more are counted, not
  /// kept.
  static constexpr std::size_t HeldLinesLimit = 10000;

  explicit TActivityPrinter(std::FILE* AOut) : FOut(AOut) {}

  /// Prints one trace text ("127.0.0.1:50123 Recv : USER bob\r\n"); a text that carries several
  /// lines (a multi-line reply, two commands in one read) gives one printed line each.
  void PrintTrace(const std::string& AText);
  /// Prints a status text of the server (a refused connection, the announcement's news).
  void PrintStatus(const std::string& AText);
  /// Prints a line of the program's own, flushed at once; the caller holds Lock.
  void PrintLine(const std::string& ALine);

  /// From now on the server's lines (PrintTrace, PrintStatus) wait, in order, instead of being
  /// printed, so that the start-up lines printed meanwhile come first. Nothing is locked while
  /// they wait: a line raised on the very thread that starts the server only joins the queue.
  void HoldServerLines();
  /// Prints the lines that waited, then lets the server's lines through again.
  void ReleaseServerLines();

  /// Held while the program prints lines of its own, so that no other line comes between them.
  /// Never held while the server is called: the server's own notifications take it.
  std::mutex& Lock() { return FLock; }
  /// Where the lines go.
  std::FILE* Stream() const { return FOut; }

 private:
  // Prints ALines, or keeps them while held; the caller holds FLock.
  void Emit(std::vector<std::string> ALines);

  std::FILE* FOut;
  std::mutex FLock;  // guards the stream and everything below
  bool FHolding = false;
  std::vector<std::string> FHeld;
  std::size_t FHeldOver = 0;  // lines dropped because FHeld was full
};

}  // namespace kobix::app
