#pragma once

#include <cstddef>
#include <system_error>

namespace kobix::platform {

/// The socket side of a move failed (the file side throws a plain std::system_error).
class ESocketReceiveError : public std::system_error {
 public:
  using std::system_error::system_error;
};

/// Moves bytes from a socket into a file inside the kernel (socket → pipe → file), so an upload
/// is copied once, into the page cache, instead of through a buffer of our own. The file is
/// written at its current position, which advances.
class TSocketToFile {
 public:
  TSocketToFile();
  ~TSocketToFile();
  TSocketToFile(const TSocketToFile&) = delete;
  TSocketToFile& operator=(const TSocketToFile&) = delete;

  /// Whether the kernel path is there; when not, the caller reads and writes itself.
  bool Usable() const { return FUsable; }

  /// Receives up to AMax bytes and writes them to the file; returns the count, 0 at the end of
  /// the stream. Socket failures throw ESocketReceiveError, file failures std::system_error.
  /// When the file refuses the kernel path, the bytes already taken are written the plain way and
  /// Usable() turns false.
  size_t Move(int ASocket, int AFile, size_t AMax);

 private:
  void Drain(int AFile, size_t ACount);

  int FRead = -1;
  int FWrite = -1;
  bool FUsable = false;
};

}  // namespace kobix::platform
