/*
 * Supplies the desktop IDialogHost as one function-local static. Each method hands over to the
 * matching Qt dialog, QDesktopServices, tray query or QDialog::exec, and CreateTimer returns a
 * QTimer-backed ITimer.
 */
#include "ui/DialogHost.h"

#include "ui/BrowserCheck.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

namespace kobix::ui {

namespace {

class TQtTimer : public ITimer {
 public:
  TQtTimer() {
    // The lambda is connected to FTimer, a member, so the connection goes with this object;
    // OnTimer is checked on each tick because it may be left unset.
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }
  void SetInterval(int AMilliseconds) override { FTimer.setInterval(AMilliseconds); }
  void SetEnabled(bool AEnabled) override {
    if (AEnabled)
      FTimer.start();
    else
      FTimer.stop();
  }
  bool Enabled() const override { return FTimer.isActive(); }

 private:
  QTimer FTimer;
};

class TDesktopHost : public IDialogHost {
 public:
  void ShowMessage(QWidget* AOwner, const QString& AText) override {
    QMessageBox::information(AOwner, MessageCaption, AText, QMessageBox::Ok);
  }
  bool AskYesNo(QWidget* AOwner, const QString& AText) override {
    // No is the default button, so pressing Enter answers No.
    return QMessageBox::question(AOwner, MessageCaption, AText, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
  }
  QString ChooseFolder(QWidget* AOwner, const QString& ATitle, const QString& AStart) override {
    return QFileDialog::getExistingDirectory(AOwner, ATitle, AStart);
  }
  QString ChooseFile(QWidget* AOwner, const QString& ATitle, const QString& AStart, const QString& AFilter) override {
    return QFileDialog::getOpenFileName(AOwner, ATitle, AStart, AFilter);
  }
  // openUrl is tried only when the browser check passes; either failing gives false.
  bool OpenUrl(const QUrl& AUrl) override { return BrowserKnownFor(AUrl) && QDesktopServices::openUrl(AUrl); }
  bool SystemTrayAvailable() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
  int Exec(QDialog& ADialog) override { return ADialog.exec(); }
  std::unique_ptr<ITimer> CreateTimer() override { return std::make_unique<TQtTimer>(); }
};

}  // namespace

IDialogHost& DesktopHost() {
  static TDesktopHost host;
  return host;
}

}  // namespace kobix::ui
