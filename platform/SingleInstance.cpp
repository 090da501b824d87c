/*
 * Names per-user run-time files and takes an exclusive, non-blocking flock on a lock file there.
 * The kernel drops the lock when the descriptor closes, whether in the destructor or at process
 * exit.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace kobix::platform {

namespace {

bool UsesUserRuntimeFolder() {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  return folder != nullptr && *folder != '\0';
}

}  // namespace

std::string RuntimeFolder() {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  return folder != nullptr && UsesUserRuntimeFolder() ? folder : "/tmp";
}

std::string RuntimeFileName(const std::string& AName, const std::string& AExtension) {
  std::string name = AName;
  // For example, with no $XDG_RUNTIME_DIR, user 1000, name "app" and extension ".lock" give
  // /tmp/app-1000.lock.
  if (!UsesUserRuntimeFolder()) name += "-" + std::to_string(getuid());
  return RuntimeFolder() + "/" + name + AExtension;
}

TSingleInstanceLock::TSingleInstanceLock(const std::string& AName) : FFolder(RuntimeFolder()) {
  // Not inherited: a program started from this one must not keep the lock alive.
  FHandle = open(RuntimeFileName(AName, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A failed open leaves FState at its default, silUnavailable.
  if (FHandle < 0) return;
  if (flock(FHandle, LOCK_EX | LOCK_NB) == 0) {
    FState = TState::silOwned;
    return;
  }
  // EWOULDBLOCK means another descriptor holds the lock; any other failure counts as unavailable.
  // Either way the handle is closed, so only the owner keeps one.
  FState = errno == EWOULDBLOCK ? TState::silTaken : TState::silUnavailable;
  close(FHandle);
  FHandle = -1;
}

TSingleInstanceLock::~TSingleInstanceLock() {
  if (FHandle >= 0) close(FHandle);
}

}  // namespace kobix::platform
