/*
 * Builds the tray icon and its menu, copies the window's start and stop actions into the menu, and
 * draws the icon's state from a TConnectInfo. The menu items pass on to the window's actions or to
 * the OnShowWindow and OnQuit callbacks, and each callback is checked before it is called.
 * ShowInfo sets the picture, the tooltip and the disabled state line from one info value.
 * TellHidden shows its balloon only the first time it is called.
 */
#include "ui/TrayIcon.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

// Resources of a static library must be registered by name, outside any namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace kobix::ui {

namespace {

QString StateText(const host::TConnectInfo& AInfo) {
  // There are three cases: stopped; listening with no address, which names the port; and listening
  // with addresses, which names the first of them.
  if (!AInfo.Listening) return QCoreApplication::translate("TTrayIcon", "서버 중지됨");
  if (AInfo.Addresses.empty())
    return QCoreApplication::translate("TTrayIcon", "서버 실행 중 (포트 %1)").arg(AInfo.Port);
  return QCoreApplication::translate("TTrayIcon", "서버 실행 중: %1")
      .arg(QString::fromStdString(AInfo.Addresses.front()));
}

}  // namespace

QString TrayToolTip(const host::TConnectInfo& AInfo) { return QStringLiteral("KOBIX Server\n") + StateText(AInfo); }

QIcon TrayPicture(bool ARunning) {
  InitIconResources();
  QIcon picture;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    // Each size scales the nearest source image at least as large: 16 comes from the 16-pixel
    // file, 22 and 24 from the 32-pixel file, and 48 from the 64-pixel file.
    const QString file = QStringLiteral(":/icons/kobix-server-%1.png").arg(size <= 16 ? 16 : size <= 32 ? 32 : 64);
    QPixmap base = QPixmap(file).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!ARunning) {
      // A stopped server gets the style's disabled rendering of the image, with no mark.
      picture.addPixmap(QIcon(base).pixmap(size, QIcon::Disabled));
      continue;
    }
    QPainter painter(&base);
    painter.setRenderHint(QPainter::Antialiasing);
    // The mark is two fifths of the size, but at least 6 pixels, and sits in the lower right
    // corner. At size 32 the mark is 12, so the circle is drawn 11 pixels across from (20,20).
    const int mark = std::max(6, size * 2 / 5);
    const QRectF dot(size - mark, size - mark, mark - 1, mark - 1);
    painter.setPen(QPen(Qt::white, std::max(1.0, size / 16.0)));
    painter.setBrush(QColor(0x2e, 0xa0, 0x43));
    painter.drawEllipse(dot);
    painter.end();
    picture.addPixmap(base);
  }
  return picture;
}

TTrayIcon::TTrayIcon(QAction* AStart, QAction* AStop, QObject* AParent)
    : QObject(AParent), FMenu(std::make_unique<QMenu>()) {
  FMenu->setObjectName(QStringLiteral("TrayMenu"));
  FStateAction = FMenu->addAction(QString());
  FStateAction->setEnabled(false);
  FMenu->addSeparator();
  FShowWindowAction = FMenu->addAction(tr("창 보이기(&W)"));
  FMenu->addSeparator();
  FStartAction = FMenu->addAction(AStart->icon(), tr("서버 시작(&S)"));
  FStopAction = FMenu->addAction(AStop->icon(), tr("서버 중지(&T)"));
  FMenu->addSeparator();
  FQuitAction = FMenu->addAction(tr("끝내기(&X)"));

  FStartAction->setEnabled(AStart->isEnabled());
  FStopAction->setEnabled(AStop->isEnabled());
  // The enabled state follows the window's actions, and triggering a menu item triggers the
  // window's action, so both go through one handler.
  connect(AStart, &QAction::enabledChanged, FStartAction, &QAction::setEnabled);
  connect(AStop, &QAction::enabledChanged, FStopAction, &QAction::setEnabled);
  connect(FStartAction, &QAction::triggered, AStart, &QAction::trigger);
  connect(FStopAction, &QAction::triggered, AStop, &QAction::trigger);
  connect(FShowWindowAction, &QAction::triggered, this, [this] {
    if (OnShowWindow) OnShowWindow();
  });
  connect(FQuitAction, &QAction::triggered, this, [this] {
    if (OnQuit) OnQuit();
  });

  FIcon = new QSystemTrayIcon(this);
  FIcon->setContextMenu(FMenu.get());
  // Only a single click or a double click opens the window; a context click is left to the menu.
  connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason AReason) {
    if ((AReason == QSystemTrayIcon::Trigger || AReason == QSystemTrayIcon::DoubleClick) && OnShowWindow)
      OnShowWindow();
  });
  // ShowInfo runs before show, so the icon has a picture and a tooltip when it first appears.
  ShowInfo({});
  FIcon->show();
}

TTrayIcon::~TTrayIcon() {
  // The icon goes first: it still refers to the menu.
  delete FIcon;
  FIcon = nullptr;
}

void TTrayIcon::ShowInfo(const host::TConnectInfo& AInfo) {
  FRunning = AInfo.Listening;
  FIcon->setIcon(TrayPicture(FRunning));
  FIcon->setToolTip(TrayToolTip(AInfo));
  FStateAction->setText(StateText(AInfo));
}

void TTrayIcon::TellHidden() {
  if (FToldHidden) return;
  FToldHidden = true;
  FIcon->showMessage(
      QStringLiteral("KOBIX Server"),
      tr("창을 닫았지만 서버는 계속 실행됩니다.\n트레이 아이콘의 메뉴에서 창을 다시 열거나 끝낼 수 있습니다."),
      QSystemTrayIcon::Information);
}

}  // namespace kobix::ui
