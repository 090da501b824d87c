#pragma once

#include "log/IPAddress.h"

#include <cstdint>
#include <string>

namespace kobix::host {

/// A file transfer in progress, as the window shows it.
struct TTransferRow {
  /// The session's remote port (its row in the user list).
  uint16_t Port = 0;
  std::string UserName;
  /// The file as the client named it.
  std::string Path;
  bool Upload = false;
  /// The file's bytes moved so far; may pass Total when the file grew while it was sent.
  int64_t Done = 0;
  /// -1 when unknown (uploads).
  int64_t Total = -1;
  /// Bytes per second over the last samples.
  double Rate = 0;
};

/// A file transfer that has ended, as the daemon prints it and the transfer log records it.
struct TFinishedTransfer {
  uint16_t Port = 0;
  log::TIPAddress IP;
  std::string UserName;
  bool Anonymous = false;
  std::string Path;
  bool Upload = false;
  bool Binary = false;
  bool Compressed = false;
  int64_t Bytes = 0;
  /// From the data connection's opening to the end of the transfer.
  double Seconds = 0;
  /// Everything was moved (226); false when the transfer was aborted or failed.
  bool Completed = false;

  /// Bytes per second over the whole transfer (0 when it took no measurable time).
  double Rate() const { return Seconds > 0 ? static_cast<double>(Bytes) / Seconds : 0; }
};

/// A byte count for people: "512 B", "1.5 KB", "20.0 MB", "1.25 GB" (units of 1024).
std::string FormatBytes(int64_t ABytes);
/// A rate for people: FormatBytes of the bytes per second and "/s".
std::string FormatRate(double ABytesPerSecond);

/// The daemon's line for a finished transfer: "Transfer complete: download /pub/a.iso, 20971520
/// bytes, 70.02 s, 292.5 KB/s"; "Transfer aborted: ..." when it did not end well.
std::string TransferSummary(const TFinishedTransfer& ATransfer);

}  // namespace kobix::host
