#include "platform/Firewall.h"

#include <unistd.h>
#include <climits>

namespace kobix::platform {

// The firewalls of this host (nftables, firewalld, ufw) filter by port and address, not by
// program, so there is no list to enter the program in.
void AddAuthorizedApplication(const std::string&, const std::string&, int32_t, bool, int32_t) {}

void RemoveAuthorizedApplication(const std::string&) {}

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace kobix::platform
