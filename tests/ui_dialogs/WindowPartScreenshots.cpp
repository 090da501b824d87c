#include "settings/PreferenceUnit.h"
#include "ui/FirstStartNotice.h"
#include "ui/ManualWindow.h"
#include "ui/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QTextBrowser>

#include <cstdio>

namespace kobix::ui {

namespace {

bool SaveShown(QWidget& AWidget, const QDir& AFolder, const char* AName) {
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  const QString file = AFolder.filePath(QString::fromLatin1(AName));
  const bool saved = AWidget.grab().save(file, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
  return saved;
}

}  // namespace

/// Draws the tray icon's menu (popped up as a widget, while the server runs), the manual window
/// shown where no browser opens the help page, and the notice of a first start, into PNG files in
/// AFolder.
int WriteWindowPartScreenshots(const char* AFolder) {
  const QDir folder(QString::fromLocal8Bit(AFolder));
  bool saved = true;
  {
    QAction start(QIcon(QStringLiteral(":/icons/start.png")), QStringLiteral("서버 시작(&S)"));
    QAction stop(QIcon(QStringLiteral(":/icons/stop.png")), QStringLiteral("서버 중지(&T)"));
    start.setEnabled(false);
    TTrayIcon tray(&start, &stop);
    host::TConnectInfo info;
    info.Listening = true;
    info.Port = 2121;
    info.Addresses = {"ftp://192.168.0.10:2121/"};
    tray.ShowInfo(info);
    tray.Menu().popup(QPoint(40, 40));
    saved &= SaveShown(tray.Menu(), folder, "tray-menu.png");
    tray.Menu().hide();
  }
  {
    TManualWindow manual;
    manual.SetUnopenedAddress(QUrl(QStringLiteral("https://www.brantix.com/kobix/help/")));
    manual.show();
    saved &= SaveShown(manual, folder, "help-window.png");
  }
  {
    settings::TPreference preference;
    preference.FUsername = "trelvox";
    preference.FPassword = "Qm7-rT4x-Wk9p";
    QMessageBox* notice = ShowFirstStartNotice(nullptr, preference);
    saved &= SaveShown(*notice, folder, "first-start-notice.png");
    notice->close();
  }
  return saved ? 0 : 1;
}

}  // namespace kobix::ui
