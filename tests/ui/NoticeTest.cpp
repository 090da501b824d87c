#include "host/StartFailure.h"
#include "ui/MainForm.h"
#include "ui/NoticeBar.h"
#include "ui/ServerNotices.h"

#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

// The notice above the log: a failed start names its cause in Korean (and for a port below 1024
// refused for want of the capability, offers another port and says how to allow the port), and a
// settings change that waits for a restart says so and offers the restart. The log keeps its lines.

using namespace kobix;

namespace {

constexpr int WaitBound = 60000;  // a hang detector, not a speed limit

QStringList StoredTexts(log::TServerLog& ALogs) {
  QStringList texts;
  for (const auto& item : ALogs.Clone()) texts << QString::fromStdString(item->GetLog());
  return texts;
}

QStringList Captions(const ui::TNoticeBar& ABar) {
  QStringList captions;
  for (const QPushButton* button : ABar.Buttons()) captions << button->text();
  return captions;
}

// A port nothing listens on now.
uint16_t FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::AnyIPv4, 0)) return 0;
  return probe.serverPort();
}

bool Answers(uint16_t APort) {
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", APort);
  return socket.waitForConnected(WaitBound);
}

}  // namespace

class NoticeTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir FFolder;
  settings::TPreference FPreference;
  std::unique_ptr<ui::TMainForm> FForm;

  ui::TMainForm& Form() { return *FForm; }
  ui::TNoticeBar& Bar() { return *FForm->NoticeBar(); }
  QString Notice() { return Bar().Text()->text(); }
  bool Shown() { return Bar().isVisibleTo(FForm.get()); }
  uint16_t Port() { return Form().Server().BoundPort(); }

  void ChangeSettings(const std::function<void(settings::TPreference&)>& AChange) {
    Form().OnShowPreferences = [AChange](ui::TMainForm& AForm) {
      AChange(AForm.Preference());
      return true;
    };
    Form().PreferencesAction()->trigger();
  }

 private slots:
  void init() {
    FPreference = {};
    FPreference.FAllowAnonymous = true;
    FPreference.FReadOnly = true;
    FPreference.FPort = 0;
    FPreference.FMaxUsers = 5;
    FPreference.FDirList = {{"Home", FFolder.path().toStdString()}};
    FForm = std::make_unique<ui::TMainForm>(FPreference, std::vector<std::string>{"192.0.2.10"});
    FForm->show();
  }
  void cleanup() { FForm.reset(); }

  void aPortChangeWhileRunningWaitsForTheRestartItOffers() {
    Form().StartAction()->trigger();
    const uint16_t first = Port();
    QVERIFY(first != 0);
    QCOMPARE(Form().StatusPanel(2)->text(), QString("Port : %1").arg(first));

    // Settings the running server takes at once: nothing to say.
    ChangeSettings([](settings::TPreference& APreference) { APreference.FReadOnly = false; });
    QVERIFY(!Shown());

    const uint16_t second = FreePort();
    ChangeSettings([second](settings::TPreference& APreference) { APreference.FPort = second; });
    QVERIFY(Shown());
    QCOMPARE(Bar().Kind(), ui::TNoticeBar::TKind::nkInformation);
    QVERIFY2(Notice().contains("다시 시작하면 적용됩니다"), qPrintable(Notice()));
    QVERIFY2(Notice().contains(QString("포트 %1 → %2").arg(first).arg(second)), qPrintable(Notice()));
    QCOMPARE(Captions(Bar()), QStringList({"지금 다시 시작"}));
    // Still listening where it was, and the status bar says so.
    QCOMPARE(Port(), first);
    QCOMPARE(Form().StatusPanel(2)->text(), QString("Port : %1").arg(first));
    QVERIFY(Answers(first));

    // IPv6 too waits for a start.
    ChangeSettings([](settings::TPreference& APreference) { APreference.FIPv6 = true; });
    QVERIFY2(Notice().contains("IPv6 켜기"), qPrintable(Notice()));
    // Changed back, nothing waits.
    ChangeSettings([](settings::TPreference& APreference) {
      APreference.FIPv6 = false;
      APreference.FPort = 0;
    });
    QVERIFY(!Shown());
    ChangeSettings([second](settings::TPreference& APreference) { APreference.FPort = second; });
    QVERIFY(Shown());

    const qsizetype logged = StoredTexts(Form().Logs()).size();
    Bar().Buttons().front()->click();
    QVERIFY(Form().Server().Active());
    QCOMPARE(Port(), second);
    QCOMPARE(Form().StatusPanel(2)->text(), QString("Port : %1").arg(second));
    QVERIFY(!Shown());
    QVERIFY(Answers(second));
    QCOMPARE(StoredTexts(Form().Logs()).mid(logged),
             QStringList({"Stopping KOBIX server.", "Starting KOBIX server.", "Server started successfully."}));

    // A notice left standing goes when the server stops: the next start takes every setting.
    ChangeSettings([](settings::TPreference& APreference) { APreference.FPort = 0; });
    QVERIFY(Shown());
    Form().StopAction()->trigger();
    QVERIFY(!Shown());
    QCOMPARE(Form().StatusPanel(2)->text(), QString("Port : 0"));
  }

  void aFailedStartNamesItsCause_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("says");
    QTest::newRow("port in use") << "in use"
                                 << "다른 프로그램이 이미 포트 %1에서 연결을 받고 있습니다";
    QTest::newRow("no TCP port") << "70000"
                                 << "설정의 포트 번호(70000)는 쓸 수 없습니다";
    QTest::newRow("TLS files") << "tls"
                               << "FTPS 인증서나 키 파일을 쓸 수 없습니다";
  }

  void aFailedStartNamesItsCause() {
    QFETCH(QString, cause);
    QFETCH(QString, says);
    QTcpServer holder;
    if (cause == "in use") {
      QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
      FPreference.FPort = holder.serverPort();
      says = says.arg(holder.serverPort());
    } else if (cause == "70000") {
      FPreference.FPort = 70000;
    } else {
      FPreference.FTlsMode = 1;
      FPreference.FTlsCertFile = FFolder.filePath("missing.pem").toStdString();
      FPreference.FTlsKeyFile = FFolder.filePath("missing-key.pem").toStdString();
    }
    Form().StartAction()->trigger();
    QVERIFY(!Form().Server().Active());
    QVERIFY(Shown());
    QCOMPARE(Bar().Kind(), ui::TNoticeBar::TKind::nkWarning);
    QVERIFY2(Notice().startsWith("서버를 시작하지 못했습니다."), qPrintable(Notice()));
    QVERIFY2(Notice().contains(says), qPrintable(Notice()));
    QVERIFY(Captions(Bar()).isEmpty());
    QVERIFY(!Bar().Command()->isVisibleTo(&Bar()));
    // The log keeps its lines as before: the start, then the error as it was raised.
    const QStringList logged = StoredTexts(Form().Logs());
    QCOMPARE(logged.size(), 2);
    QCOMPARE(logged.front(), QString("Starting KOBIX server."));
    QVERIFY(logged.back().startsWith("Server exception with \""));

    // Put right, the next start succeeds and the notice goes.
    holder.close();
    FPreference.FPort = 0;
    FPreference.FTlsMode = 0;
    Form().StartAction()->trigger();
    QVERIFY(Form().Server().Active());
    QVERIFY(!Shown());
  }

  void thePortButtonsCaptionReadsAsKorean() {
    QCOMPARE(ui::StartOnPortCaption(2121), QString("포트 2121로 시작"));
    QCOMPARE(ui::StartOnPortCaption(2123), QString("포트 2123으로 시작"));
    QCOMPARE(ui::StartOnPortCaption(2126), QString("포트 2126으로 시작"));
    QCOMPARE(ui::StartOnPortCaption(2130), QString("포트 2130으로 시작"));
    QCOMPARE(ui::StartOnPortCaption(2128), QString("포트 2128로 시작"));
  }

  // Port 21 refused as it is for an ordinary user without the capability. Run as root (or with the
  // capability), the test runs itself again as the user nobody, who has none.
  void aPortBelow1024RefusedOffersAnotherPortAndTheWayToAllowIt() {
    QTcpServer probe;
    if (probe.listen(QHostAddress::AnyIPv4, 21) || probe.serverError() != QAbstractSocket::SocketAccessError) {
      probe.close();
      if (geteuid() != 0)
        QSKIP("this user may bind port 21 (it has the capability) and cannot drop it: run the test as another user");
      const QString setpriv = QStandardPaths::findExecutable("setpriv");
      if (setpriv.isEmpty()) QSKIP("setpriv (util-linux) is needed to run the test as the user nobody");
      QProcess child;
      child.setProcessChannelMode(QProcess::MergedChannels);
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("HOME", "/tmp");
      environment.remove("XDG_RUNTIME_DIR");
      child.setProcessEnvironment(environment);
      child.setWorkingDirectory("/");
      child.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--inh-caps=-all", "--",
                            QCoreApplication::applicationFilePath(), "Notice",
                            "aPortBelow1024RefusedOffersAnotherPortAndTheWayToAllowIt"});
      QVERIFY(child.waitForFinished(WaitBound));
      const QString output = QString::fromUtf8(child.readAll());
      if (child.exitCode() == 126 || child.exitCode() == 127)
        QSKIP(qPrintable("the user nobody cannot run this test program here:\n" + output));
      QVERIFY2(child.exitCode() == 0, qPrintable(output));
      QVERIFY2(output.contains("PASS   : NoticeTest::aPortBelow1024"), qPrintable(output));
      return;
    }

    // 2121 taken by someone else: the next free port after it is offered, and named on the button.
    QTcpServer holder;
    const bool holding = holder.listen(QHostAddress::AnyIPv4, host::UnprivilegedPort);
    const uint16_t offered = host::UnprivilegedPortOffer();
    QVERIFY(offered != 0);
    if (holding) QVERIFY(offered > host::UnprivilegedPort);

    FPreference.FPort = 21;
    Form().StartAction()->trigger();
    QVERIFY(!Form().Server().Active());
    QVERIFY(Shown());
    QVERIFY2(Notice().contains("1024보다 작은 포트는 허락을 받은 프로그램만 열 수 있습니다"), qPrintable(Notice()));
    QVERIFY(Bar().Command()->isVisibleTo(&Bar()));
    QCOMPARE(Bar().Command()->text(),
             "sudo setcap cap_net_bind_service=+ep " + QCoreApplication::applicationFilePath());
    QVERIFY2(Notice().contains("Debian 패키지로 설치했다면 이미 허락되어 있습니다"), qPrintable(Notice()));
    Bar().CopyCommandButton()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), Bar().Command()->text());
    QVERIFY2(Notice().contains(QString("포트 %1에서 바로 시작합니다").arg(offered)), qPrintable(Notice()));
    QCOMPARE(Captions(Bar()), QStringList({ui::StartOnPortCaption(offered)}));
    QCOMPARE(Form().StatusPanel(2)->text(), QString("Port : 21"));
    QCOMPARE(StoredTexts(Form().Logs()),
             QStringList({"Starting KOBIX server.",
                          "Server exception with \"Port 21: Could not bind socket. Permission denied.\""}));

    Bar().Buttons().front()->click();
    QVERIFY(Form().Server().Active());
    QCOMPARE(Port(), offered);
    QCOMPARE(FPreference.FPort, int(offered));  // kept, so the next start and the status bar agree
    QCOMPARE(Form().StatusPanel(2)->text(), QString("Port : %1").arg(offered));
    QVERIFY(!Shown());
    QVERIFY(Answers(offered));

    // With 2121 free, the button says "포트 2121로 시작" and starts there.
    Form().StopAction()->trigger();
    if (!holding) return;  // someone else has 2121
    holder.close();
    FPreference.FPort = 21;
    Form().StartAction()->trigger();
    QCOMPARE(Captions(Bar()), QStringList({"포트 2121로 시작"}));
    Bar().Buttons().front()->click();
    QVERIFY(Form().Server().Active());
    QCOMPARE(Port(), host::UnprivilegedPort);
  }

  void theCloseButtonDismissesANotice() {
    FPreference.FPort = 70000;
    Form().StartAction()->trigger();
    QVERIFY(Shown());
    Bar().CloseButton()->click();
    QVERIFY(!Shown());
  }
};

int RunNoticeTests(int argc, char** argv) {
  NoticeTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "NoticeTest.moc"
