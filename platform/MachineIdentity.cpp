/*
 * Tries the given files in order; the first that opens and holds text other than trailing
 * whitespace gives misFound. A missing file or path moves on to the next, while any other open or
 * read error stops with misUnreadable.
 */
#include "platform/MachineIdentity.h"
#include "platform/OwnedHandles.h"

#include <cerrno>
#include <cstdio>

namespace kobix::platform {

TMachineId ReadMachineId() { return ReadMachineIdFrom({"/etc/machine-id", "/var/lib/dbus/machine-id"}); }

TMachineId ReadMachineIdFrom(const std::vector<std::string>& AFileNames) {
  for (const std::string& name : AFileNames) {
    const TOwnedFile file(std::fopen(name.c_str(), "rb"));
    if (!file) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return {TMachineIdState::misUnreadable, {}};
    }
    std::string text;
    char chunk[256];
    size_t n;
    while (text.size() < 4096 && (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, n);
    const bool failed = std::ferror(file.get()) != 0;
    if (failed) return {TMachineIdState::misUnreadable, {}};
    // A file holding only a line break counts as empty, so the next file is tried.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
      text.pop_back();
    if (!text.empty()) return {TMachineIdState::misFound, text};
  }
  return {TMachineIdState::misMissing, {}};
}

}  // namespace kobix::platform
