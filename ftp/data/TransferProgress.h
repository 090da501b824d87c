#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace kobix::ftp {

/// One file transfer as others may watch it while it runs: what it moves, set once before it
/// starts, and how many of the file's bytes have moved so far. Only the session's own thread
/// writes; any thread may read Done at any time, which is all a watcher needs, so the transfer
/// loops pay one relaxed store per piece and never a lock or a call.
struct TIdTransferProgress {
  /// The file as the client named it, resolved against its working folder.
  std::string Path;
  /// Downloads send the file (RETR); uploads fill it (STOR, STOU, APPE).
  bool Upload = false;
  /// TYPE I (binary) or TYPE A; MODE Z.
  bool Binary = false;
  bool Compressed = false;
  /// The bytes the transfer is expected to move (a download's file size less the restart offset);
  /// -1 when unknown (uploads). A file that grows while it is sent may end with more.
  int64_t Total = -1;
  /// When the data connection opened.
  std::chrono::steady_clock::time_point Started;
  /// When the transfer ended (set before the end is told), and whether it moved everything it was
  /// asked for (226) or was aborted or failed (426, the session gone).
  std::chrono::steady_clock::time_point Ended;
  bool Completed = false;

  /// The file's bytes moved so far.
  std::atomic<int64_t> Done{0};

  /// Counts ABytes more as moved; on the session's thread only.
  void Moved(int64_t ABytes) { Done.store(Done.load(std::memory_order_relaxed) + ABytes, std::memory_order_relaxed); }
};

}  // namespace kobix::ftp
