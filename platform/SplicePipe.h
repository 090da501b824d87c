#pragma once

#include "platform/OwnedHandles.h"

#include <cstddef>
#include <optional>

namespace kobix::platform {

/// A pipe in the kernel through which an upload moves from its socket into its file without being
/// copied through this process (splice). It holds one piece at a time: each piece taken from the
/// socket is written out whole before the next is taken.
class TSplicePipe {
 public:
  /// Opens a pipe that holds ACapacity bytes. Open() is false when the host gives no such pipe (out
  /// of descriptors, or past the pipe memory allowed to this user); the caller then receives and
  /// writes as usual.
  explicit TSplicePipe(size_t ACapacity);

  bool Open() const { return FCapacity > 0; }
  /// Moves what has arrived on the socket, which must not block, into the empty pipe: nullopt when
  /// nothing has arrived, 0 when the peer has closed its side. Throws std::system_error.
  std::optional<size_t> TryFill(int ASocket);
  /// Writes all that the pipe holds into AFile at the file's position, which moves on. Throws
  /// std::system_error when the file takes no more; what it took stays written.
  void Drain(int AFile);

 private:
  struct TEnds {
    int Read = -1;
    int Write = -1;
  };
  static TEnds OpenEnds();
  TSplicePipe(TEnds AEnds, size_t ACapacity);
  // A file system that cannot take a splice gets the bytes through a buffer here instead.
  void DrainByCopy(int AFile);

  TOwnedDescriptor FRead;
  TOwnedDescriptor FWrite;
  size_t FCapacity = 0;
  size_t FHeld = 0;
  bool FCopyOut = false;
};

}  // namespace kobix::platform
