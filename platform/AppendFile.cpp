#include "platform/AppendFile.h"

#include "platform/OwnedHandles.h"
#include "platform/SystemError.h"

#include <fcntl.h>
#include <unistd.h>

namespace kobix::platform {

void AppendToFile(const std::string& APath, const std::string& AText) {
  const TOwnedDescriptor file(open(APath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
  if (file.Get() < 0) ThrowSystemError("open");
  // With O_APPEND one write goes to the end as a whole; a short write (a full disk) is an error.
  const ssize_t written = write(file.Get(), AText.data(), AText.size());
  if (written < 0) ThrowSystemError("write");
  if (static_cast<size_t>(written) != AText.size()) ThrowSystemError("write", ENOSPC);
}

}  // namespace kobix::platform
