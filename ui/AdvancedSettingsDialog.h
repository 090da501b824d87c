#pragma once

#include "settings/PreferenceUnit.h"
#include "ui/AdvancedSections.h"
#include "ui/DialogHost.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QPushButton;

namespace kobix::ui {

/// The modal "고급 설정" dialog: one group box per section (FTPS, passive mode and NAT, IPv6,
/// limits, shared downloads), filled from the settings when it is made. Until OK the settings are
/// untouched; OK checks every section, writes them back and saves the settings to the store.
/// ATlsFingerprint is the fingerprint of the certificate the server uses now, shown read-only.
class TAdvancedSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  TAdvancedSettingsDialog(QWidget* AParent, settings::TPreference& APreference, IDialogHost& AHost = DesktopHost(),
                          const std::string& ATlsFingerprint = {});
  ~TAdvancedSettingsDialog() override;

  void ButtonOkClick();

 private:
  settings::TPreference& FPreference;
  IDialogHost& FHost;
  std::vector<std::unique_ptr<IAdvancedSection>> FSections;
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;
};

/// Shows the dialog modally over AParent; true when it was closed with OK, after it wrote and saved
/// the settings (the caller then applies them to the server).
bool ShowAdvancedSettingsDialog(QWidget* AParent, settings::TPreference& APreference,
                                const std::string& ATlsFingerprint);

}  // namespace kobix::ui
