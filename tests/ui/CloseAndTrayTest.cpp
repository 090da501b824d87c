#include "ui/ClosePolicy.h"
#include "ui/MainForm.h"
#include "ui/ManualWindow.h"
#include "ui/TrayIcon.h"
#include "TestDialogHost.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <memory>

// What closing the main window does (the question when clients would be cut off, the tray), the
// tray icon and its menu, the remembered window size and position, and the manual shown where no
// browser opens the help pages. The desktop is the test's (ui::TTestDialogHost): it answers the
// question, says whether there is a tray and whether a browser opens an address.

using namespace kobix;

namespace {

constexpr int WaitBound = 60000;  // a hang detector, not a speed limit

/// A client on loopback that has read the greeting.
class TClient {
 public:
  explicit TClient(uint16_t APort) {
    FSocket.connectToHost("127.0.0.1", APort);
    if (!FSocket.waitForConnected(WaitBound)) throw std::runtime_error("no connection");
    ReadReply();
  }
  QString Command(const QByteArray& ALine) {
    FSocket.write(ALine + "\r\n");
    FSocket.waitForBytesWritten(WaitBound);
    return ReadReply();
  }

 private:
  QString ReadReply() {
    while (!FSocket.canReadLine())
      if (!FSocket.waitForReadyRead(WaitBound)) return {};
    return QString::fromLatin1(FSocket.readLine()).trimmed();
  }
  QTcpSocket FSocket;
};

QStringList MenuTexts(const QMenu& AMenu) {
  QStringList texts;
  for (QAction* action : AMenu.actions()) texts << (action->isSeparator() ? QString("-") : action->text());
  return texts;
}

}  // namespace

class CloseAndTrayTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir FFolder;
  settings::TPreference FPreference;
  std::unique_ptr<ui::TTestDialogHost> FHost;
  std::vector<std::unique_ptr<TClient>> FClients;
  std::unique_ptr<ui::TMainForm> FForm;
  std::unique_ptr<QSignalSpy> FClosed;

  ui::TMainForm& Form() { return *FForm; }
  uint16_t Port() { return Form().Server().BoundPort(); }
  void NewForm() {
    FClosed.reset();
    FForm = std::make_unique<ui::TMainForm>(FPreference, std::vector<std::string>{"10.1.2.3"}, nullptr, *FHost);
    FClosed = std::make_unique<QSignalSpy>(FForm.get(), &ui::TMainForm::Closed);
    FForm->show();
  }
  void Start() {
    Form().StartAction()->trigger();
    QVERIFY(Form().Server().Active());
  }
  ui::TTestDialogHost& Desktop() { return *FHost; }
  // Connects one more client and waits until the window counts it.
  void Connect() {
    const std::size_t before = Form().Host().SessionCount();
    FClients.push_back(std::make_unique<TClient>(Port()));
    QTRY_VERIFY_WITH_TIMEOUT(Form().Host().SessionCount() > before, WaitBound);
  }
  TClient& Client() { return *FClients.back(); }
  bool StoppingLogged() {
    for (const auto& item : Form().Logs().Clone())
      if (item->GetLog() == "Stopping KOBIX server.") return true;
    return false;
  }

 private slots:
  void init() {
    FPreference = {};
    FPreference.FGreetingMessage = "Hello";
    FPreference.FAllowAnonymous = true;
    FPreference.FReadOnly = true;
    FPreference.FPort = 0;  // any free port
    FPreference.FMaxUsers = 5;
    FPreference.FDirList = {{"Home", FFolder.path().toStdString()}};
    FHost = std::make_unique<ui::TTestDialogHost>();
  }
  void cleanup() {
    FClosed.reset();
    FForm.reset();
    FClients.clear();
    FHost.reset();
  }

  // With every new switch off the window behaves as it always did: closing stops the server and
  // ends the program without a question, also with clients connected, nothing goes to the tray
  // even where there is one, the size is neither kept nor restored, and the help pages go to the
  // browser.
  void everyNewSwitchOffBehavesAsBefore() {
    Desktop().TrayAvailable = true;
    FPreference.FWindowGeometry = "not looked at";
    NewForm();
    QVERIFY(!Form().Tray());
    QCOMPARE(Form().size(), QSize(771, 593));
    Form().HelpAction()->trigger();
    QCOMPARE(Desktop().OpenedUrls.size(), std::size_t(1));
    QVERIFY(!Form().findChild<ui::TManualWindow*>());

    Start();
    Connect();
    QVERIFY(Form().close());
    QVERIFY(Desktop().Questions.empty());
    QVERIFY(!Form().isVisible());
    QVERIFY(!Form().Server().Active());
    QVERIFY(StoppingLogged());
    QCOMPARE(FClosed->count(), 1);
    QCOMPARE(FPreference.FWindowGeometry, std::string("not looked at"));
  }

  // Asking is on: without clients (or with the server stopped) closing ends at once; with a client
  // connected the question comes, No keeps the window and the server, Yes ends both.
  void closingWithClientsAsksFirst() {
    FPreference.FAskBeforeClosing = true;
    NewForm();
    QVERIFY(Form().close());  // stopped
    QVERIFY(Desktop().Questions.empty());
    QCOMPARE(FClosed->count(), 1);

    NewForm();
    Start();
    QVERIFY(Form().close());  // running, nobody connected
    QVERIFY(Desktop().Questions.empty());
    QVERIFY(!Form().Server().Active());
    QCOMPARE(FClosed->count(), 1);

    NewForm();
    Start();
    Connect();
    Desktop().Answers = {false};
    QVERIFY(!Form().close());
    QCOMPARE(Desktop().Questions, std::vector<QString>({ui::CloseQuestionText(1)}));
    QVERIFY(Desktop().Questions.front().contains("1명"));
    QVERIFY(Form().isVisible());
    QVERIFY(Form().Server().Active());
    QVERIFY(!StoppingLogged());
    QCOMPARE(FClosed->count(), 0);
    QVERIFY(Client().Command("NOOP").startsWith("200"));  // still served

    // Exit asks the same.
    Desktop().Answers = {false};
    Form().ExitAction()->trigger();
    QCOMPARE(Desktop().Questions.size(), std::size_t(2));
    QVERIFY(Form().isVisible());

    Desktop().Answers = {true};
    QVERIFY(Form().close());
    QVERIFY(!Form().isVisible());
    QVERIFY(!Form().Server().Active());
    QVERIFY(StoppingLogged());
    QCOMPARE(FClosed->count(), 1);
  }

  // A stop signal or the end of the session closes without a question.
  void closeNowNeverAsks() {
    FPreference.FAskBeforeClosing = true;
    FPreference.FTrayIcon = true;
    Desktop().TrayAvailable = true;
    NewForm();
    Start();
    Connect();
    Form().CloseNow();
    QVERIFY(Desktop().Questions.empty());
    QVERIFY(!Form().Server().Active());
    QCOMPARE(FClosed->count(), 1);
  }

  // With the tray icon on and a tray on the desktop, closing the window of a running server hides
  // it there and the server goes on; the tray's menu shows the window again, stops and starts the
  // server, and ends the program (asking first when clients would be cut off).
  void trayKeepsTheServerRunning() {
    FPreference.FTrayIcon = true;
    FPreference.FAskBeforeClosing = true;
    Desktop().TrayAvailable = true;
    NewForm();
    ui::TTrayIcon* tray = Form().Tray();
    QVERIFY(tray);
    QCOMPARE(MenuTexts(tray->Menu()), QStringList({"서버 중지됨", "-", "창 보이기(&W)", "-", "서버 시작(&S)",
                                                   "서버 중지(&T)", "-", "끝내기(&X)"}));
    QVERIFY(!tray->ShowsRunning());
    QCOMPARE(tray->Icon().toolTip(), QString("KOBIX Server\n서버 중지됨"));
    QVERIFY(tray->StartAction()->isEnabled());
    QVERIFY(!tray->StopAction()->isEnabled());

    tray->StartAction()->trigger();
    QVERIFY(Form().Server().Active());
    const QString address = QString("ftp://10.1.2.3:%1/").arg(Port());
    QTRY_COMPARE_WITH_TIMEOUT(tray->Icon().toolTip(), "KOBIX Server\n서버 실행 중: " + address, WaitBound);
    QVERIFY(tray->ShowsRunning());
    QCOMPARE(tray->Menu().actions().front()->text(), "서버 실행 중: " + address);
    QVERIFY(!tray->StartAction()->isEnabled());
    QVERIFY(tray->StopAction()->isEnabled());
    QVERIFY(tray->Icon().icon().pixmap(32).toImage() != ui::TrayPicture(false).pixmap(32).toImage());

    Connect();
    QVERIFY(!Form().close());  // into the tray, no question
    QVERIFY(Desktop().Questions.empty());
    QVERIFY(!Form().isVisible());
    QVERIFY(Form().Server().Active());
    QCOMPARE(FClosed->count(), 0);
    QVERIFY(Client().Command("NOOP").startsWith("200"));

    tray->ShowWindowAction()->trigger();
    QVERIFY(Form().isVisible());
    QVERIFY(!Form().close());
    QVERIFY(!Form().isVisible());

    tray->StopAction()->trigger();
    QVERIFY(!Form().Server().Active());
    QVERIFY(StoppingLogged());
    QTRY_COMPARE_WITH_TIMEOUT(tray->Icon().toolTip(), QString("KOBIX Server\n서버 중지됨"), WaitBound);
    QVERIFY(!tray->ShowsRunning());
    QVERIFY(tray->StartAction()->isEnabled());
    tray->StartAction()->trigger();
    QVERIFY(Form().Server().Active());
    Connect();

    // 끝내기 ends the program from the tray, asking first: No keeps everything, Yes ends it.
    Desktop().Answers = {false};
    tray->QuitAction()->trigger();
    QCOMPARE(Desktop().Questions.size(), std::size_t(1));
    QVERIFY(Form().Server().Active());
    QCOMPARE(FClosed->count(), 0);
    Desktop().Answers = {true};
    tray->QuitAction()->trigger();
    QVERIFY(!Form().Server().Active());
    QCOMPARE(FClosed->count(), 1);
  }

  // The tray icon comes and goes with the setting, and only where the desktop has a tray; a
  // stopped server's window closes for good even with the icon.
  void trayFollowsTheSettingAndTheDesktop() {
    FPreference.FTrayIcon = true;
    NewForm();
    QVERIFY(!Form().Tray());  // no tray on this desktop
    Start();
    QVERIFY(Form().close());  // nothing to hide into
    QCOMPARE(FClosed->count(), 1);

    Desktop().TrayAvailable = true;
    FPreference.FTrayIcon = false;
    NewForm();
    QVERIFY(!Form().Tray());
    FPreference.FTrayIcon = true;
    Form().ApplySettings();
    QVERIFY(Form().Tray());
    QVERIFY(Form().close());  // stopped: it closes
    QCOMPARE(FClosed->count(), 1);

    NewForm();
    Start();
    FPreference.FTrayIcon = false;
    Form().ApplySettings();
    QVERIFY(!Form().Tray());
    QVERIFY(Form().close());
    QVERIFY(!Form().Server().Active());
  }

  // The size and position are kept when the window closes and come back at the next start; with
  // the switch off nothing is kept and a kept one is not used.
  void geometryIsRememberedWithTheSwitch() {
    FPreference.FRememberWindow = true;
    NewForm();
    const QRect chosen(40, 50, 640, 480);
    Form().setGeometry(chosen);
    QTRY_COMPARE_WITH_TIMEOUT(Form().geometry(), chosen, WaitBound);
    QVERIFY(Form().close());
    QVERIFY(!FPreference.FWindowGeometry.empty());

    NewForm();
    QTRY_COMPARE_WITH_TIMEOUT(Form().geometry(), chosen, WaitBound);
    FForm.reset();

    FPreference.FRememberWindow = false;
    const std::string kept = FPreference.FWindowGeometry;
    NewForm();
    QCOMPARE(Form().size(), QSize(771, 593));
    Form().setGeometry(QRect(10, 20, 500, 400));
    QVERIFY(Form().close());
    QCOMPARE(FPreference.FWindowGeometry, kept);
  }

  // Where no browser takes the address, the help items open the manual in a window of the
  // program that names the address; a second time the same window comes back.
  void helpOpensTheManualWithoutABrowser() {
    NewForm();
    Desktop().BrowserWorks = false;
    QList<QAction*> items{Form().HelpAction()};
    for (QAction* page : Form().WebPageActions()) items << page;
    for (QAction* item : items) {
      item->trigger();
      const QUrl tried = Desktop().OpenedUrls.back();
      QCOMPARE(tried.scheme(), QString("https"));
      const auto windows = Form().findChildren<ui::TManualWindow*>();
      QCOMPARE(windows.size(), qsizetype(1));
      ui::TManualWindow& manual = *windows.front();
      QVERIFY(manual.isVisible());
      QVERIFY(manual.AddressLabel()->isVisible());
      QVERIFY(manual.AddressLabel()->text().contains(tried.toString()));
      QCOMPARE(manual.Browser()->documentTitle(), QString("KOBIX Server 도움말"));
      QVERIFY(manual.Browser()->toPlainText().contains("트레이"));
    }
    QCOMPARE(Desktop().OpenedUrls.size(), std::size_t(items.size()));

    // With a browser, the page goes there and no window opens.
    Form().findChild<ui::TManualWindow*>()->close();
    Desktop().BrowserWorks = true;
    Form().HelpAction()->trigger();
    QVERIFY(!Form().findChild<ui::TManualWindow*>()->isVisible());
  }
};

int RunCloseAndTrayTests(int argc, char** argv) {
  CloseAndTrayTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CloseAndTrayTest.moc"
