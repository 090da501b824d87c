#include "ui/MainForm.h"

#include "host/StartFailure.h"
#include "log/TraceParser.h"
#include "ui/Application.h"
#include "ui/ClosePolicy.h"
#include "ui/ConnectPanel.h"
#include "ui/LogListModel.h"
#include "ui/ManualWindow.h"
#include "ui/NoticeBar.h"
#include "ui/ServerNotices.h"
#include "ui/TrayIcon.h"
#include "ui/TransferView.h"
#include "ui/UserListModel.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

// Resources of a static library must be registered by name, outside any namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace kobix::ui {

namespace {

constexpr int UserListMaxWidth = 200;
constexpr int PortColumnWidth = 60;
constexpr int LogIPColumnWidth = 110;
constexpr int StatusPanel0Margin = 250;  // panel 0 takes the width less this
constexpr int StatusPanel1Width = 150;
constexpr int StatusPanel2Width = 30;

struct TWebPage {
  const char* Caption;
  const char* Address;
};

// The maker's pages opened from the help menu.
constexpr TWebPage WebPages[] = {
    {QT_TRANSLATE_NOOP("kobix::ui::TMainForm", "KOBIX 서버 홈페이지(&K)"), "https://www.brantix.com/kobix/"},
    {QT_TRANSLATE_NOOP("kobix::ui::TMainForm", "Brantix 홈페이지(&W)"), "https://www.brantix.com/"},
    {QT_TRANSLATE_NOOP("kobix::ui::TMainForm", "자주 묻는 질문(&Q)"), "https://www.brantix.com/kobix/faq/"},
};
constexpr const char* HelpAddress = "https://www.brantix.com/kobix/help/";

QIcon ButtonIcon(const QString& AName) {
  QIcon icon;
  icon.addFile(":/icons/" + AName + ".png", QSize(32, 32), QIcon::Normal);
  icon.addFile(":/icons/" + AName + "-disabled.png", QSize(32, 32), QIcon::Disabled);
  return icon;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QString(":/icons/kobix-server-%1.png").arg(size), QSize(size, size));
  return icon;
}

void SetUpReportView(QTreeView& AView) {
  AView.setRootIsDecorated(false);
  AView.setItemsExpandable(false);
  AView.setUniformRowHeights(true);  // rows are laid out on demand, not measured one by one
  AView.setAllColumnsShowFocus(true);
  AView.setSelectionBehavior(QAbstractItemView::SelectRows);
  AView.setSelectionMode(QAbstractItemView::SingleSelection);
  AView.setEditTriggers(QAbstractItemView::NoEditTriggers);
  AView.setTextElideMode(Qt::ElideRight);
  AView.header()->setSectionsMovable(false);
}

}  // namespace

TMainForm::TMainForm(settings::TPreference& APreference, const std::vector<std::string>& AIPAddresses, QWidget* AParent,
                     IDialogHost& AHost)
    : QMainWindow(AParent), FPreference(APreference), FDialogs(AHost) {
  InitIconResources();
  setObjectName("TMainForm");
  setWindowTitle("KOBIX Server");
  setWindowIcon(ProgramIcon());
  resize(771, 593);

  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateLists();
  CreateStatusBar();
  RestoreWindowGeometry();

  // The host with its log comes first, then the first view.
  FHost = std::make_unique<host::TServerHost>();
  FHost->OnLogEntry = [this](const log::TLogItemRef& AItem) { LogEntryAdded(AItem); };
  FHost->OnSessionChanged = [this](host::TSessionChange AChange, uint16_t APort) { SessionChanged(AChange, APort); };
  FHost->OnConnectInfoChanged = [this] {
    QMetaObject::invokeMethod(
        this, [this] { ConnectInfoChanged(); }, Qt::QueuedConnection);
  };
  FHost->SetLocalAddresses(AIPAddresses, {});
  FNotices = std::make_unique<TServerNotices>(*FNoticeBar, QCoreApplication::applicationFilePath());
  FNotices->OnRestart = [this] { RestartServer(); };
  FNotices->OnStartOnPort = [this](uint16_t APort) { StartOnPort(APort); };
  FCurrentFilterPort = 65535;
  SetFilterPort(0);

  UpdateUserRows();
  RefreshUserCount();
  // The list may be empty when the machine's addresses could not be read: the panel then shows
  // the label alone.
  FStatusPanels[1]->setText(
      tr("IP : %1").arg(AIPAddresses.empty() ? QString() : QString::fromStdString(AIPAddresses.front())));
  RefreshPort();
  if (FPreference.FShowConnectPanel) SetConnectPanelShown(true);
  UpdateTray();
  if (FPreference.FShowTransfers) SetTransfersShown(true);

  if (auto* application = qobject_cast<TKobixApplication*>(QCoreApplication::instance()))
    application->SetExceptionHandler([this](const std::string& AMessage) { ApplicationException(AMessage); });
  // Start and Stop follow the server's state whenever the event loop falls idle.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TMainForm::UpdateActions);
  UpdateActions();
}

