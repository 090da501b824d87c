#pragma once

#include "host/ServerHost.h"
#include "settings/PreferenceUnit.h"
#include "ui/DialogHost.h"

#include <QEvent>
#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QSplitter;
class QTreeView;

namespace kobix::ui {

class TConnectPanel;
class TLogListModel;
class TNoticeBar;
class TServerNotices;
class TTrayIcon;
class TTransferView;
class TUserListModel;

/// Window messages the main window posts to itself, mostly from connection threads, so that its
/// lists change only on its own thread.
constexpr QEvent::Type ClientChangedMessage = QEvent::Type(1025);  // a client connected or left
constexpr QEvent::Type LogChangedMessage = QEvent::Type(1026);     // the log view has new entries

/// Message 1025: a client connected (or left), known by its remote port.
class TClientChangedEvent : public QEvent {
 public:
  TClientChangedEvent(bool AConnected, uint16_t APort)
      : QEvent(ClientChangedMessage), FConnected(AConnected), FPort(APort) {}
  const bool FConnected;
  const uint16_t FPort;
};

/// The program's main window: starts and stops the server with the stored settings, shows the
/// connected clients and the activity log (all of it, or one client's), and the number of users,
/// the machine's address and the port in the status bar. It owns the server host, with its FTP
/// service and log, and is a view of it: the host's notifications arrive on connection threads, and
/// the window posts itself messages 1025 and 1026 so that its lists change on its own thread.
class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr std::size_t LogCapacity = host::TServerHost::LogCapacity;

  /// APreference is the settings record the window copies into the server and lives longer than
  /// the window; AIPAddresses are the machine's addresses (the status bar shows the first). AHost
  /// is the desktop: the question before closing, the browser and the tray.
  TMainForm(settings::TPreference& APreference, const std::vector<std::string>& AIPAddresses,
            QWidget* AParent = nullptr, IDialogHost& AHost = DesktopHost());
  ~TMainForm() override;

  /// Stores an entry and has it shown when the view shows all entries or the entry's port.
  /// Callable from any thread: the view itself changes when message 1026 is handled.
  void AddLogEntry(log::TIPAddress AIP, uint16_t APort, const std::string& AText);
  /// Shows all entries (port 0) or those of one port, rebuilt from the store.
  void SetFilterPort(uint16_t APort);
  /// Copies the settings record into the server; a new port takes effect at the next start.
  void ApplySettings();
  static QString FormatIPv4(uint32_t AAddress);
  /// Keeps an error that reached the event loop as a log entry and shows it at once.
  void ApplicationException(const std::string& AMessage);

  /// The dialogs. OnShowPreferences shows the preferences dialog modally and returns true when it
  /// was closed with OK (the window then applies the settings); OnShowAbout shows the about window.
  /// Unset, the actions do nothing.
  std::function<bool(TMainForm&)> OnShowPreferences;
  /// Shows the advanced settings dialog modally; true when it was closed with OK (the window then
  /// applies the settings).
  std::function<bool(TMainForm&)> OnShowAdvancedSettings;
  std::function<void(TMainForm&)> OnShowAbout;

  host::TServerHost& Host() { return *FHost; }
  service::TFTPServer& Server() { return FHost->Server(); }
  log::TServerLog& Logs() { return FHost->Logs(); }
  const host::TPeerMap& PeerMap() const { return FHost->PeerMap(); }
  settings::TPreference& Preference() { return FPreference; }
  uint16_t CurrentFilterPort() const { return FCurrentFilterPort; }
  QAction* StartAction() const { return FStartAction; }
  QAction* StopAction() const { return FStopAction; }
  QAction* PreferencesAction() const { return FPreferencesAction; }
  QAction* AdvancedSettingsAction() const { return FAdvancedSettingsAction; }
  QAction* AboutAction() const { return FAboutAction; }
  QTreeView* UserList() const { return FUserList; }
  QTreeView* LogList() const { return FLogList; }
  QLabel* StatusPanel(int AIndex) const { return FStatusPanels[AIndex]; }
  /// View → the connect panel, checked while it is shown.
  QAction* ConnectPanelAction() const { return FConnectPanelAction; }
  /// Null while the connect panel is off.
  TConnectPanel* ConnectPanel() const { return FConnectPanel; }
  TNoticeBar* NoticeBar() const { return FNoticeBar; }
  /// View → the transfer view, checked while it is shown.
  QAction* TransfersAction() const { return FTransfersAction; }
  /// Null while the transfer view is off.
  TTransferView* TransferView() const { return FTransferView.get(); }

  /// Shows or hides the transfer view (the user list's transfer columns, the total rate and the
  /// throughput graph in the status bar), and remembers it in the settings.
  void SetTransfersShown(bool AShown);

