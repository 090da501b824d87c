#pragma once

#include <cstdint>
#include <string>

namespace kobix::platform {

/// Enters a program in the host firewall's list of authorized applications. Scope is the
/// firewall's scope code (0: all networks) and IpVersion its IP version code (2: IPv4 and IPv6).
/// Failures are raised as errors. This host keeps no such list, so nothing is done here.
void AddAuthorizedApplication(const std::string& AImagePath, const std::string& AName, int32_t AScope, bool AEnabled,
                              int32_t AIpVersion);

/// Takes a program out of that list again; failures are raised as errors. Nothing to do here.
void RemoveAuthorizedApplication(const std::string& AImagePath);

/// The running program's own full path.
std::string ExecutablePath();

}  // namespace kobix::platform