TMainForm::~TMainForm() {
  if (auto* application = qobject_cast<TKobixApplication*>(QCoreApplication::instance()))
    application->SetExceptionHandler({});
  FTray.reset();
  FTransferView.reset();  // it samples the host
  // The host stops the server, joining every connection thread, so nothing calls back into the
  // window afterwards.
  FHost.reset();
}

void TMainForm::CreateActions() {
  FStartAction = new QAction(ButtonIcon("start"), tr("서버 시작(&S)"), this);
  FStartAction->setShortcut(Qt::Key_F5);
  connect(FStartAction, &QAction::triggered, this, [this] { StartServer(); });

  FStopAction = new QAction(ButtonIcon("stop"), tr("서버 중지(&T)"), this);
  FStopAction->setShortcut(Qt::Key_F6);
  connect(FStopAction, &QAction::triggered, this, [this] { StopServer(); });

  FExitAction = new QAction(tr("E&xit"), this);
  FExitAction->setToolTip(tr("Exit"));
  FExitAction->setStatusTip(tr("Quits the application"));
  connect(FExitAction, &QAction::triggered, this, [this] { Quit(); });

  FPreferencesAction = new QAction(ButtonIcon("preferences"), tr("설정(&P)"), this);
  FPreferencesAction->setShortcut(Qt::Key_F4);
  connect(FPreferencesAction, &QAction::triggered, this, [this] { ShowPreferences(); });
  FAdvancedSettingsAction = new QAction(tr("고급 설정(&A)"), this);
  connect(FAdvancedSettingsAction, &QAction::triggered, this, [this] { ShowAdvancedSettings(); });

  for (const TWebPage& page : WebPages) {
    auto* action = new QAction(tr(page.Caption), this);
    const QUrl address(page.Address);
    connect(action, &QAction::triggered, this, [this, address] { OpenWebPage(address); });
    FWebPageActions.push_back(action);
  }
  FHelpAction = new QAction(tr("도움말(&H)"), this);
  connect(FHelpAction, &QAction::triggered, this, [this] { OpenWebPage(QUrl(HelpAddress)); });
  FAboutAction = new QAction(tr("KOBIX 서버는...(&B)"), this);
  connect(FAboutAction, &QAction::triggered, this, [this] { ShowAbout(); });

  FConnectPanelAction = new QAction(tr("접속 주소와 QR 코드(&C)"), this);
  FConnectPanelAction->setCheckable(true);
  connect(FConnectPanelAction, &QAction::toggled, this, [this](bool AOn) { SetConnectPanelShown(AOn); });
  FTransfersAction = new QAction(tr("전송 보기(&R)"), this);
  FTransfersAction->setCheckable(true);
  connect(FTransfersAction, &QAction::toggled, this, [this](bool AOn) { SetTransfersShown(AOn); });
}

void TMainForm::CreateMenus() {
  QMenu* server = menuBar()->addMenu(tr("서버(&S)"));
  server->addAction(FStartAction);
  server->addAction(FStopAction);
  server->addSeparator();
  server->addAction(FExitAction);

  QMenu* preferences = menuBar()->addMenu(tr("설정(&P)"));
  preferences->addAction(FPreferencesAction);
  preferences->addAction(FAdvancedSettingsAction);

  QMenu* view = menuBar()->addMenu(tr("보기(&V)"));
  view->addAction(FConnectPanelAction);
  view->addAction(FTransfersAction);

  QMenu* help = menuBar()->addMenu(tr("도움말(&H)"));
  for (QAction* action : FWebPageActions) help->addAction(action);
  help->addSeparator();
  help->addAction(FHelpAction);
  help->addSeparator();
  help->addAction(FAboutAction);
}

