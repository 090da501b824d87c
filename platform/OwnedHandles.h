#pragma once

// Owners of the C library's and the system's handles, so a handle is closed on every path out of
// the code that opened it, an exception included.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace kobix::platform {

struct TFileCloser {
  void operator()(std::FILE* AFile) const { std::fclose(AFile); }
};
/// An open FILE*, closed when the owner goes.
using TOwnedFile = std::unique_ptr<std::FILE, TFileCloser>;

struct TFolderCloser {
  void operator()(DIR* AFolder) const { closedir(AFolder); }
};
/// An open DIR*, closed when the owner goes.
using TOwnedFolder = std::unique_ptr<DIR, TFolderCloser>;

/// An open descriptor, closed when the owner goes unless Close took it first.
class TOwnedDescriptor {
 public:
  explicit TOwnedDescriptor(int AHandle) : FHandle(AHandle) {}
  ~TOwnedDescriptor() {
    if (FHandle >= 0) ::close(FHandle);
  }
  TOwnedDescriptor(const TOwnedDescriptor&) = delete;
  TOwnedDescriptor& operator=(const TOwnedDescriptor&) = delete;

  int Get() const { return FHandle; }
  bool Valid() const { return FHandle >= 0; }
  /// Closes now and gives close's result (a late write error shows there).
  int Close() {
    const int result = ::close(FHandle);
    FHandle = -1;
    return result;
  }

 private:
  int FHandle;
};

}  // namespace kobix::platform
