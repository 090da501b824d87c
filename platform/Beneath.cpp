/*
 * Opens paths below a folder handle through openat2, refusing links and ways out.
 * PlainRelativePath screens the path first, and OpenFolderForLookups gives the handle the lookups
 * start from.
 */
#include "platform/Beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace kobix::platform {

bool PlainRelativePath(const std::string& ARelative) {
  if (ARelative.empty() || ARelative.find('\0') != std::string::npos) return false;
  for (size_t start = 0;;) {
    const size_t end = ARelative.find('/', start);
    const std::string_view name =
        std::string_view(ARelative).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A leading, trailing or doubled "/" yields an empty name and fails, as do "a/./b" and "../x".
    if (name.empty() || name == "." || name == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

int OpenFolderForLookups(const std::string& AFolder) {
  // A NUL would cut c_str short and open only the text before it, so such a name is refused before
  // open.
  if (AFolder.empty() || AFolder.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  return open(AFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int OpenWithoutLinks(int AFolderHandle, const std::string& ARelative, int AFlags, unsigned AMode) {
  if (!PlainRelativePath(ARelative)) {
    errno = EINVAL;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<unsigned>(AFlags | O_CLOEXEC);
  // openat2 refuses a mode for an open that creates nothing, so the mode goes in only with
  // O_CREAT.
  how.mode = (AFlags & O_CREAT) != 0 ? AMode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  for (;;) {
    const long handle = syscall(SYS_openat2, AFolderHandle, ARelative.c_str(), &how, sizeof how);
    if (handle >= 0 || errno != EINTR) return static_cast<int>(handle);
  }
}

}  // namespace kobix::platform
