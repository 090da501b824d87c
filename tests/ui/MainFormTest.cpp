/*
 * Tests the main server window end to end, without a user at the keyboard. Before each test, init
 * builds a fresh TMainForm from a preference that allows anonymous, read-only access on any free
 * port with one folder alias, and shows it; cleanup destroys it. Each test drives the window
 * through its actions and hooks, or through real loopback FTP clients (TClient), and then reads
 * both the log store (Logs().Clone()) and the user and log tree views. Entries from connection
 * threads reach the views only once the window's thread handles posted events, so view checks use
 * QTRY_ with WaitBound, processEvents or sendPostedEvents, while store checks can run at once.
 */
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <atomic>
#include <memory>
#include <thread>

using namespace kobix;

namespace {

// Waits for the window's thread to have handled what connection threads posted. The bound only
// keeps a broken build from hanging; the checks never depend on how long anything takes.
constexpr int WaitBound = 60000;

// A row or column outside the model gives an invalid index, whose data() is an empty QVariant, so
// such a cell reads as an empty string rather than failing.
QString Cell(const QTreeView& AView, int ARow, int AColumn) {
  return AView.model()->index(ARow, AColumn).data().toString();
}

// Collects the column from top to bottom, so comparing the result with a QStringList checks the
// order of the rows as well as their texts.
QStringList Column(const QTreeView& AView, int AColumn) {
  QStringList texts;
  for (int row = 0; row < AView.model()->rowCount(); ++row) texts << Cell(AView, row, AColumn);
  return texts;
}

// Reads the log store, not the view, so the result does not depend on whether the window's thread
// has handled the posted entries yet.
QStringList StoredTexts(log::TServerLog& ALogs) {
  QStringList texts;
  for (const auto& item : ALogs.Clone()) texts << QString::fromStdString(item->GetLog());
  return texts;
}

/// A raw FTP client over loopback that reads the greeting when it connects.
class TClient {
 public:
  // Throws instead of using a QTest macro, so that it can also be used on worker threads, where
  // the exception is caught and recorded. Reading the greeting here means the first Command
  // returns its own reply, not the greeting.
  explicit TClient(uint16_t APort) {
    FSocket.connectToHost("127.0.0.1", APort);
    if (!FSocket.waitForConnected(WaitBound)) throw std::runtime_error("no connection");
    ReadReply();
  }
  // The client's local port is what the user list and the log entries show for it, so tests match
  // rows and entries by this number.
  uint16_t Port() const { return FSocket.localPort(); }
  // Sends one command line ending in CRLF and returns only the first reply line. Any further lines
  // of a multi-line reply stay buffered and are read by the next call.
  QString Command(const QByteArray& ALine) {
    FSocket.write(ALine + "\r\n");
    FSocket.waitForBytesWritten(WaitBound);
    return ReadReply();
  }
  void Close() {
    FSocket.disconnectFromHost();
    if (FSocket.state() != QAbstractSocket::UnconnectedState) FSocket.waitForDisconnected(WaitBound);
  }

 private:
  // Loops until a whole line is buffered, since one readyRead may bring only part of it. Each wait
  // is bounded, and a timeout throws "no reply". trimmed() removes the CRLF.
  QString ReadReply() {
    while (!FSocket.canReadLine())
      if (!FSocket.waitForReadyRead(WaitBound)) throw std::runtime_error("no reply");
    return QString::fromLatin1(FSocket.readLine()).trimmed();
  }
  QTcpSocket FSocket;
};

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

 private:
  // Lives as long as the test object, so every test's Home alias points at the same existing
  // folder.
  QTemporaryDir FFolder;
  // The form is built from this object, and changes made to it after init, such as FPort, still
  // reach the next start, as the busy-port test shows.
  settings::TPreference FPreference;
  std::unique_ptr<ui::TMainForm> FForm;

  ui::TMainForm& Form() { return *FForm; }
  QTreeView& Users() { return *FForm->UserList(); }
  QTreeView& Logs() { return *FForm->LogList(); }

  // A QVERIFY failure here only returns from this helper. The calling test goes on but is already
  // marked as failed.
  void Start() {
    Form().StartAction()->trigger();
    QVERIFY(Form().Server().Active());
  }
  // Uses the bound port rather than FPreference.FPort, because FPort 0 lets the server pick any
  // free port.
  uint16_t Port() { return Form().Server().BoundPort(); }
  // Changing the current row of the user list changes the log filter: row 0, the show-all row,
  // gives filter port 0, and a client's row gives its port.
  void SelectUserRow(int ARow) { Users().setCurrentIndex(Users().model()->index(ARow, 0)); }
  // Starts at row 1 because row 0 is the show-all row, whose port cell is empty. It returns -1
  // when no row has the port.
  int RowOfPort(uint16_t APort) {
    for (int row = 1; row < Users().model()->rowCount(); ++row)
      if (Cell(Users(), row, 1) == QString::number(APort)) return row;
    return -1;
  }