void TMainForm::CreateToolBar() {
  QToolBar* toolBar = addToolBar("ToolBar");
  toolBar->setObjectName("ToolBar");
  toolBar->setMovable(false);
  toolBar->setFloatable(false);
  toolBar->setIconSize(QSize(32, 32));
  toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolBar->toggleViewAction()->setVisible(false);
  toolBar->addAction(FStartAction);
  toolBar->addAction(FStopAction);
  toolBar->addAction(FPreferencesAction);
}

void TMainForm::CreateLists() {
  auto* splitter = FSplitter = new QSplitter(Qt::Horizontal, this);
  splitter->setChildrenCollapsible(false);

  FUsers = new TUserListModel(this);
  FUserList = new QTreeView(splitter);
  FUserList->setObjectName("UserList");
  SetUpReportView(*FUserList);
  FUserList->setModel(FUsers);
  FUserList->setMaximumWidth(UserListMaxWidth);
  FUserList->header()->setStretchLastSection(false);
  FUserList->header()->setSectionResizeMode(TUserListModel::colIP, QHeaderView::Stretch);
  FUserList->header()->setSectionResizeMode(TUserListModel::colPort, QHeaderView::Fixed);
  FUserList->header()->resizeSection(TUserListModel::colPort, PortColumnWidth);
  connect(FUserList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& ASelected) {
            // Only a row the user selects changes the view, not a selection the list moves by itself
            // while clients come and go.
            if (!ASelected.isEmpty() && !FUpdatingUsers) UserSelected(ASelected.indexes().front().row());
          });

  // The log with the notice bar above it, which takes no room while it is hidden.
  auto* logPane = new QWidget(splitter);
  logPane->setObjectName("LogPane");
  auto* logLayout = new QVBoxLayout(logPane);
  logLayout->setContentsMargins(0, 0, 0, 0);
  FNoticeBar = new TNoticeBar(logPane);
  logLayout->addWidget(FNoticeBar);

  FListItems = new TLogListModel(this);
  FLogList = new QTreeView(logPane);
  logLayout->addWidget(FLogList);
  FLogList->setObjectName("LogList");
  SetUpReportView(*FLogList);
  FLogList->setModel(FListItems);
  FLogList->header()->setStretchLastSection(true);
  FLogList->header()->resizeSection(TLogListModel::colIP, LogIPColumnWidth);
  FLogList->header()->resizeSection(TLogListModel::colPort, PortColumnWidth);

  splitter->addWidget(FUserList);
  splitter->addWidget(logPane);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({UserListMaxWidth, width() - UserListMaxWidth});
  setCentralWidget(splitter);
}

void TMainForm::CreateStatusBar() {
  // The three panels share the whole width; a size grip would take the last panel's room.
  statusBar()->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    FStatusPanels[i] = new QLabel(this);
    FStatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    statusBar()->addWidget(FStatusPanels[i], i == 2 ? 1 : 0);
  }
  FStatusPanels[1]->setFixedWidth(StatusPanel1Width);
  FStatusPanels[2]->setMinimumWidth(StatusPanel2Width);
  LayOutStatusBar();
}

void TMainForm::LayOutStatusBar() {
  const int transfers = FTransferView ? FTransferView->StatusBarWidth() : 0;
  FStatusPanels[0]->setFixedWidth(std::max(0, width() - StatusPanel0Margin - transfers));
}

void TMainForm::resizeEvent(QResizeEvent* AEvent) {
  QMainWindow::resizeEvent(AEvent);
  LayOutStatusBar();
}

void TMainForm::UpdateActions() {
  const bool active = FHost && FHost->Active();
  FStartAction->setEnabled(!active);
  FStopAction->setEnabled(active);
}

