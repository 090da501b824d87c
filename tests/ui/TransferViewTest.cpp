#include "ui/MainForm.h"
#include "ui/ThroughputGraph.h"
#include "ui/TransferView.h"
#include "ui/UserListModel.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

#include "common/DataConnection.h"
#include "common/FtpTestClient.h"

// The transfer view: off unless the user switches it on (then remembered), and with it off the
// user list has today's columns; on, a real download shows its file and progress in the client's
// row while it runs, and the row's transfer cells clear when it ends.

using namespace kobix;

namespace {

constexpr int WaitBound = 60000;              // a hang detector, not a speed limit
constexpr qint64 BigSize = 24 * 1024 * 1024;  // far more than loopback's socket buffers hold

QStringList Headers(const QTreeView& AView) {
  QStringList headers;
  for (int column = 0; column < AView.model()->columnCount(); ++column)
    headers << AView.model()->headerData(column, Qt::Horizontal).toString();
  return headers;
}

}  // namespace

class TransferViewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir FFolder;
  settings::TPreference FPreference;
  std::unique_ptr<ui::TMainForm> FForm;

  QTreeView& Users() { return *FForm->UserList(); }
  QString Cell(int ARow, int AColumn) { return Users().model()->index(ARow, AColumn).data().toString(); }
  QVariant Progress(int ARow) {
    return Users().model()->index(ARow, ui::TUserListModel::colProgress).data(ui::TUserListModel::ProgressRole);
  }

  void MakeForm() {
    FForm = std::make_unique<ui::TMainForm>(FPreference, std::vector<std::string>{"10.1.2.3"});
    FForm->show();
  }
  uint16_t Start() {
    FForm->StartAction()->trigger();
    return FForm->Server().BoundPort();
  }

  /// A client that downloads the big file, reads a little of it and then nothing, so that the
  /// transfer stays in progress until the test reads the rest.
  struct TDownload {
    std::unique_ptr<test::TFtpTestClient> Client;
    platform::TSocket Data;
  };
  TDownload BeginDownload(uint16_t APort) {
    TDownload download;
    download.Client = test::TFtpTestClient::LoggedIn(APort, "anonymous", "me@example.com");
    download.Client->Command("TYPE I");
    download.Data = test::OpenPassive(*download.Client);
    if (download.Client->Command("RETR /Home/big.bin").Code != 150) throw std::runtime_error("no 150");
    if (test::ReadSome(download.Data, 65536).size() != 65536) throw std::runtime_error("no data");
    return download;
  }
  void FinishDownload(TDownload& ADownload) {
    QCOMPARE(test::ReadAll(ADownload.Data).size() + 65536, static_cast<size_t>(BigSize));
    QCOMPARE(ADownload.Client->ReadReply().Code, 226);
  }

 private slots:
  void initTestCase() {
    QFile file(FFolder.filePath("big.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(BigSize, 'x')), BigSize);
  }
  void init() {
    FPreference = {};
    FPreference.FAllowAnonymous = true;
    FPreference.FReadOnly = true;
    FPreference.FPort = 0;
    FPreference.FMaxUsers = 5;
    FPreference.FDirList = {{"Home", FFolder.path().toStdString()}};
  }
  void cleanup() { FForm.reset(); }

  // Off: the user list, the status bar and the menu's state are what they were before the view
  // existed, also during a transfer.
  void offByDefaultTheUserListHasTodaysColumns() {
    MakeForm();
    QAction* action = FForm->TransfersAction();
    QCOMPARE(action->text(), QString("전송 보기(&R)"));
    QVERIFY(action->isCheckable());
    QVERIFY(!action->isChecked());
    QMenu* view = nullptr;
    for (QAction* menu : FForm->menuBar()->actions())
      if (menu->text() == "보기(&V)") view = menu->menu();
    QVERIFY(view);
    QVERIFY(view->actions().contains(action));
    QVERIFY(!FForm->TransferView());

    TDownload download = BeginDownload(Start());
    QVERIFY(QTest::qWaitFor([&] { return Users().model()->rowCount() == 2; }, WaitBound));
    QTest::qWait(3 * ui::TTransferView::SampleIntervalMs);
    QCOMPARE(Headers(Users()), (QStringList{"아이피", "포트"}));
    QCOMPARE(Users().model()->columnCount(), 2);
    QCOMPARE(Users().maximumWidth(), 200);
    QCOMPARE(Users().header()->sectionResizeMode(0), QHeaderView::Stretch);
    QVERIFY(!FForm->findChild<QLabel*>("TransferRate"));
    QVERIFY(!FForm->findChild<ui::TThroughputGraph*>());
    FinishDownload(download);
    QVERIFY(!FPreference.FShowTransfers);
  }

  void aDownloadShowsItsFileAndProgressUntilItEnds() {
    MakeForm();
    FForm->TransfersAction()->trigger();
    QVERIFY(FPreference.FShowTransfers);
    QVERIFY(FForm->TransferView());
    QCOMPARE(Headers(Users()), (QStringList{"아이피", "포트", "사용자", "파일", "진행", "전송량", "속도"}));
    QLabel* rate = FForm->findChild<QLabel*>("TransferRate");
    QVERIFY(rate);
    QVERIFY(FForm->statusBar()->findChild<ui::TThroughputGraph*>());

    TDownload download = BeginDownload(Start());
    const uint16_t port = download.Client->Socket().LocalAddress().Port;
    QVERIFY(QTest::qWaitFor([&] { return Cell(1, ui::TUserListModel::colFile) == "↓ big.bin"; }, WaitBound));
    QCOMPARE(Users().model()->index(1, ui::TUserListModel::colFile).data(Qt::ToolTipRole).toString(),
             QString("/Home/big.bin"));
    QCOMPARE(Cell(1, ui::TUserListModel::colPort), QString::number(port));
    QCOMPARE(Cell(1, ui::TUserListModel::colUser), QString("anonymous"));
    const QVariant progress = Progress(1);
    QVERIFY(progress.isValid());
    QVERIFY2(progress.toInt() >= 0 && progress.toInt() < 100, qPrintable(progress.toString()));
    QVERIFY(Cell(1, ui::TUserListModel::colBytes).endsWith("/ 24.0 MB"));
    QVERIFY(Cell(1, ui::TUserListModel::colRate).endsWith("/s"));
    QVERIFY(rate->text().startsWith("전송 속도 : "));
    // The "모두보기" row shows no transfer.
    QVERIFY(!Progress(0).isValid());

    FinishDownload(download);
    QVERIFY(QTest::qWaitFor([&] { return Cell(1, ui::TUserListModel::colFile).isEmpty(); }, WaitBound));
    QVERIFY(!Progress(1).isValid());
    QCOMPARE(Cell(1, ui::TUserListModel::colUser), QString("anonymous"));  // the client stays

    // Off again: the columns and widgets go, and the setting follows.
    FForm->TransfersAction()->trigger();
    QVERIFY(!FPreference.FShowTransfers);
    QVERIFY(!FForm->TransferView());
    QCOMPARE(Headers(Users()), (QStringList{"아이피", "포트"}));
    QCOMPARE(Users().maximumWidth(), 200);
    QVERIFY(!FForm->findChild<QLabel*>("TransferRate"));
  }

  // The setting brings the view back at the next start of the window.
  void theViewIsRemembered() {
    FPreference.FShowTransfers = true;
    MakeForm();
    QVERIFY(FForm->TransfersAction()->isChecked());
    QVERIFY(FForm->TransferView());
    QCOMPARE(Users().model()->columnCount(), static_cast<int>(ui::TUserListModel::TransferColumnCount));
  }
};

int RunTransferViewTests(int argc, char** argv) {
  TransferViewTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "TransferViewTest.moc"
