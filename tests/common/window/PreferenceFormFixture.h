#pragma once

#include "TestDialogHost.h"
#include "UserSettingsFixture.h"
#include "settings/IPAddrMonUnit.h"
#include "ui/PreferenceForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <memory>

namespace kobix::ui {

/// A preferences dialog over settings of the test's own, in a user of its own (temporary settings
/// store and Documents folder), with an address monitor whose addresses the test sets.
class PreferenceFormFixture : public settings::UserSettingsFixture {
 protected:
  PreferenceFormFixture();

  QString Dir(const char* ARelative) const { return QString::fromStdString(FTree.Path(ARelative)); }

  /// A new dialog filled from FPreference.
  TPreferenceForm& Open();

  template <typename T>
  T* Get(const char* AName) const {
    return Control<T>(*FForm, AName);
  }
  QString Text(const char* AName) const { return Get<QLineEdit>(AName)->text(); }
  void SetText(const char* AName, const QString& AText) const { Get<QLineEdit>(AName)->setText(AText); }
  QStringList Octets() const { return {Text("EditIP1"), Text("EditIP2"), Text("EditIP3"), Text("EditIP4")}; }

  /// The folder rows as "alias|path".
  QStringList Rows() const;

  TTestTimer& BlinkTimer() const { return *FHost.Timers.back(); }
  bool Shown(const char* AShape) const { return !Get<QWidget>(AShape)->isHidden(); }

  settings::TPreference FPreference;
  std::vector<std::string> FAddresses{"192.168.0.7", "10.0.0.2"};
  int FChecks = 0;
  settings::TIdIPAddrMon FIPMon;
  TTestDialogHost FHost;
  std::unique_ptr<TPreferenceForm> FForm;
};

}  // namespace kobix::ui
