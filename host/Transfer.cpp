/*
 * Turns byte counts and rates into short texts for people, and builds the daemon's one-line
 * summary of a finished transfer from its fields and FormatRate.
 */
#include "host/Transfer.h"

#include <cstdio>

namespace kobix::host {

std::string FormatBytes(int64_t ABytes) {
  if (ABytes < 1024) return std::to_string(ABytes) + " B";
  static constexpr const char* Units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(ABytes) / 1024;
  int unit = 0;
  // Stops at TB, so larger counts stay in TB; 1536 bytes give 1.5 KB, and 20971520 give 20480 KB,
  // then 20.0 MB.
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // One decimal below 100 and none from 100 on, so 150 KB prints as "150 KB".
  std::snprintf(text, sizeof text, value < 100 ? "%.1f %s" : "%.0f %s", value, Units[unit]);
  return text;
}

std::string FormatRate(double ABytesPerSecond) {
  return FormatBytes(static_cast<int64_t>(ABytesPerSecond < 0 ? 0 : ABytesPerSecond)) + "/s";
}

std::string TransferSummary(const TFinishedTransfer& ATransfer) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", ATransfer.Seconds);
  return std::string(ATransfer.Completed ? "Transfer complete: " : "Transfer aborted: ") +
         (ATransfer.Upload ? "upload " : "download ") + ATransfer.Path + ", " + std::to_string(ATransfer.Bytes) +
         " bytes, " + seconds + " s, " + FormatRate(ATransfer.Rate());
}

}  // namespace kobix::host