  /// Shows or hides the connect panel below the user list, and remembers it in the settings.
  void SetConnectPanelShown(bool AShown);
  /// The connect panel follows the machine's addresses as the monitor sees them (see
  /// host::TServerHost::FollowAddresses).
  void FollowAddresses(settings::TIdIPAddrMon& AMonitor) { FHost->FollowAddresses(AMonitor); }

  /// Sets the enabled state of Start and Stop from the server's state (also done whenever the
  /// event loop falls idle).
  void UpdateActions();

  /// Ends the program as Exit does: never into the tray, and with the question when clients would
  /// be cut off (AskBeforeClosing).
  void Quit();
  /// Ends the program without a question (the session ends, a stop signal came).
  void CloseNow();
  /// Shows the tray icon when the settings ask for it and the desktop has a tray, removes it
  /// otherwise (also done after the settings are applied).
  void UpdateTray();
  /// Null while there is no tray icon.
  TTrayIcon* Tray() const { return FTray.get(); }
  QAction* ExitAction() const { return FExitAction; }
  QAction* HelpAction() const { return FHelpAction; }
  const std::vector<QAction*>& WebPageActions() const { return FWebPageActions; }

 signals:
  /// The window has closed for good (not into the tray): the server is stopped and the program
  /// may end.
  void Closed();

 protected:
  void customEvent(QEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateLists();
  void CreateStatusBar();
  void LayOutStatusBar();

  void StartServer();
  void StopServer();
  void ShowPreferences();
  void ShowAdvancedSettings();
  void ShowAbout();
  /// Runs an action's work; an error it raises is kept in the log (ApplicationException).
  void RunGuarded(const std::function<void()>& AWork);

  void LogEntryAdded(const log::TLogItemRef& AItem);
  void SessionChanged(host::TSessionChange AChange, uint16_t APort);
  void ClientChanged(bool AConnected, uint16_t APort);
  void LogChanged();
  void UserSelected(int ARow);
  /// Shows the peer map in the user list, keeping the selection on the same client.
  void UpdateUserRows();
  void RefreshUserCount();
  void RefreshPort();
  void RefreshConnectPanel();
  /// The connect panel and the tray icon show what the host's ConnectInfo gives now.
  void ConnectInfoChanged();
  /// Opens a page in the browser, or the manual in a window of its own where no browser took it.
  void OpenWebPage(const QUrl& AAddress);
  void ShowFromTray();
  void RestoreWindowGeometry();
  void SaveWindowGeometry();
  /// Stops the server and starts it again with the settings, after a change that needs it.
  void RestartServer();
  /// Starts on APort instead of a port below 1024 that was refused, keeping APort in the settings.
  void StartOnPort(uint16_t APort);

  settings::TPreference& FPreference;
  IDialogHost& FDialogs;
  bool FQuitting = false;    // Exit was chosen: closing ends the program, never into the tray
  bool FClosingNow = false;  // closing ends the program without a question
  // Entries stored but not yet in the view, guarded by the host log's lock: connection threads add
  // here, the window's thread moves them into the view when it handles message 1026, and a rebuild
  // of the view empties it (the rebuild reads the store, which already holds them).
  log::TLogItemList FPending;
  uint16_t FCurrentFilterPort = 0;  // read and written on the window's thread only
  bool FUpdatingUsers = false;      // the user list's rows are being changed, not chosen
  // Destroyed first (in the destructor), because its connection threads call back into the window.
  std::unique_ptr<host::TServerHost> FHost;

  TLogListModel* FListItems = nullptr;
  TUserListModel* FUsers = nullptr;
  QSplitter* FSplitter = nullptr;
  QSplitter* FUserColumn = nullptr;  // the user list above the connect panel, while that is shown
  QTreeView* FUserList = nullptr;
  QTreeView* FLogList = nullptr;
  TConnectPanel* FConnectPanel = nullptr;
  TNoticeBar* FNoticeBar = nullptr;
  std::unique_ptr<TServerNotices> FNotices;
  std::unique_ptr<TTrayIcon> FTray;
  QLabel* FStatusPanels[3] = {};
  QAction* FStartAction = nullptr;
  QAction* FStopAction = nullptr;
  QAction* FExitAction = nullptr;
  QAction* FPreferencesAction = nullptr;
  QAction* FAdvancedSettingsAction = nullptr;
  QAction* FHelpAction = nullptr;
  QAction* FAboutAction = nullptr;
  QAction* FConnectPanelAction = nullptr;
  QAction* FTransfersAction = nullptr;
  std::unique_ptr<TTransferView> FTransferView;
  // Whether a login changes what the user list shows (its user column); read on connection threads.
  std::atomic<bool> FShowsUsers{false};
  std::vector<QAction*> FWebPageActions;
};

}  // namespace kobix::ui
