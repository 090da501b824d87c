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

}  // namespace kobix::ui
