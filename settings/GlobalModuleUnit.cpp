/*
 * Ties the settings to the module's lifetime: creation starts the address monitor and loads the
 * preferences from SettingsRootPath, and destruction saves them back there and stops the monitor.
 */
#include "settings/GlobalModuleUnit.h"

#include "settings/PasswordProtection.h"

namespace kobix::settings {

TGlobalModule::TGlobalModule(TIdIPAddrMon::TDispatch ADispatch) : IPMon(std::move(ADispatch)) {}

TGlobalModule::~TGlobalModule() {
  // A save that fails would throw here, and a destructor must not let that escape.
  try {
    DataModuleDestroy();
  } catch (...) {
    // nothing can be reported at exit; the monitor's destructor still stops its thread
  }
}

void TGlobalModule::DataModuleCreate() {
  IPMon.SetActive(true);
  IPMon.ForceCheck();
  FPreference = std::make_unique<TPreference>();
  FPreference->LoadFromRegistry(SettingsRootPath);
}

void TGlobalModule::DataModuleDestroy() {
  // Null before DataModuleCreate or after an earlier destroy, so a second call neither saves again
  // nor touches freed settings.
  if (FPreference) {
    FPreference->SaveToRegistry(SettingsRootPath);
    FPreference.reset();
  }
  IPMon.SetActive(false);
}

std::string TGlobalModule::EncryptPassword(const std::string& APassword) const {
  return settings::EncryptPassword(APassword);
}

std::string TGlobalModule::DecryptPassword(const std::string& AStored) const {
  return settings::DecryptPassword(AStored);
}

}  // namespace kobix::settings