void TMainForm::RunGuarded(const std::function<void()>& AWork) {
  try {
    AWork();
  } catch (const std::exception& e) {
    ApplicationException(e.what());
  } catch (...) {
    ApplicationException("Unknown error.");
  }
  UpdateActions();
}

void TMainForm::StartServer() {
  RunGuarded([this] {
    // The status bar shows the port listened on, or the configured one the server refused.
    const auto refresh = qScopeGuard([this] { RefreshPort(); });
    // The error still goes to the log as it always has; the notice says in Korean what to do.
    try {
      if (FHost->Start(FPreference))
        FNotices->Started();
      else
        FNotices->StartFailed({host::TStartFailureCause::sfOther, FPreference.FPort, {}});
    } catch (const std::exception& e) {
      FNotices->StartFailed(host::StartFailureOf(e, FPreference.FPort));
      throw;
    }
  });
}

void TMainForm::StopServer() {
  RunGuarded([this] {
    FHost->Stop();
    FNotices->Stopped();
    RefreshPort();
  });
}

void TMainForm::RestartServer() {
  StopServer();
  StartServer();
}

void TMainForm::StartOnPort(uint16_t APort) {
  FPreference.FPort = APort;
  StartServer();
}

void TMainForm::ShowPreferences() {
  RunGuarded([this] {
    if (OnShowPreferences && OnShowPreferences(*this)) ApplySettings();
  });
}

void TMainForm::ShowAdvancedSettings() {
  RunGuarded([this] {
    if (OnShowAdvancedSettings && OnShowAdvancedSettings(*this)) ApplySettings();
  });
}

void TMainForm::ShowAbout() {
  RunGuarded([this] {
    if (OnShowAbout) OnShowAbout(*this);
  });
}

void TMainForm::ApplySettings() {
  // Also when the settings raise: whatever they could apply may wait for a restart.
  const auto refresh = qScopeGuard([this] {
    RefreshPort();
    FNotices->SettingsApplied(FHost->PendingRestart());
  });
  FHost->ApplySettings(FPreference);
  UpdateTray();
}

QString TMainForm::FormatIPv4(uint32_t AAddress) { return QString::fromStdString(log::FormatIPv4(AAddress)); }

void TMainForm::AddLogEntry(log::TIPAddress AIP, uint16_t APort, const std::string& AText) {
  FHost->AddLogEntry(std::move(AIP), APort, AText);
}

// Under the log's lock, on the thread that stored the entry.
void TMainForm::LogEntryAdded(const log::TLogItemRef& AItem) {
  FPending.push_back(AItem);
  // Entries beyond the capacity would only be trimmed from the view again.
  if (FPending.size() > LogCapacity) FPending.erase(FPending.begin());
  QCoreApplication::postEvent(this, new QEvent(LogChangedMessage));
}

void TMainForm::SetFilterPort(uint16_t APort) {
  if (APort == FCurrentFilterPort) return;
  log::TLogItemList items;
  {
    const log::TServerLogLock lock(Logs());
    items = APort == 0 ? Logs().Clone() : Logs().Items(APort);
    FPending.clear();
  }
  FCurrentFilterPort = APort;
  FListItems->Reset(std::move(items));
  LogChanged();
}

// Shown at once: a start that fails (a port below 1024, one in use) must say why where the user looks.
void TMainForm::ApplicationException(const std::string& AMessage) {
  AddLogEntry(0, 0, "Server exception with \"" + AMessage + "\"");
}

// On the connection thread, after the host has changed its peer map: the window's thread only
// redraws the list. A login changes nothing the list shows.
void TMainForm::SessionChanged(host::TSessionChange AChange, uint16_t APort) {
  if (AChange == host::TSessionChange::scLoggedIn && !FShowsUsers) return;
  QCoreApplication::postEvent(this, new TClientChangedEvent(AChange == host::TSessionChange::scConnected, APort));
}

void TMainForm::customEvent(QEvent* AEvent) {
  if (AEvent->type() == ClientChangedMessage) {
    const auto& event = static_cast<const TClientChangedEvent&>(*AEvent);
    ClientChanged(event.FConnected, event.FPort);
  } else if (AEvent->type() == LogChangedMessage) {
    LogChanged();
  } else {
    QMainWindow::customEvent(AEvent);
  }
}

