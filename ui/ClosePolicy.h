#pragma once

#include <QString>

#include <cstddef>

class QWidget;

namespace kobix::ui {

class IDialogHost;

/// What closing the main window does.
enum class TCloseChoice {
  ccQuit,        // stop the server (when it runs) and end the program
  ccHideToTray,  // hide the window; the server and the tray icon stay
  ccKeepOpen,    // the user chose not to close
};

/// Where the window stands when it is asked to close.
struct TCloseSituation {
  bool ServerActive = false;
  std::size_t Clients = 0;  // connected clients, logged in or not
  bool TrayShown = false;   // the tray icon is on and the desktop has a tray
  bool AskBeforeClosing = false;
  bool Quitting = false;  // the user chose to end the program (Exit), not to close the window
};

/// The question asked before connected clients are cut off.
QString CloseQuestionText(std::size_t AClients);

/// Decides what closing does, asking the user through AHost (owned by AOwner) when clients would be
/// cut off: with the tray shown, the window's close button hides a running server's window there;
/// otherwise, with clients connected and AskBeforeClosing on, No keeps the window open; else the
/// program ends, as it always did.
TCloseChoice DecideClose(const TCloseSituation& ASituation, IDialogHost& AHost, QWidget* AOwner);

}  // namespace kobix::ui
