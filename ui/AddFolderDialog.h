#pragma once

#include "ui/DialogHost.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kobix::ui {

/// Where the focus goes when the add-folder dialog is shown.
enum TAddFolderFocusState { affAlias, affPath };

/// Asks for one new virtual folder: an alias and an existing local folder. It checks only the form
/// of the two entries; the preferences dialog checks them against the folders it already lists and
/// may show the same dialog again, entries kept, with the focus on the field at fault.
class TAddFolderDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TAddFolderDialog(QWidget* AParent, IDialogHost& AHost = DesktopHost());

  /// The two entries exactly as they stand (not trimmed).
  QString Alias() const;
  QString Path() const;

  TAddFolderFocusState FocusControlState() const { return FFocusControlState; }
  void SetFocusControlState(TAddFolderFocusState AState) { FFocusControlState = AState; }

  /// The browse button: the host's folder chooser fills the path and, when it is empty, the alias.
  void ButtonPathClick();
  /// Checks the entries in order, each failure showing its message; on success the result is OK.
  void ButtonOkClick();
  void ButtonCancelClick();

  /// The message of the first check the entries fail, or empty when they pass.
  static QString CheckEntries(const QString& AAlias, const QString& APath);

 protected:
  void showEvent(QShowEvent* AEvent) override;

 private:
  void FormCreate();
  void FormShow();

  IDialogHost& FHost;
  TAddFolderFocusState FFocusControlState = affPath;

  QLabel* Label1;
  QLineEdit* EditAlias;
  QLabel* Label2;
  QLineEdit* EditPath;
  QPushButton* ButtonPath;
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;
};

}  // namespace kobix::ui