void TMainForm::ClientChanged(bool, uint16_t) {
  UpdateUserRows();
  RefreshUserCount();
}

void TMainForm::UpdateUserRows() {
  // When the selected row goes away, the list selects a neighbour of its own accord. The log view
  // stays as it is, so the selection must too: the row of the same port stays selected, and when
  // that row went away none is selected, so that the user can pick any row next.
  QItemSelectionModel& selection = *FUserList->selectionModel();
  const QModelIndexList selected = selection.selectedRows();
  const std::optional<uint16_t> selectedPort =
      selected.isEmpty() ? std::nullopt : std::optional<uint16_t>(FUsers->PortOfRow(selected.front().row()));
  FUpdatingUsers = true;
  FUsers->Update(FHost->Sessions());
  const int row = selectedPort ? FUsers->RowOfPort(*selectedPort) : -1;
  if (row < 0)
    selection.clear();
  else if (!selection.isRowSelected(row))
    selection.setCurrentIndex(FUsers->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FUpdatingUsers = false;
}

void TMainForm::LogChanged() {
  log::TLogItemList fresh;
  {
    const log::TServerLogLock lock(Logs());
    fresh.swap(FPending);
  }
  if (FCurrentFilterPort != 0)
    fresh.erase(
        std::remove_if(fresh.begin(), fresh.end(),
                       [this](const log::TLogItemRef& AItem) { return AItem->GetPort() != FCurrentFilterPort; }),
        fresh.end());
  FListItems->Append(fresh);
  // The view keeps no more than the store does, so a window left running does not grow.
  FListItems->Trim(LogCapacity);
  FLogList->scrollToBottom();
}

void TMainForm::UserSelected(int ARow) { SetFilterPort(FUsers->PortOfRow(ARow)); }

void TMainForm::RefreshUserCount() { FStatusPanels[0]->setText(tr("접속 사용자 수 : %1").arg(FUsers->rowCount() - 1)); }

// The port listened on while the server runs (a new one waits for the next start); the one the next
// start asks for while it is stopped.
void TMainForm::RefreshPort() {
  const int port = FHost->Active() ? FHost->BoundPort() : FPreference.FPort;
  FStatusPanels[2]->setText(tr("Port : %1").arg(port));
}

void TMainForm::RefreshConnectPanel() {
  if (FConnectPanel) FConnectPanel->ShowInfo(FHost->ConnectInfo());
}

void TMainForm::SetConnectPanelShown(bool AShown) {
  FPreference.FShowConnectPanel = AShown;
  FConnectPanelAction->setChecked(AShown);  // toggles back into this call, which then has nothing to do
  if (AShown == (FConnectPanel != nullptr)) return;
  // The column keeps the width it has on screen; before the window is shown, the one it starts with.
  const QList<int> sizes = FSplitter->isVisible()
                               ? FSplitter->sizes()
                               : QList<int>{UserListMaxWidth, std::max(1, width() - UserListMaxWidth)};
  if (AShown) {
    // The user list and the panel share the list's column, the panel as tall as it needs.
    FUserColumn = new QSplitter(Qt::Vertical);
    FUserColumn->setObjectName("UserColumn");
    FUserColumn->setChildrenCollapsible(false);
    FUserColumn->setMaximumWidth(FTransferView ? QWIDGETSIZE_MAX : UserListMaxWidth);
    FSplitter->insertWidget(0, FUserColumn);
    FConnectPanel = new TConnectPanel;
    FUserColumn->addWidget(FUserList);
    FUserColumn->addWidget(FConnectPanel);
    FUserColumn->setStretchFactor(0, 1);
    FUserColumn->setStretchFactor(1, 0);
    const int panel = FConnectPanel->sizeHint().height();
    FUserColumn->setSizes({std::max(1, FSplitter->height() - panel), panel});
    RefreshConnectPanel();
  } else {
    FSplitter->insertWidget(0, FUserList);
    delete FUserColumn;  // with the panel in it
    FUserColumn = nullptr;
    FConnectPanel = nullptr;
  }
  FSplitter->setSizes(sizes);
}

void TMainForm::ConnectInfoChanged() {
  RefreshConnectPanel();
  if (FTray) FTray->ShowInfo(FHost->ConnectInfo());
}

void TMainForm::OpenWebPage(const QUrl& AAddress) {
  if (!FDialogs.OpenUrl(AAddress)) ShowManualWindow(this, AAddress);
}

void TMainForm::UpdateTray() {
  const bool wanted = FPreference.FTrayIcon && FDialogs.SystemTrayAvailable();
  if (wanted == (FTray != nullptr)) return;
  if (!wanted) {
    FTray.reset();
    return;
  }
  FTray = std::make_unique<TTrayIcon>(FStartAction, FStopAction);
  FTray->setObjectName("TrayIcon");
  FTray->OnShowWindow = [this] { ShowFromTray(); };
  FTray->OnQuit = [this] { Quit(); };
  FTray->ShowInfo(FHost->ConnectInfo());
}

void TMainForm::ShowFromTray() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TMainForm::RestoreWindowGeometry() {
  if (!FPreference.FRememberWindow || FPreference.FWindowGeometry.empty()) return;
  restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(FPreference.FWindowGeometry)));
}

