#pragma once

#include <cstddef>

namespace kobix::platform {

/// Moves bytes from a socket into a file through a kernel pipe: the kernel hands the received
/// pieces to the pipe and copies them once, into the file's pages, instead of twice through a
/// buffer of the process.
class TSocketToFile {
 public:
  /// Creates the pipe (as large as the host allows up to 1 MiB); throws std::system_error.
  TSocketToFile();
  ~TSocketToFile();
  TSocketToFile(const TSocketToFile&) = delete;
  TSocketToFile& operator=(const TSocketToFile&) = delete;

  /// Waits for bytes on the socket and takes what arrived (as much as the pipe holds) into the
  /// pipe, which must be empty (WriteTo empties it); returns the count, 0 when the peer has closed. Throws std::system_error when the
  /// socket fails.
  size_t Receive(int ASocket);
  /// Writes everything the pipe holds at the file's current position, which moves past it; throws
  /// std::system_error when the file cannot take it.
  void WriteTo(int AFile);

 private:
  int FRead = -1, FWrite = -1;
  size_t FCapacity = 0;
  size_t FHeld = 0;  // bytes in the pipe, not yet in the file
};

}  // namespace kobix::platform
