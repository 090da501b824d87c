#pragma once

#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QObject;
class QUrl;
class QWidget;

namespace kobix::ui {

/// The caption of every message box of the program.
inline const QString MessageCaption = QStringLiteral("KOBIX Server");

/// A repeating timer: calls OnTimer every Interval milliseconds while it is enabled.
class ITimer {
 public:
  virtual ~ITimer() = default;
  virtual void SetInterval(int AMilliseconds) = 0;
  virtual void SetEnabled(bool AEnabled) = 0;
  virtual bool Enabled() const = 0;

  std::function<void()> OnTimer;
};

/// What the windows ask of the desktop: message boxes, the folder and file choosers, the browser, the
/// tray, modal runs and timers. The program uses DesktopHost(); tests give their own, which answers the questions
/// and drives the timers by hand.
class IDialogHost {
 public:
  virtual ~IDialogHost() = default;
  /// A message box owned by AOwner with the caption "KOBIX Server" and an OK button.
  virtual void ShowMessage(QWidget* AOwner, const QString& AText) = 0;
  /// A question owned by AOwner with the caption "KOBIX Server" and Yes and No; true for Yes.
  virtual bool AskYesNo(QWidget* AOwner, const QString& AText) = 0;
  /// The host's folder chooser, opened at AStart; the chosen folder, or empty when the user cancelled.
  virtual QString ChooseFolder(QWidget* AOwner, const QString& ATitle, const QString& AStart) = 0;
  /// The host's chooser of an existing file, opened at AStart (a file or a folder; empty for the
  /// working folder) and offering AFilter ("PEM (*.pem);;All (*)"); empty when the user cancelled.
  virtual QString ChooseFile(QWidget* AOwner, const QString& ATitle, const QString& AStart, const QString& AFilter) = 0;
  /// Opens a web address in the default browser; false when no browser took it (none is known
  /// for the address, or it could not be started).
  virtual bool OpenUrl(const QUrl& AUrl) = 0;
  /// Whether the desktop has a tray (a notification area) where the program can keep an icon.
  virtual bool SystemTrayAvailable() = 0;
  /// Shows the dialog modally and returns its result (QDialog::Accepted or Rejected).
  virtual int Exec(QDialog& ADialog) = 0;
  /// A new, disabled timer that lives until the returned object is freed.
  virtual std::unique_ptr<ITimer> CreateTimer() = 0;
};

/// The real desktop: Qt's message boxes, folder and file choosers, event loop, timers, URL opening
/// and system tray.
IDialogHost& DesktopHost();

}  // namespace kobix::ui
