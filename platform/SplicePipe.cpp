/*
 * Moves an upload from a non-blocking socket into a file through a kernel pipe. TryFill splices
 * one piece in and Drain writes it out, in turn. Drain splices while the file accepts it. Once the
 * file answers EINVAL it switches to a read-and-write copy, and FCopyOut keeps that choice for
 * every later piece.
 */
#include "platform/SplicePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/SystemError.h"

namespace kobix::platform {

TSplicePipe::TEnds TSplicePipe::OpenEnds() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  return {ends[0], ends[1]};
}

TSplicePipe::TSplicePipe(size_t ACapacity) : TSplicePipe(OpenEnds(), ACapacity) {}

TSplicePipe::TSplicePipe(TEnds AEnds, size_t ACapacity) : FRead(AEnds.Read), FWrite(AEnds.Write) {
  if (!FWrite.Valid()) return;
  const int capacity = fcntl(FWrite.Get(), F_SETPIPE_SZ, static_cast<int>(ACapacity));
  // A host that grants less than asked, or fails with -1, leaves FCapacity at 0, so Open() is
  // false.
  if (capacity < static_cast<int>(ACapacity)) return;
  FCapacity = static_cast<size_t>(capacity);
}

std::optional<size_t> TSplicePipe::TryFill(int ASocket) {
  for (;;) {
    const ssize_t moved = splice(ASocket, nullptr, FWrite.Get(), nullptr, FCapacity, SPLICE_F_MOVE);
    if (moved >= 0) {
      FHeld = static_cast<size_t>(moved);
      return FHeld;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) ThrowSystemError("splice");
  }
}

void TSplicePipe::Drain(int AFile) {
  while (FHeld > 0 && !FCopyOut) {
    const ssize_t written = splice(FRead.Get(), nullptr, AFile, nullptr, FHeld, SPLICE_F_MOVE);
    if (written > 0) {
      FHeld -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINVAL) {
      FCopyOut = true;
    } else if (written == 0) {
      ThrowSystemError("write", EIO);
    } else if (errno != EINTR) {
      ThrowSystemError("write");
    }
  }
  if (FHeld > 0) DrainByCopy(AFile);
}

void TSplicePipe::DrainByCopy(int AFile) {
  // The buffer is sized to what the pipe holds, so the read loop ends exactly at FHeld; a read of
  // 0 before that is raised as EIO.
  std::vector<char> buffer(FHeld);
  size_t taken = 0;
  while (taken < FHeld) {
    const ssize_t count = read(FRead.Get(), buffer.data() + taken, FHeld - taken);
    if (count > 0)
      taken += static_cast<size_t>(count);
    else if (count == 0)
      ThrowSystemError("read", EIO);
    else if (errno != EINTR)
      ThrowSystemError("read");
  }
  for (size_t written = 0; written < taken;) {
    const ssize_t count = write(AFile, buffer.data() + written, taken - written);
    if (count >= 0) {
      written += static_cast<size_t>(count);
      FHeld -= static_cast<size_t>(count);
    } else if (errno != EINTR) {
      ThrowSystemError("write");
    }
  }
}

}  // namespace kobix::platform
