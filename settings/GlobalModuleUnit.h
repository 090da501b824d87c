#pragma once

#include "settings/IPAddrMonUnit.h"
#include "settings/PreferenceUnit.h"

#include <memory>
#include <string>

namespace kobix::settings {

/// The program-wide module: owns the settings, the password operations and the local address
/// monitor. Made before the main window and destroyed after it.
class TGlobalModule {
 public:
  /// ADispatch posts a call to the user interface's thread (see TIdIPAddrMon); empty in a program
  /// without a window.
  explicit TGlobalModule(TIdIPAddrMon::TDispatch ADispatch = {});
  /// Saves and frees the settings if DataModuleDestroy has not, and stops the monitor.
  ~TGlobalModule();
  TGlobalModule(const TGlobalModule&) = delete;
  TGlobalModule& operator=(const TGlobalModule&) = delete;

  /// Starts the address monitor, checks once more, then creates and loads the settings.
  void DataModuleCreate();
  /// Saves the settings, frees them and stops the address monitor.
  void DataModuleDestroy();

  std::unique_ptr<TPreference> FPreference;
  TIdIPAddrMon IPMon;

  std::string EncryptPassword(const std::string& APassword) const;
  std::string DecryptPassword(const std::string& AStored) const;
};

}  // namespace kobix::settings
