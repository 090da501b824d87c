/*
 * Turns the window's state at close time into one of three choices, asking the user only when a
 * running server has connected clients and asking is switched on.
 */
#include "ui/ClosePolicy.h"

#include "ui/DialogHost.h"

#include <QCoreApplication>

namespace kobix::ui {

QString CloseQuestionText(std::size_t AClients) {
  return QCoreApplication::translate("TClosePolicy",
                                     "접속한 사용자가 %1명 있습니다.\n"
                                     "끝내면 서버가 중지되어 이들의 접속과 전송이 끊어집니다.\n\n"
                                     "서버를 중지하고 끝내시겠습니까?")
      .arg(AClients);
}

TCloseChoice DecideClose(const TCloseSituation& ASituation, IDialogHost& AHost, QWidget* AOwner) {
  // A close that is not Exit, with the tray shown and the server running, hides the window without
  // asking, even with AskBeforeClosing on.
  if (!ASituation.Quitting && ASituation.TrayShown && ASituation.ServerActive) return TCloseChoice::ccHideToTray;
  if (!ASituation.AskBeforeClosing || !ASituation.ServerActive || ASituation.Clients == 0) return TCloseChoice::ccQuit;
  // Reached only with the server active, at least one client and asking on; No gives ccKeepOpen.
  return AHost.AskYesNo(AOwner, CloseQuestionText(ASituation.Clients)) ? TCloseChoice::ccQuit
                                                                       : TCloseChoice::ccKeepOpen;
}

}  // namespace kobix::ui
