#pragma once

#include "ui/Language.h"

#include <QApplication>

#include <functional>
#include <string>

namespace kobix::ui {

/// The application object of the window program. An error that leaves an event handler and would
/// otherwise end the program goes to the exception handler instead (the main window installs one
/// that keeps the message in the activity log); the event loop goes on.
class TKobixApplication : public QApplication {
  Q_OBJECT

 public:
  using TExceptionHandler = std::function<void(const std::string& AMessage)>;

  TKobixApplication(int& AArgc, char** AArgv) : QApplication(AArgc, AArgv) {}

  bool notify(QObject* AReceiver, QEvent* AEvent) override;
  void SetExceptionHandler(TExceptionHandler AHandler) { FExceptionHandler = std::move(AHandler); }

 private:
  TExceptionHandler FExceptionHandler;
};

/// Sets the application up as kobix-server runs it: its name and desktop entry, and the texts of
/// ALanguage (see InstallTranslations). No display name is set: Qt would append it to the caption
/// of every window but the main one ("설정 — KOBIX Server").
void SetUpApplication(QApplication& AApplication, TLanguage ALanguage = TLanguage::lgKorean);

}  // namespace kobix::ui