 private slots:
  // Runs before each test, and is also called directly by tests that loop over cases after
  // resetting FForm. Of the two addresses, only the first is shown in the status bar.
  void init() {
    FPreference = {};
    FPreference.FGreetingMessage = "Hello";
    FPreference.FAllowAnonymous = true;
    FPreference.FReadOnly = true;
    FPreference.FPort = 0;  // any free port
    FPreference.FMaxUsers = 5;
    FPreference.FDirList = {{"Home", FFolder.path().toStdString()}};
    FForm = std::make_unique<ui::TMainForm>(FPreference, std::vector<std::string>{"10.1.2.3", "10.9.9.9"});
    FForm->show();
  }
  void cleanup() { FForm.reset(); }

  // Checks the stopped state as a user first sees it: only Start is enabled, each action has its
  // Korean caption and function key, and the user list holds only the show-all row.
  void startsStoppedWithItsTextsAndKeys() {
    QCOMPARE(Form().windowTitle(), QString("KOBIX Server"));
    QCOMPARE(Form().objectName(), QString("TMainForm"));
    QVERIFY(!Form().Server().Active());
    QVERIFY(Form().StartAction()->isEnabled());
    QVERIFY(!Form().StopAction()->isEnabled());
    QCOMPARE(Form().StartAction()->text(), QString("서버 시작(&S)"));
    QCOMPARE(Form().StartAction()->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(Form().StopAction()->text(), QString("서버 중지(&T)"));
    QCOMPARE(Form().StopAction()->shortcut(), QKeySequence(Qt::Key_F6));
    QCOMPARE(Form().PreferencesAction()->text(), QString("설정(&P)"));
    QCOMPARE(Form().PreferencesAction()->shortcut(), QKeySequence(Qt::Key_F4));
    QCOMPARE(Form().AboutAction()->text(), QString("KOBIX 서버는...(&B)"));
    QCOMPARE(Users().model()->rowCount(), 1);
    QCOMPARE(Cell(Users(), 0, 0), QString("모두보기"));
    QCOMPARE(Users().model()->headerData(0, Qt::Horizontal).toString(), QString("아이피"));
    QCOMPARE(Logs().model()->headerData(2, Qt::Horizontal).toString(), QString("작업내역"));
    QCOMPARE(Form().StatusPanel(0)->text(), QString("접속 사용자 수 : 0"));
    QCOMPARE(Form().StatusPanel(1)->text(), QString("IP : 10.1.2.3"));
    QCOMPARE(Form().StatusPanel(2)->text(), QString("Port : 0"));
    QCOMPARE(Logs().model()->rowCount(), 0);
    // Status panel 0 is checked for a fixed width of 650 after the window is resized to 900 by
    // 600.
    Form().resize(900, 600);
    QCOMPARE(Form().StatusPanel(0)->width(), 650);
  }

  // With no address at all, the panel keeps its label and a trailing space.
  void showsOnlyTheLabelWithoutAnAddress() {
    ui::TMainForm form(FPreference, {});
    QCOMPARE(form.StatusPanel(1)->text(), QString("IP : "));
  }

  void menusToolBarAndColumns() {
    // Each menu's entries in order; "-" is a separator, "*" one of the maker's web pages.
    const QList<QPair<QString, QStringList>> menus{
        {"서버(&S)", {"서버 시작(&S)", "서버 중지(&T)", "-", "E&xit"}},
        {"설정(&P)", {"설정(&P)", "고급 설정(&A)"}},
        {"보기(&V)", {"접속 주소와 QR 코드(&C)", "전송 보기(&R)"}},
        {"도움말(&H)", {"*", "*", "*", "-", "도움말(&H)", "-", "KOBIX 서버는...(&B)"}},
    };
    // Top-level entries of the menu bar, each one carrying the menu that is compared entry by
    // entry below.
    const QList<QAction*> bar = Form().menuBar()->actions();
    QCOMPARE(bar.size(), menus.size());
    for (qsizetype i = 0; i < menus.size(); ++i) {
      QCOMPARE(bar[i]->text(), menus[i].first);
      QStringList entries;
      // entries.size() is the index of the next expected entry. Where that entry is "*", only the
      // presence of a caption is checked, not its text. QStringList::value returns an empty string
      // past the end, so extra actions fall through to a plain text compare and fail it.
      for (QAction* action : bar[i]->menu()->actions()) {
        if (action->isSeparator())
          entries << "-";
        else if (menus[i].second.value(entries.size()) == "*")
          entries << (action->text().isEmpty() ? QString() : QString("*"));
        else
          entries << action->text();
      }
      QCOMPARE(entries, menus[i].second);
    }
    // Exit is the last entry of the first menu, after the separator.
    QAction* exit = bar[0]->menu()->actions().last();
    QCOMPARE(exit->toolTip(), QString("Exit"));
    QCOMPARE(exit->statusTip(), QString("Quits the application"));

    // Large captioned buttons, each with an image of its own for the disabled state.
    auto* toolBar = Form().findChild<QToolBar*>("ToolBar");
    QVERIFY(toolBar);
    QCOMPARE(toolBar->actions(),
             QList<QAction*>({Form().StartAction(), Form().StopAction(), Form().PreferencesAction()}));
    QCOMPARE(toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(toolBar->iconSize(), QSize(32, 32));
    // Each tool bar action must have its own Normal and Disabled images, and the two pixmaps at 32
    // pixels must differ, so a disabled button looks different.
    for (QAction* action : toolBar->actions()) {
      const QIcon icon = action->icon();
      QVERIFY2(!icon.availableSizes(QIcon::Normal).isEmpty(), qPrintable(action->text()));
      QVERIFY2(!icon.availableSizes(QIcon::Disabled).isEmpty(), qPrintable(action->text()));
      QVERIFY(icon.pixmap(32, QIcon::Normal).toImage() != icon.pixmap(32, QIcon::Disabled).toImage());
    }

    // The columns: captions and widths; the address column of the users and the text column of
    // the log take the room that is left.
    const auto headers = [](const QTreeView& AView) {
      QStringList texts;
      for (int column = 0; column < AView.model()->columnCount(); ++column)
        texts << AView.model()->headerData(column, Qt::Horizontal).toString();
      return texts;
    };
    // Users have address and port columns; the log adds the text column, which stretches to fill
    // the width.
    QCOMPARE(headers(Users()), QStringList({"아이피", "포트"}));
    QCOMPARE(headers(Logs()), QStringList({"아이피", "포트", "작업내역"}));
    QCOMPARE(Users().header()->sectionResizeMode(0), QHeaderView::Stretch);
    QCOMPARE(Users().header()->sectionSize(1), 60);
    QCOMPARE(Users().maximumWidth(), 200);
    QCOMPARE(Logs().header()->sectionSize(0), 110);
    QCOMPARE(Logs().header()->sectionSize(1), 60);
    QVERIFY(Logs().header()->stretchLastSection());
    for (QTreeView* view : {&Users(), &Logs()}) {
      QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
      QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
  }

  // Stopping writes a third entry after the two start entries. The rows are awaited because the
  // entries are posted to the window's thread.
  void startAndStopThroughTheActions() {
    Start();
    QVERIFY(!Form().StartAction()->isEnabled());
    QVERIFY(Form().StopAction()->isEnabled());
    Form().StopAction()->trigger();
    QVERIFY(!Form().Server().Active());
    QVERIFY(Form().StartAction()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(Logs().model()->rowCount(), 3, WaitBound);
    QCOMPARE(Column(Logs(), 2),
             QStringList({"Starting KOBIX server.", "Server started successfully.", "Stopping KOBIX server."}));
    QCOMPARE(Cell(Logs(), 0, 0), QString());  // no client: address and port stay empty
    QCOMPARE(Cell(Logs(), 0, 1), QString());
  }

  // Waiting for each row before the next client connects makes the row order of the user list
  // fixed: row 0 is show-all, then first, then second.
  void clientsConnectingAndLeaving() {
    Start();
    TClient first(Port());
    // The list shows clients in the order the server reports them, from their own session
    // threads: the second connects only once the first is listed.
    QTRY_COMPARE_WITH_TIMEOUT(Users().model()->rowCount(), 2, WaitBound);
    TClient second(Port());
    QTRY_COMPARE_WITH_TIMEOUT(Users().model()->rowCount(), 3, WaitBound);
    QCOMPARE(Form().StatusPanel(0)->text(), QString("접속 사용자 수 : 2"));
    QCOMPARE(Column(Users(), 1), QStringList({"", QString::number(first.Port()), QString::number(second.Port())}));
    QCOMPARE(Cell(Users(), 1, 0), QString("127.0.0.1"));

    // Closing the first client removes its row and lowers the count. Only the second remains, both
    // in the list and in PeerMap.
    first.Close();
    QTRY_COMPARE_WITH_TIMEOUT(Users().model()->rowCount(), 2, WaitBound);
    QCOMPARE(Form().StatusPanel(0)->text(), QString("접속 사용자 수 : 1"));
    QCOMPARE(Cell(Users(), 1, 1), QString::number(second.Port()));
    QCOMPARE(Form().PeerMap().Count(), 1u);
  }

  // An entry from a session's trace carries the client's address and port, split from the trace
  // line's "ip:port " prefix.
  void tracedCommandsCarryTheClient() {
    Start();
    TClient client(Port());
    QTRY_COMPARE_WITH_TIMEOUT(Users().model()->rowCount(), 2, WaitBound);
    QVERIFY(client.Command("NOOP").startsWith("200"));
    QTRY_VERIFY_WITH_TIMEOUT(Column(Logs(), 2).contains("Recv : NOOP"), WaitBound);
    const int row = static_cast<int>(Column(Logs(), 2).indexOf("Recv : NOOP"));
    QCOMPARE(Cell(Logs(), row, 0), QString("127.0.0.1"));
    QCOMPARE(Cell(Logs(), row, 1), QString::number(client.Port()));

    // A status text is kept whole, with no client, even one that looks like a trace line.
    Form().Server().OnStatus(Form().Server(), 0, "127.0.0.1:" + std::to_string(client.Port()) + " Listening");
    // A status text that looks like "ip:port text" is still shown whole, and its port cell stays
    // empty, unlike a trace line passed to OnLog.
    QTRY_COMPARE_WITH_TIMEOUT(Column(Logs(), 2).last(), QString("127.0.0.1:%1 Listening").arg(client.Port()),
                              WaitBound);
    QCOMPARE(Cell(Logs(), Logs().model()->rowCount() - 1, 1), QString());
  }

  // The window's log shows neither a password nor a client it had to refuse without a line of its own.
  void passwordsAreMaskedAndRefusalsNoted() {
    // Edits the form's preference before starting. MaxUsers 1 makes the next connection the
    // refused one.
    Form().Preference().FAllowAnonymous = false;
    Form().Preference().FUsername = "u";
    Form().Preference().FPassword = "pw-in-clear";
    Form().Preference().FMaxUsers = 1;
    Start();
    TClient client(Port());
    QVERIFY(client.Command("USER u").startsWith("331"));
    QVERIFY(client.Command("PASS pw-in-clear").startsWith("230"));
    QTRY_VERIFY_WITH_TIMEOUT(Column(Logs(), 2).contains("Recv : PASS ****"), WaitBound);
    // Checks the store rather than the view, so the clear password must never have been stored at
    // all, not just hidden on screen.
    QVERIFY(!StoredTexts(Form().Logs()).join("\n").contains("pw-in-clear"));
    // A raw socket reads the single 421 line sent to a client over the limit, after which that
    // connection gets nothing more.
    QTcpSocket refused;
    refused.connectToHost("127.0.0.1", Port());
    QVERIFY(refused.waitForConnected(WaitBound));
    while (!refused.canReadLine()) QVERIFY(refused.waitForReadyRead(WaitBound));
    QCOMPARE(QString::fromLatin1(refused.readLine()).trimmed(), QString("421 Too many connections. Try again later."));
    QTRY_VERIFY_WITH_TIMEOUT(
        Column(Logs(), 2).contains("Refused a connection from 127.0.0.1: the limit of 1 users is reached."), WaitBound);
  }

  // QTest macros are not used inside the threads. Each thread writes only its own slot of ports
  // and failures, and all are joined before those vectors are read, so no lock is needed.
  void everyLineOfClientsLoggingInAtOnceIsLogged() {
    // Five clients log in at once while the window's thread is busy (here: waiting for them), so
    // none of the posted connect messages is handled before their first commands come in.
    Start();
    constexpr int Clients = 5;
    // A port stays 0 if its client never connected. Its failure text then explains why no USER
    // line is found for it.
    std::vector<uint16_t> ports(Clients, 0);
    std::vector<QString> failures(Clients);
    std::vector<std::thread> threads;
    const uint16_t serverPort = Port();
    for (int i = 0; i < Clients; ++i)
      threads.emplace_back([&, i] {
        try {
          TClient client(serverPort);
          ports[i] = client.Port();
          if (!client.Command("USER anonymous").startsWith("331")) failures[i] = "USER refused";
          if (!client.Command("PASS me@example.org").startsWith("230")) failures[i] = "PASS refused";
          client.Command("QUIT");
          client.Close();
        } catch (const std::exception& e) {
          failures[i] = e.what();
        }
      });
    for (auto& thread : threads) thread.join();
    // Searches the store, not the view, so the check does not depend on when the window's thread
    // handled the posted entries.
    const auto loggedUser = [this](uint16_t APort) {
      for (const auto& item : Form().Logs().Clone())
        if (item->GetPort() == APort && item->GetLog() == "Recv : USER anonymous") return true;
      return false;
    };
    for (int i = 0; i < Clients; ++i) {
      QVERIFY2(failures[i].isEmpty(), qPrintable(failures[i]));
      QVERIFY2(loggedUser(ports[i]), qPrintable(QString("no USER line of port %1").arg(ports[i])));
    }
  }

  // Rows feed OnLog directly. "two reply lines" shows that CRLF pairs inside one write are
  // removed, so the two lines join as "Sent : 211-Features211 End". A bare LF is kept. Port 1
  // belongs to no connected client, so that line is dropped. A line with no colon is kept whole,
  // with no client.
  void traceLinesBecomeEntries_data() {
    QTest::addColumn<QString>("line");  // %1 stands for the connected client's port
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("ofTheClient");
    QTest::addColumn<QString>("text");
    QTest::newRow("command") << "127.0.0.1:%1 Recv : NOOP\r\n" << true << true << "Recv : NOOP";
    QTest::newRow("two reply lines in one write") << "127.0.0.1:%1 Sent : 211-Features\r\n211 End\r\n"
                                                  << true << true << "Sent : 211-Features211 End";
    QTest::newRow("bare line feed stays") << "127.0.0.1:%1 Recv : NOOP\n" << true << true << "Recv : NOOP\n";
    QTest::newRow("status line") << "127.0.0.1:%1 Stat Disconnected.\r\n" << true << true << "Stat Disconnected.";
    QTest::newRow("unknown port is dropped") << "127.0.0.1:1 Recv : NOOP\r\n" << false << false << "";
    QTest::newRow("no colon is kept whole") << "Server is up\r\n" << true << false << "Server is up";
  }

  void traceLinesBecomeEntries() {
    QFETCH(QString, line);
    QFETCH(bool, kept);
    QFETCH(bool, ofTheClient);
    QFETCH(QString, text);
    Start();
    TClient client(Port());
    QTRY_COMPARE_WITH_TIMEOUT(Users().model()->rowCount(), 2, WaitBound);  // the client is known
    // Only the difference in store size is compared, since the connect has already written entries
    // of its own.
    const auto before = Form().Logs().Count();

    // Called on the test's thread, so the entry is in the store as soon as OnLog returns. The view
    // catches up later, through the QTRY below.
    Form().Server().OnLog(Form().Server(), line.replace("%1", QString::number(client.Port())).toStdString());

    const log::TLogItemList items = Form().Logs().Clone();
    QCOMPARE(items.size() - before, kept ? 1u : 0u);
    if (!kept) return;
    QCOMPARE(QString::fromStdString(items.back()->GetLog()), text);
    QCOMPARE(items.back()->GetIP(), ofTheClient ? 0x7F000001u : 0u);
    QCOMPARE(items.back()->GetPort(), ofTheClient ? client.Port() : uint16_t(0));
    QTRY_COMPARE_WITH_TIMEOUT(Column(Logs(), 2).last(), text, WaitBound);
  }

  void filtersOneClientAndShowsAllAgain() {
    Start();
    TClient first(Port());
    TClient second(Port());
    QTRY_COMPARE_WITH_TIMEOUT(Users().model()->rowCount(), 3, WaitBound);

    // The first client has no entries yet: its view starts empty and fills with its new entries.
    SelectUserRow(RowOfPort(first.Port()));
    // Selecting the first client's row sets the filter to its port, and since it has no entries
    // yet the view is empty.
    QCOMPARE(Form().CurrentFilterPort(), first.Port());
    QCOMPARE(Logs().model()->rowCount(), 0);
    second.Command("NOOP");
    first.Command("NOOP");
    // The second's NOOP is filtered out. The first's NOOP adds two rows, its Recv line and one
    // more, so after SYST there are four rows and SYST's Recv line is row 2.
    QTRY_COMPARE_WITH_TIMEOUT(Logs().model()->rowCount(), 2, WaitBound);
    first.Command("SYST");
    QTRY_COMPARE_WITH_TIMEOUT(Logs().model()->rowCount(), 4, WaitBound);
    QCOMPARE(Column(Logs(), 1), QStringList(4, QString::number(first.Port())));
    QCOMPARE(Cell(Logs(), 2, 2), QString("Recv : SYST"));

    // A client leaving changes neither the selection nor the view.
    second.Close();
    QTRY_COMPARE_WITH_TIMEOUT(Users().model()->rowCount(), 2, WaitBound);
    QCOMPARE(Form().CurrentFilterPort(), first.Port());
    QCOMPARE(Logs().model()->rowCount(), 4);
    QCOMPARE(Users().currentIndex().row(), RowOfPort(first.Port()));

    // Nor does the selected client leaving: its entries stay in view.
    const uint16_t firstPort = first.Port();
    first.Close();
    QTRY_COMPARE_WITH_TIMEOUT(Users().model()->rowCount(), 1, WaitBound);
    // Handles what is still posted, such as the first's disconnect entries, before the selection
    // and the filter are checked.
    QCoreApplication::processEvents();
    QCOMPARE(Form().CurrentFilterPort(), firstPort);
    QVERIFY(Users().selectionModel()->selectedRows().isEmpty());  // no other client's row instead
    QVERIFY(Logs().model()->rowCount() >= 4);                     // its "Disconnected." line may or may not be kept
    QCOMPARE(Cell(Logs(), 0, 2), QString("Recv : NOOP"));
    QCOMPARE(Cell(Logs(), 2, 2), QString("Recv : SYST"));
    for (const QString& port : Column(Logs(), 1)) QCOMPARE(port, QString::number(firstPort));

    // Row 0 shows everything again, and the rebuilt view matches the store entry for entry, in
    // order.
    SelectUserRow(0);
    QCOMPARE(Form().CurrentFilterPort(), uint16_t(0));
    QCOMPARE(Column(Logs(), 2), StoredTexts(Form().Logs()));
  }

  // 1100 entries with no client: the view keeps the newest 1000, so "0" to "99" are dropped and
  // rows 0 and 999 read "100" and "1099".
  void viewKeepsTheNewestThousandEntries() {
    for (int i = 0; i < 1100; ++i) Form().AddLogEntry(0, 0, std::to_string(i));
    QTRY_COMPARE_WITH_TIMEOUT(Logs().model()->rowCount(), 1000, WaitBound);
    QCoreApplication::processEvents();
    QCOMPARE(Cell(Logs(), 999, 2), QString("1099"));
    QCOMPARE(Cell(Logs(), 0, 2), QString("100"));
    // The list follows the newest entry.
    QVERIFY(Logs().verticalScrollBar()->maximum() > 0);
    QCOMPARE(Logs().verticalScrollBar()->value(), Logs().verticalScrollBar()->maximum());

    // No entry has port 1, so the filtered view is empty. Going back to 0 rebuilds the view from
    // the store, with the same newest 1000 entries.
    Form().SetFilterPort(1);
    QCOMPARE(Logs().model()->rowCount(), 0);
    Form().SetFilterPort(0);
    QCOMPARE(Logs().model()->rowCount(), 1000);
    QCOMPARE(Cell(Logs(), 0, 2), QString("100"));
    QCOMPARE(Cell(Logs(), 999, 2), QString("1099"));
  }

  void busyPortShowsTheErrorWithThePortAtOnce() {
    QTcpServer holder;
    // Holds a free IPv4 port that the server is then told to use, so its bind must fail.
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
    FPreference.FPort = holder.serverPort();
    Form().StartAction()->trigger();
    QVERIFY(!Form().Server().Active());
    QVERIFY(Form().StartAction()->isEnabled());
    QVERIFY(!Form().StopAction()->isEnabled());

    const QString error =
        QString("Server exception with \"Port %1: Could not bind socket. Address and port are already in use.\"")
            .arg(holder.serverPort());
    // The failed start leaves exactly two entries in the store at once, the second naming the held
    // port.
    QCOMPARE(StoredTexts(Form().Logs()), QStringList({"Starting KOBIX server.", error}));
    QTRY_COMPARE_WITH_TIMEOUT(Logs().model()->rowCount(), 2, WaitBound);
    QCoreApplication::processEvents();
    QCOMPARE(Column(Logs(), 2), QStringList({"Starting KOBIX server.", error}));

    // A rebuilt view shows it once.
    Form().SetFilterPort(1);
    // Rebuilding the view through another filter and back must not add the error a second time.
    Form().SetFilterPort(0);
    QCOMPARE(Column(Logs(), 2), QStringList({"Starting KOBIX server.", error}));

    // Once the port is free, the next start succeeds.
    holder.close();
    // Start asserts that the server is active, now that the port is free.
    Start();
  }

  void entriesAddedWhileTheViewIsRebuiltAppearOnce() {
    // Connection threads add entries while the window's thread rebuilds the view again and again;
    // then the view is rebuilt while entries still wait to be shown, and more arrive after that.
    // Once everything posted is handled, the view holds exactly the store's entries of its port,
    // each once and in the store's order.
    constexpr int Threads = 4;
    constexpr int EntriesPerThread = 200;
    constexpr int Late = 10;
    // Runs the Late entries on another thread and joins it, so they are posted but not yet shown
    // until posted events are sent. Their ports alternate 1, 2, 1, ...
    const auto addFromAThread = [this](const std::string& AName) {
      std::thread([this, AName] {
        for (int i = 0; i < Late; ++i)
          Form().AddLogEntry(1, static_cast<uint16_t>(1 + i % 2), AName + std::to_string(i));
      }).join();
    };
    // Covers both a final view of all entries (0) and of one port (1), each on a fresh form.
    for (uint16_t lastPort : {uint16_t(0), uint16_t(1)}) {
      FForm.reset();
      init();
      std::atomic<int> running = Threads;
      std::vector<std::thread> threads;
      // Thread t writes to port 1 + t % 2, so threads 0 and 2 fill port 1 and threads 1 and 3 fill
      // port 2.
      for (int t = 0; t < Threads; ++t)
        threads.emplace_back([this, t, &running] {
          for (int i = 0; i < EntriesPerThread; ++i)
            Form().AddLogEntry(0x7F000001, static_cast<uint16_t>(1 + t % 2),
                               std::to_string(t) + "-" + std::to_string(i));
          --running;
        });
      // Cycles the filter through 0, 1 and 2 while any thread still runs, and for at least three
      // rounds, handling events after each rebuild.
      for (int round = 0; running > 0 || round < 3; ++round) {
        Form().SetFilterPort(static_cast<uint16_t>(round % 3));
        QCoreApplication::processEvents();
      }
      for (std::thread& thread : threads) thread.join();
      // Switches to a filter other than lastPort and flushes what is posted, so the next
      // SetFilterPort(lastPort) is a real rebuild.
      Form().SetFilterPort(lastPort == 0 ? 2 : 0);
      QCoreApplication::sendPostedEvents(&Form());

      addFromAThread("before rebuild ");
      // This rebuild happens while the "before rebuild" entries are still posted and unhandled;
      // they must end up shown once, not twice.
      Form().SetFilterPort(lastPort);
      addFromAThread("after rebuild ");
      QCoreApplication::sendPostedEvents(&Form());

      QStringList expected;
      for (const auto& item : lastPort == 0 ? Form().Logs().Clone() : Form().Logs().Items(lastPort))
        expected << QString::fromStdString(item->GetLog());
      // With four threads of 200 and two batches of 10, that is 820 entries. Port 1 holds 400 from
      // threads 0 and 2 plus 5 from each batch, so 410, which is half.
      const int all = Threads * EntriesPerThread + 2 * Late;  // below the capacity: nothing is evicted
      QCOMPARE(expected.size(), lastPort == 0 ? all : all / 2);
      QCOMPARE(Column(Logs(), 2), expected);
    }
  }

  // Each value must fail the start with its own number in the message. Cut to 16 bits, 65536 would
  // become port 0, a free port.
  void portOutsideSixteenBitsFailsTheStart() {
    // Cut to 16 bits, 70000 would be served on port 4464 and -1 on 65535.
    for (int port : {70000, -1, 65536}) {
      FForm.reset();
      init();
      FPreference.FPort = port;
      Form().StartAction()->trigger();
      QVERIFY(!Form().Server().Active());
      QVERIFY(Form().StartAction()->isEnabled());
      QCOMPARE(StoredTexts(Form().Logs()),
               QStringList({"Starting KOBIX server.",
                            QString("Server exception with \"Port %1 is not a TCP port (0 to 65535).\"").arg(port)}));
    }
  }

  void errorsReachingTheEventLoopAreKeptInTheStore() {
    // An error an event handler raises ends up in the store through the application object.
    class TThrower : public QObject {
     public:
      bool event(QEvent* AEvent) override {
        if (AEvent->type() == QEvent::User) throw std::runtime_error("boom");
        return QObject::event(AEvent);
      }
    } thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // Delivers the posted event at once on this thread, so the exception thrown by its handler is
    // in the store before the next line.
    QCoreApplication::sendPostedEvents(&thrower, QEvent::User);
    QCOMPARE(StoredTexts(Form().Logs()), QStringList({"Server exception with \"boom\""}));
    // The store gets the error at once; the view shows it only after events are processed.
    QCoreApplication::processEvents();
    QCOMPARE(Column(Logs(), 2), QStringList({"Server exception with \"boom\""}));

    // So does one an action raises.
    Form().OnShowAbout = [](ui::TMainForm&) { throw std::runtime_error("no about"); };
    // The exception from the replaced about hook is also stored, as the newest entry.
    Form().AboutAction()->trigger();
    QCOMPARE(StoredTexts(Form().Logs()).last(), QString("Server exception with \"no about\""));
  }

  void advancedSettingsClosedWithOkAreApplied() {
    // The hook plays the dialog. Returning true means closed with OK, so the edited values are
    // applied to the server's network options.
    Form().OnShowAdvancedSettings = [](ui::TMainForm& AForm) {
      AForm.Preference().FIdleTimeout = 300;
      AForm.Preference().FMaxPerAddress = 2;
      return true;
    };
    Form().AdvancedSettingsAction()->trigger();
    QCOMPARE(Form().Server().NetworkOptions().IdleTimeout, 300);
    QCOMPARE(Form().Server().NetworkOptions().MaxPerAddress, 2);
    Form().OnShowAdvancedSettings = [](ui::TMainForm& AForm) {
      AForm.Preference().FIdleTimeout = 0;
      return false;  // cancelled: nothing is applied
    };
    Form().AdvancedSettingsAction()->trigger();
    QCOMPARE(Form().Server().NetworkOptions().IdleTimeout, 300);
    Form().Preference().FIdleTimeout = 0;
    Form().Preference().FMaxPerAddress = 0;
    // Applying all zeros gives options equal to a default-built TNetworkOptions.
    Form().ApplySettings();
    QCOMPARE(Form().Server().NetworkOptions(), service::TNetworkOptions{});
  }

  void preferencesClosedWithOkAreApplied() {
    bool shown = false;
    Form().OnShowPreferences = [&](ui::TMainForm& AForm) {
      shown = true;
      AForm.Preference().FPort = 2121;
      AForm.Preference().FUsername = "me";
      return true;
    };
    Form().PreferencesAction()->trigger();
    QVERIFY(shown);
    QCOMPARE(Form().StatusPanel(2)->text(), QString("Port : 2121"));
    // Applied while stopped, the new port reaches both the server and the status bar.
    QCOMPARE(Form().Server().Port(), uint16_t(2121));
    QCOMPARE(Form().Server().UserName(), std::string("me"));

    Form().OnShowPreferences = [](ui::TMainForm& AForm) {
      AForm.Preference().FPort = 3000;
      return false;  // cancelled: nothing is applied
    };
    Form().PreferencesAction()->trigger();
    QCOMPARE(Form().Server().Port(), uint16_t(2121));

    // Every setting reaches the server, each one flipped from what the last apply gave it, and
    // the folder list is replaced, not added to.
    for (bool flag : {false, true}) {
      Form().OnShowPreferences = [flag](ui::TMainForm& AForm) {
        settings::TPreference& preference = AForm.Preference();
        preference.FAllowAnonymous = flag;
        preference.FGreetingMessage = flag ? "Hi\nthere" : "Welcome";
        preference.FUsername = flag ? "one" : "two";
        preference.FPassword = flag ? "secret" : "";
        preference.FPort = flag ? 2122 : 2123;
        preference.FMaxUsers = flag ? 1 : 5;
        preference.FReadOnly = flag;
        preference.FShowHiddenFiles = !flag;
        preference.FShowSystemFiles = flag;
        // The false pass stores {C} and the true pass {A, B}. Aliases must then equal exactly {A,
        // B}, showing the list was replaced and not appended to.
        preference.FDirList = flag ? std::vector<service::TFTPDirectoryAlias>{{"A", "/a"}, {"B", "/b"}}
                                   : std::vector<service::TFTPDirectoryAlias>{{"C", "/c"}};
        return true;
      };
      Form().PreferencesAction()->trigger();
      const service::TFTPServer& server = Form().Server();
      QCOMPARE(server.AllowAnonymous(), flag);
      QCOMPARE(server.GreetingMessage(), Form().Preference().FGreetingMessage);
      QCOMPARE(server.UserName(), Form().Preference().FUsername);
      QCOMPARE(server.PassWord(), Form().Preference().FPassword);
      QCOMPARE(server.Port(), uint16_t(Form().Preference().FPort));
      QCOMPARE(server.MaxConnections(), Form().Preference().FMaxUsers);
      QCOMPARE(server.ReadOnly(), flag);
      QCOMPARE(server.ShowHiddenFiles(), !flag);
      QCOMPARE(server.ShowSystemFiles(), flag);
      QVERIFY(server.Aliases() == Form().Preference().FDirList);
      QCOMPARE(Form().StatusPanel(2)->text(), QString("Port : %1").arg(Form().Preference().FPort));
    }
  }

  void preferencesClosedWithOkApplyWhileTheServerRuns() {
    Start();
    const uint16_t port = Port();
    TClient client(port);
    QVERIFY(client.Command("USER anonymous").startsWith("331"));
    QVERIFY(client.Command("PASS guest@").startsWith("230"));
    // MKD fails with 550 while the folder is read-only, before the preferences change.
    QVERIFY(client.Command("MKD /Home/early").startsWith("550"));  // read-only so far

    QTemporaryDir other;
    Form().OnShowPreferences = [&](ui::TMainForm& AForm) {
      AForm.Preference().FDirList = {{"Other", other.path().toStdString()}};
      AForm.Preference().FReadOnly = false;
      AForm.Preference().FPort = 1;  // taken at the next start
      return true;
    };
    // Applied while running: the server keeps listening on its port, and the open session gets the
    // new folders and write access.
    Form().PreferencesAction()->trigger();
    QVERIFY(Form().Server().Active());
    QCOMPARE(Port(), port);
    // The status bar shows the port still listened on; the new one waits for the next start.
    QCOMPARE(Form().StatusPanel(2)->text(), QString("Port : %1").arg(port));
    // The session logged in before sees the new folders and may now write.
    QVERIFY(client.Command("CWD /Other").startsWith("250"));
    QVERIFY(client.Command("MKD made").startsWith("257"));
    QVERIFY(QDir(other.path()).exists("made"));
    // The old Home alias is gone from the new list, so changing to it fails with 550.
    QVERIFY(client.Command("CWD /Home").startsWith("550"));
    client.Close();
  }

  void closingStopsARunningServer() {
    Start();
    // Closing the window stops the running server and logs the stop line.
    Form().close();
    QVERIFY(!Form().Server().Active());
    QCOMPARE(StoredTexts(Form().Logs()).last(), QString("Stopping KOBIX server."));

    // Closed while stopped, nothing more is written.
    const auto count = Form().Logs().Count();
    // A second close while stopped must not log another stop.
    Form().show();
    Form().close();
    QCOMPARE(Form().Logs().Count(), count);
  }
};

// Runs every test slot of MainFormTest with the given arguments. qExec returns 0 only when all of
// them pass.
int RunMainFormTests(int argc, char** argv) {
  MainFormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MainFormTest.moc"
