#pragma once

// ADAPTER, to be removed once the settings store is merged: the window program uses the global
// module (settings and local address monitor) through this header. With the real module present
// it is used as it is; without it, a stand-in with the same members serves the default settings,
// which are then not saved.
#if __has_include("settings/GlobalModuleUnit.h")

#include "settings/GlobalModuleUnit.h"

namespace kobix::app {
using TGlobalModule = settings::TGlobalModule;
}  // namespace kobix::app

#else

#include "platform/LocalAddresses.h"
#include "settings/PreferenceUnit.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobix::app {

class TGlobalModule {
 public:
  using TDispatch = std::function<void(std::function<void()>)>;

  struct TAddressMonitor {
    std::vector<std::string> IPAddresses() const { return platform::LocalIPv4Addresses(); }
  };

  explicit TGlobalModule(TDispatch = {}) {}
  void DataModuleCreate() { FPreference = std::make_unique<settings::TPreference>(settings::DefaultPreference()); }
  void DataModuleDestroy() { FPreference.reset(); }

  std::unique_ptr<settings::TPreference> FPreference;
  TAddressMonitor IPMon;
};

}  // namespace kobix::app

#endif
