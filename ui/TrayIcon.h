#pragma once

#include "host/ConnectInfo.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kobix::ui {

/// The tooltip of the tray icon: the program, whether the server runs and, while it does, the
/// address to connect to (the first of the connect addresses).
QString TrayToolTip(const host::TConnectInfo& AInfo);

/// The tray icon's picture: the program's icon, in colour with a green mark while the server runs,
/// grey while it is stopped.
QIcon TrayPicture(bool ARunning);

/// The main window's icon in the desktop's tray (the notification area) and its menu: the state
/// and the address, show the window, start, stop and quit. It shows what ShowInfo was last given;
/// Start and Stop follow the enabled state of the window's own actions and trigger them.
class TTrayIcon : public QObject {
  Q_OBJECT

 public:
  TTrayIcon(QAction* AStart, QAction* AStop, QObject* AParent = nullptr);
  ~TTrayIcon() override;

  void ShowInfo(const host::TConnectInfo& AInfo);
  /// Says once per run, in a balloon, that the window went to the tray and the server goes on.
  void TellHidden();

  QSystemTrayIcon& Icon() const { return *FIcon; }
  QMenu& Menu() const { return *FMenu; }
  bool ShowsRunning() const { return FRunning; }
  QAction* ShowWindowAction() const { return FShowWindowAction; }
  QAction* StartAction() const { return FStartAction; }
  QAction* StopAction() const { return FStopAction; }
  QAction* QuitAction() const { return FQuitAction; }

  /// "창 보이기", or a click on the icon.
  std::function<void()> OnShowWindow;
  /// "끝내기": end the program as the window's Exit does.
  std::function<void()> OnQuit;

 private:
  std::unique_ptr<QMenu> FMenu;  // a menu has no parent widget here; freed after the icon
  QSystemTrayIcon* FIcon = nullptr;
  QAction* FStateAction = nullptr;  // the state and address, for reading only
  QAction* FShowWindowAction = nullptr;
  QAction* FStartAction = nullptr;
  QAction* FStopAction = nullptr;
  QAction* FQuitAction = nullptr;
  bool FRunning = false;
  bool FToldHidden = false;
};

}  // namespace kobix::ui
