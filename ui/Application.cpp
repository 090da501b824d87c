#include "ui/Application.h"

#include <exception>

namespace kobix::ui {

bool TKobixApplication::notify(QObject* AReceiver, QEvent* AEvent) {
  try {
    return QApplication::notify(AReceiver, AEvent);
  } catch (const std::exception& e) {
    if (FExceptionHandler) FExceptionHandler(e.what());
  } catch (...) {
    if (FExceptionHandler) FExceptionHandler("Unknown error.");
  }
  return false;
}

void SetUpApplication(QApplication& AApplication, TLanguage ALanguage) {
  QApplication::setApplicationName(QStringLiteral("kobix-server"));
  QApplication::setDesktopFileName(QStringLiteral("kobix-server"));
  QApplication::setQuitOnLastWindowClosed(true);
  // The window speaks Korean unless the user chose otherwise, whatever the session's language,
  // and Qt's texts follow it.
  InstallTranslations(AApplication, ALanguage);
}

}  // namespace kobix::ui
