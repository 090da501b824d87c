#include "platform/QrCode.h"
#include "platform/Socket.h"
#include "settings/IPAddrMonUnit.h"
#include "ui/ConnectPanel.h"
#include "ui/MainForm.h"
#include "ui/NoticeBar.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <mutex>

#include "ui/QrDecode.h"

// The connect panel: off unless the user switches it on (and then remembered); while the server
// runs, the addresses to type with the listened port, the QR code of the selected one as a reader
// decodes it, the copy button and the account; the addresses follow the machine's.

using namespace kobix;

namespace {

constexpr int WaitBound = 60000;  // a hang detector, not a speed limit

QStringList Items(const QComboBox& ABox) {
  QStringList items;
  for (int i = 0; i < ABox.count(); ++i) items << ABox.itemText(i);
  return items;
}

/// Addresses a test sets, handed to the address monitor as its sources.
class TFakeAddresses {
 public:
  void Set(std::vector<std::string> AIPv4, std::vector<std::string> AIPv6) {
    std::lock_guard lock(FLock);
    FIPv4 = std::move(AIPv4);
    FIPv6 = std::move(AIPv6);
  }
  void Attach(settings::TIdIPAddrMon& AMonitor) {
    AMonitor.SetAddressSource([this] {
      std::lock_guard lock(FLock);
      return FIPv4;
    });
    AMonitor.SetIPv6AddressSource([this] {
      std::lock_guard lock(FLock);
      return FIPv6;
    });
  }

 private:
  std::mutex FLock;
  std::vector<std::string> FIPv4, FIPv6;
};

}  // namespace

class ConnectPanelTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir FFolder;
  settings::TPreference FPreference;
  // Made by a test that needs it; it outlives the window, which lets go of it when it goes.
  std::unique_ptr<settings::TIdIPAddrMon> FMonitor;
  std::unique_ptr<ui::TMainForm> FForm;

  ui::TMainForm& Form() { return *FForm; }
  ui::TConnectPanel& Panel() { return *FForm->ConnectPanel(); }
  QString Address(const char* AIP) { return QString("ftp://%1:%2/").arg(AIP).arg(Form().Server().BoundPort()); }

  void MakeForm() {
    FForm = std::make_unique<ui::TMainForm>(FPreference, std::vector<std::string>{"192.0.2.10", "198.51.100.7"});
    FForm->show();
  }
  void Start() {
    Form().StartAction()->trigger();
    QVERIFY(Form().Server().Active());
  }
  // The QR code the panel shows, as a reader decodes it.
  QString DecodedQrCode() {
    const std::optional<QString> text = test::DecodeQrCode(Panel().QrCode()->pixmap().toImage());
    return text.value_or("(no QR code read)");
  }

 private slots:
  void init() {
    FPreference = {};
    FPreference.FAllowAnonymous = true;
    FPreference.FReadOnly = true;
    FPreference.FPort = 0;
    FPreference.FMaxUsers = 5;
    FPreference.FDirList = {{"Home", FFolder.path().toStdString()}};
    MakeForm();
  }
  void cleanup() {
    FForm.reset();
    FMonitor.reset();
  }

  void offItLeavesTheWindowAsItWas() {
    // Off by default: no panel, the user list in the splitter's first place at its width, the log
    // filling the rest with the hidden notice bar taking no room.
    QVERIFY(!Form().ConnectPanelAction()->isChecked());
    QVERIFY(!Form().ConnectPanel());
    QVERIFY(!Form().findChild<ui::TConnectPanel*>());
    auto* splitter = qobject_cast<QSplitter*>(Form().centralWidget());
    QVERIFY(splitter);
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(splitter->widget(0), Form().UserList());
    QCOMPARE(Form().UserList()->maximumWidth(), 200);
    QVERIFY(!Form().NoticeBar()->isVisible());
    QCOMPARE(Form().LogList()->geometry(), Form().LogList()->parentWidget()->rect());
    const QRect users = Form().UserList()->geometry();
    const QRect log = Form().LogList()->parentWidget()->geometry();
    QCOMPARE(users.left(), 0);
    QCOMPARE(users.height(), log.height());

    // Switched on and off again, everything is back in its place and size.
    Form().ConnectPanelAction()->trigger();
    QVERIFY(Form().ConnectPanel());
    QVERIFY(FPreference.FShowConnectPanel);
    Form().ConnectPanelAction()->trigger();
    QVERIFY(!Form().ConnectPanel());
    QVERIFY(!FPreference.FShowConnectPanel);
    QCoreApplication::processEvents();
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(splitter->widget(0), Form().UserList());
    QCOMPARE(Form().UserList()->geometry(), users);
    QCOMPARE(Form().LogList()->parentWidget()->geometry(), log);
  }

  void switchedOnItIsRememberedInTheSettings() {
    FPreference.FShowConnectPanel = true;
    MakeForm();
    QVERIFY(Form().ConnectPanelAction()->isChecked());
    QVERIFY(Form().ConnectPanel());
    auto* column = Form().findChild<QSplitter*>("UserColumn");
    QVERIFY(column);
    QCOMPARE(Form().UserList()->parentWidget(), column);
    // The column is as wide as the user list is without the panel.
    QCoreApplication::processEvents();
    QCOMPARE(column->width(), 200);
    QCOMPARE(Form().ConnectPanel()->width(), 200);
  }

  void showsTheAddressesTheirQrCodeAndTheAccountWhileRunning() {
    if (!test::HaveZbarimg()) QSKIP("zbarimg (Debian zbar-tools) reads the QR code back; it is not installed");
    Form().SetConnectPanelShown(true);
    // Stopped: it says so, and shows no address.
    QVERIFY(Panel().State()->isVisibleTo(&Panel()));
    QVERIFY(Panel().State()->text().contains("서버가 멈춰 있습니다"));
    QVERIFY(!Panel().Addresses()->isVisibleTo(&Panel()));
    QVERIFY(!Panel().QrCode()->isVisibleTo(&Panel()));

    Start();
    QTRY_COMPARE_WITH_TIMEOUT(Items(*Panel().Addresses()),
                              QStringList({Address("192.0.2.10"), Address("198.51.100.7")}), WaitBound);
    QVERIFY(!Panel().State()->isVisibleTo(&Panel()));
    QCOMPARE(Panel().SelectedAddress(), Address("192.0.2.10"));
    QCOMPARE(DecodedQrCode(), Address("192.0.2.10"));
    QCOMPARE(Panel().Account()->text(), QString("계정: anonymous (익명)"));

    // A crisp code: whole pixels per module, black and white only, with the light margin.
    const QImage picture = Panel().QrCode()->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const int grey = qGray(picture.pixel(x, y));
        QVERIFY2(grey == 0 || grey == 255, qPrintable(QString("grey %1 at %2,%3").arg(grey).arg(x).arg(y)));
      }
    const int side = platform::TQrCode::Encode(Address("192.0.2.10").toStdString()).Size() + 8;
    QCOMPARE(picture.width() % side, 0);
    QVERIFY(picture.width() <= ui::TConnectPanel::QrWidth);
    for (int i = 0; i < picture.width(); ++i) QCOMPARE(qGray(picture.pixel(i, 0)), 255);

    // The second address: its code and its copy.
    Panel().Addresses()->setCurrentIndex(1);
    QCOMPARE(DecodedQrCode(), Address("198.51.100.7"));
    Panel().CopyButton()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), Address("198.51.100.7"));

    // The account of the settings in effect.
    Form().Preference().FAllowAnonymous = false;
    Form().Preference().FUsername = "me";
    Form().ApplySettings();
    QTRY_COMPARE_WITH_TIMEOUT(Panel().Account()->text(), QString("계정: me"), WaitBound);
    Form().Preference().FAllowAnonymous = true;
    Form().ApplySettings();
    QTRY_COMPARE_WITH_TIMEOUT(Panel().Account()->text(), QString("계정: anonymous (익명)\n또는 me"), WaitBound);

    Form().StopAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(Panel().State()->isVisibleTo(&Panel()), WaitBound);
    QVERIFY(!Panel().Addresses()->isVisibleTo(&Panel()));
    QVERIFY(!Panel().Account()->isVisibleTo(&Panel()));
  }

  void addressesFollowTheMachinesAddresses() {
    if (!test::HaveZbarimg()) QSKIP("zbarimg (Debian zbar-tools) reads the QR code back; it is not installed");
    const bool ipv6 = platform::IPv6Supported();
    TFakeAddresses addresses;
    addresses.Set({"192.0.2.10"}, {"2001:db8::10"});
    FMonitor = std::make_unique<settings::TIdIPAddrMon>();
    settings::TIdIPAddrMon& monitor = *FMonitor;
    addresses.Attach(monitor);
    monitor.ForceCheck();
    FForm.reset();
    FPreference.FIPv6 = ipv6;
    FPreference.FShowConnectPanel = true;
    MakeForm();
    Form().FollowAddresses(monitor);
    Start();
    const auto expected = [&](QStringList AIPv4, QStringList AIPv6) {
      QStringList all;
      for (const QString& address : AIPv4) all << Address(qPrintable(address));
      if (ipv6)
        for (const QString& address : AIPv6) all << Address(qPrintable("[" + address + "]"));
      return all;
    };
    QTRY_COMPARE_WITH_TIMEOUT(Items(*Panel().Addresses()), expected({"192.0.2.10"}, {"2001:db8::10"}), WaitBound);

    // A reconnect gives the machine another address: the list and the code follow; the address
    // that was selected stays selected while it is still there.
    if (ipv6) Panel().Addresses()->setCurrentIndex(1);
    addresses.Set({"192.0.2.77", "192.0.2.10"}, {"2001:db8::10"});
    monitor.ForceCheck();
    QTRY_COMPARE_WITH_TIMEOUT(Items(*Panel().Addresses()), expected({"192.0.2.77", "192.0.2.10"}, {"2001:db8::10"}),
                              WaitBound);
    QCOMPARE(Panel().SelectedAddress(), ipv6 ? Address("[2001:db8::10]") : Address("192.0.2.77"));
    QCOMPARE(DecodedQrCode(), Panel().SelectedAddress());

    // The selected one goes: the first is selected, and shown.
    addresses.Set({"192.0.2.77"}, {});
    monitor.ForceCheck();
    QTRY_COMPARE_WITH_TIMEOUT(Items(*Panel().Addresses()), expected({"192.0.2.77"}, {}), WaitBound);
    QCOMPARE(Panel().SelectedAddress(), Address("192.0.2.77"));
    QCOMPARE(DecodedQrCode(), Address("192.0.2.77"));

    // No address at all: the panel says so instead of showing an empty code.
    addresses.Set({}, {});
    monitor.ForceCheck();
    QTRY_VERIFY_WITH_TIMEOUT(Panel().State()->isVisibleTo(&Panel()), WaitBound);
    QVERIFY(Panel().State()->text().contains("주소를 찾지 못했습니다"));
    QVERIFY(!Panel().QrCode()->isVisibleTo(&Panel()));

    FForm.reset();
    addresses.Set({"192.0.2.1"}, {});
    monitor.ForceCheck();  // the window is gone: the monitor no longer calls into it
  }
};

int RunConnectPanelTests(int argc, char** argv) {
  ConnectPanelTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ConnectPanelTest.moc"
