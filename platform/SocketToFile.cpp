/*
 * Moves bytes from a socket into a file through a kernel pipe with splice. The constructor makes
 * the pipe and learns its real size. Receive fills the pipe from the socket, and WriteTo empties
 * it into the file. Receive sets FHeld to the new count rather than adding to it, so each Receive
 * must be followed by a WriteTo.
 */
#include "platform/SocketToFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kobix::platform {

namespace {

constexpr int WantedPipeSize = 1024 * 1024;

[[noreturn]] void ThrowSystemError(const char* AWhat) {
  throw std::system_error(errno, std::generic_category(), AWhat);
}

}  // namespace

TSocketToFile::TSocketToFile() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) ThrowSystemError("pipe");
  FRead = ends[0];
  FWrite = ends[1];
  // A larger pipe takes more of the socket at once; the host's limit may refuse it, and the
  // default size still works.
  fcntl(FWrite, F_SETPIPE_SZ, WantedPipeSize);
  // The size is read back because the host may refuse the request above; a failed read falls back
  // to 65536.
  const int size = fcntl(FWrite, F_GETPIPE_SZ);
  FCapacity = size > 0 ? static_cast<size_t>(size) : 65536;
}

TSocketToFile::~TSocketToFile() {
  close(FRead);
  close(FWrite);
}

size_t TSocketToFile::Receive(int ASocket) {
  for (;;) {
    const ssize_t received = splice(ASocket, nullptr, FWrite, nullptr, FCapacity, SPLICE_F_MOVE);
    if (received >= 0) {
      FHeld = static_cast<size_t>(received);
      return FHeld;
    }
    if (errno != EINTR) ThrowSystemError("recv");
  }
}

void TSocketToFile::WriteTo(int AFile) {
  while (FHeld > 0) {
    const ssize_t written = splice(FRead, nullptr, AFile, nullptr, FHeld, SPLICE_F_MOVE);
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError("write");
    }
    // A splice that moves nothing while bytes are still held cannot make progress, so it is raised
    // as EIO instead of looping for ever.
    if (written == 0) {
      errno = EIO;
      ThrowSystemError("write");
    }
    FHeld -= static_cast<size_t>(written);
  }
}

}  // namespace kobix::platform
