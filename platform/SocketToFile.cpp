#include "platform/SocketToFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kobix::platform {

namespace {

constexpr int PipeSize = 1024 * 1024;

[[noreturn]] void ThrowLastError(const char* AWhat) { throw std::system_error(errno, std::generic_category(), AWhat); }

void WriteAll(int AFile, const char* AData, size_t ACount) {
  while (ACount > 0) {
    const ssize_t written = write(AFile, AData, ACount);
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowLastError("write");
    }
    AData += written;
    ACount -= static_cast<size_t>(written);
  }
}

}  // namespace

TSocketToFile::TSocketToFile() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  FRead = ends[0];
  FWrite = ends[1];
  // A larger pipe moves more per call; the default (64 KiB) still works when the limit refuses it.
  fcntl(FWrite, F_SETPIPE_SZ, PipeSize);
  FUsable = true;
}

TSocketToFile::~TSocketToFile() {
  if (FRead >= 0) close(FRead);
  if (FWrite >= 0) close(FWrite);
}

size_t TSocketToFile::Move(int ASocket, int AFile, size_t AMax) {
  ssize_t received;
  do {
    received = splice(ASocket, nullptr, FWrite, nullptr, AMax, SPLICE_F_MOVE);
  } while (received < 0 && errno == EINTR);
  if (received < 0) throw ESocketReceiveError(errno, std::generic_category(), "recv");
  const size_t count = static_cast<size_t>(received);
  size_t left = count;
  while (left > 0) {
    const ssize_t written = splice(FRead, nullptr, AFile, nullptr, left, SPLICE_F_MOVE);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EINVAL) ThrowLastError("write");
      // This file system takes no spliced writes: empty the pipe the plain way and stop using it.
      FUsable = false;
      Drain(AFile, left);
      return count;
    }
    left -= static_cast<size_t>(written);
  }
  return count;
}

void TSocketToFile::Drain(int AFile, size_t ACount) {
  char buffer[64 * 1024];
  while (ACount > 0) {
    const ssize_t got = read(FRead, buffer, ACount < sizeof buffer ? ACount : sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowLastError("read");
    }
    if (got == 0) break;
    WriteAll(AFile, buffer, static_cast<size_t>(got));
    ACount -= static_cast<size_t>(got);
  }
}

}  // namespace kobix::platform
