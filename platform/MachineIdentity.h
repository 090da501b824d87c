#pragma once

#include <string>
#include <vector>

namespace kobix::platform {

/// What reading the machine's identity found.
enum class TMachineIdState { misFound, misMissing, misUnreadable };

struct TMachineId {
  TMachineIdState State = TMachineIdState::misMissing;
  std::string Text;  // the identity, without its line break; empty unless found
};

/// The machine's stable identity: the text of /etc/machine-id, or of /var/lib/dbus/machine-id when
/// the first is missing or empty.
TMachineId ReadMachineId();

/// The same, from the first of the given files that exists and is not empty; a file that exists but
/// cannot be read gives misUnreadable.
TMachineId ReadMachineIdFrom(const std::vector<std::string>& AFileNames);

}  // namespace kobix::platform
