#pragma once

#include <string>

namespace kobix::platform {

/// A lock held by one process of this user for its whole life, by name: the stand-in for a
/// system-wide named mutex. It is a lock file in the user's run-time folder ($XDG_RUNTIME_DIR, else
/// /tmp with the user id in the name); the lock goes away with the process, however it ends.
class TSingleInstanceLock {
 public:
  enum class TState {
    silOwned,        // this process holds the lock
    silTaken,        // another running process holds it
    silUnavailable,  // the lock file could not be opened: carry on without a lock
  };

  explicit TSingleInstanceLock(const std::string& AName);
  ~TSingleInstanceLock();
  TSingleInstanceLock(const TSingleInstanceLock&) = delete;
  TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

  TState State() const { return FState; }
  /// The folder the lock file lives in; other per-instance files (such as the socket a second
  /// start talks to) belong beside it.
  const std::string& Folder() const { return FFolder; }

 private:
  std::string FFolder;
  int FHandle = -1;
  TState FState = TState::silUnavailable;
};

/// The folder for a user's run-time files: $XDG_RUNTIME_DIR when set, else /tmp.
std::string RuntimeFolder();

/// The name of a per-user file in RuntimeFolder(): the user id is added to the name outside the
/// user's own run-time folder, where other users' files sit beside it.
std::string RuntimeFileName(const std::string& AName, const std::string& AExtension);

}  // namespace kobix::platform
