#include "ui/Application.h"

#include <QLibraryInfo>
#include <QTranslator>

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

void SetUpApplication(QApplication& AApplication) {
  QApplication::setApplicationName(QStringLiteral("kobix-server"));
  QApplication::setDesktopFileName(QStringLiteral("kobix-server"));
  QApplication::setQuitOnLastWindowClosed(true);
  // The window speaks Korean whatever the session's language, so Qt's texts follow it. Without
  // the translation package the standard texts stay English; nothing else changes.
  auto* translator = new QTranslator(&AApplication);
  if (translator->load(QStringLiteral("qtbase_ko"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

}  // namespace kobix::ui
