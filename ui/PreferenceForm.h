#pragma once

#include "settings/IPAddrMonUnit.h"
#include "settings/PreferenceUnit.h"
#include "ui/DialogHost.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kobix::ui {

class TShapeFrame;

/// The modal dialog in which the user edits every setting: server address, greeting, account or
/// anonymous access, port, user limit, read-only switch, the virtual folders and the hidden and
/// system file switches. It is filled afresh from the settings each time it is made; until OK the
/// settings are untouched, and OK checks the account and the folder list, writes every field back
/// and saves the settings to the store.
class TPreferenceForm : public QDialog {
  Q_OBJECT

 public:
  TPreferenceForm(QWidget* AParent, settings::TPreference& APreference, settings::TIdIPAddrMon& AIPMon,
                  IDialogHost& AHost = DesktopHost());
  ~TPreferenceForm() override;

  /// Checks the account and the folders, writes every field into the settings and saves them.
  void ButtonOkClick();
  void ButtonCancelClick();
  /// Asks the add-folder dialog for a new folder until it is cancelled or names no folder listed.
  void ButtonAddFolderClick();
  /// Removes the selected folder after asking.
  void ButtonDeleteFolderClick();
  /// Fills the address fields with the machine's first address, checked now.
  void ButtonIdentifyIPClick();
  void ComboBoxSecurityChange();
  void CheckBoxShowPasswordClick();
  /// One tick of the red frame's blink.
  void TimerBlinkTimer();

 private:
  void BuildControls();
  void FormCreate();
  void FillIPEdits(const QString& AAddress);
  void StartBlink(TShapeFrame* AShape);
  void StopBlink();
  void AddFolderRow(const QString& AAlias, const QString& APath);

  settings::TPreference& FPreference;
  settings::TIdIPAddrMon& FIPMon;
  IDialogHost& FHost;
  std::unique_ptr<ITimer> TimerBlink;
  int FBlinkCount = 0;
  TShapeFrame* FBlinkTarget = nullptr;

  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLineEdit* EditIP1;
  QLineEdit* EditIP2;
  QLineEdit* EditIP3;
  QLineEdit* EditIP4;
  QPushButton* ButtonIdentifyIP;
  QLabel* Label2;
  QLineEdit* EditServerMessage;
  QGroupBox* GroupBox2;
  QLabel* Label4;
  QLineEdit* EditUserName;
  QLabel* Label5;
  QLineEdit* EditPassword;
  QCheckBox* CheckBoxShowPassword;
  TShapeFrame* ShapeIDPW;
  QLabel* Label3;
  QLineEdit* EditPort;
  QComboBox* ComboBoxSecurity;
  QCheckBox* CheckReadOnly;
  QLabel* Edit9;
  QSpinBox* SpinEditMaxUsers;
  QGroupBox* GroupBox3;
  TShapeFrame* ShapeHome;
  QLabel* Label10;
  QTableWidget* DirectoryListView;
  QCheckBox* CheckBoxShowHiddenFiles;
  QCheckBox* CheckBoxShowSystemFiles;
  QPushButton* ButtonAddFolder;
  QPushButton* ButtonDeleteFolder;
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;
  /// The window's language (the setting Language): each item's data is the stored value.
  QLabel* LabelLanguage;
  QComboBox* ComboBoxLanguage;
};

/// Shows the preferences dialog modally over AParent; true when it was closed with OK, after it
/// wrote and saved the settings (the caller then applies them to the server).
bool ShowPreferenceForm(QWidget* AParent, settings::TPreference& APreference, settings::TIdIPAddrMon& AIPMon);

}  // namespace kobix::ui