void TMainForm::SaveWindowGeometry() {
  if (FPreference.FRememberWindow) FPreference.FWindowGeometry = saveGeometry().toBase64().toStdString();
}

void TMainForm::Quit() {
  FQuitting = true;
  const auto reset = qScopeGuard([this] { FQuitting = false; });
  close();
}

void TMainForm::CloseNow() {
  FClosingNow = true;
  const auto reset = qScopeGuard([this] { FClosingNow = false; });
  close();
}

void TMainForm::SetTransfersShown(bool AShown) {
  FPreference.FShowTransfers = AShown;
  FTransfersAction->setChecked(AShown);  // toggles back into this call, which then has nothing to do
  if (AShown == (FTransferView != nullptr)) return;
  // The list gets room for its transfer columns, and gives it back when they go.
  QWidget* column = FUserColumn ? static_cast<QWidget*>(FUserColumn) : FUserList;
  const int total = std::max(2, FSplitter->isVisible() ? FSplitter->width() : width());
  if (AShown) {
    FTransferView = std::make_unique<TTransferView>(*FHost, *FUsers, *FUserList, *statusBar());
    column->setMaximumWidth(QWIDGETSIZE_MAX);
    FUserList->setMaximumWidth(QWIDGETSIZE_MAX);
    FSplitter->setSizes({total * 2 / 3, total - total * 2 / 3});
  } else {
    FTransferView.reset();
    FUserList->header()->setSectionResizeMode(TUserListModel::colIP, QHeaderView::Stretch);
    FUserList->header()->setSectionResizeMode(TUserListModel::colPort, QHeaderView::Fixed);
    FUserList->header()->resizeSection(TUserListModel::colPort, PortColumnWidth);
    column->setMaximumWidth(UserListMaxWidth);
    FUserList->setMaximumWidth(UserListMaxWidth);
    FSplitter->setSizes({UserListMaxWidth, std::max(1, total - UserListMaxWidth)});
  }
  FShowsUsers = AShown;
  LayOutStatusBar();
}

void TMainForm::closeEvent(QCloseEvent* AEvent) {
  UpdateActions();
  const TCloseSituation situation{FHost->Active(), FHost->SessionCount(),
                                  FTray != nullptr && FDialogs.SystemTrayAvailable(), FPreference.FAskBeforeClosing,
                                  FQuitting};
  const TCloseChoice choice = FClosingNow ? TCloseChoice::ccQuit : DecideClose(situation, FDialogs, this);
  if (choice != TCloseChoice::ccQuit) {
    AEvent->ignore();
    if (choice == TCloseChoice::ccHideToTray) {
      hide();
      FTray->TellHidden();
    }
    return;
  }
  SaveWindowGeometry();
  // Stop is enabled only while the server runs, so closing a stopped window writes nothing.
  FStopAction->trigger();
  AEvent->accept();
  emit Closed();
}

}  // namespace kobix::ui
