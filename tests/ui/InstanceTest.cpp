#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Bounds the waits for the programs, only so that a broken build cannot hang the tests.
constexpr int WaitBound = 60000;

}  // namespace

/// Starts the real kobix-server several times with its own run-time, settings and documents
/// folders and checks that only the first one keeps running.
class InstanceTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir FRoot;
  QProcessEnvironment FEnvironment;
  QProcess FFirst;
  QByteArray FFirstOutput;

  void StartProgram(QProcess& AProcess, const QStringList& AArguments = {}) {
    AProcess.setProcessEnvironment(FEnvironment);
    AProcess.start(KOBIX_SERVER_PATH, AArguments);
    QVERIFY(AProcess.waitForStarted(WaitBound));
  }

  // Runs one more start to its end; it must end by itself and normally.
  void RunToEnd(const QStringList& AArguments) {
    QProcess process;
    StartProgram(process, AArguments);
    QVERIFY2(process.waitForFinished(WaitBound), qPrintable(AArguments.join(' ')));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
  }

  // Reads the first instance's output until it holds ACount lines "Raised.".
  void WaitForRaises(int ACount) {
    while (FFirstOutput.count("Raised.\n") < ACount) {
      QVERIFY(FFirst.state() == QProcess::Running);
      FFirst.waitForReadyRead(WaitBound);
      FFirstOutput += FFirst.readAllStandardOutput();
    }
  }

 private slots:
  void initTestCase() {
    for (const char* folder : {"run", "config", "documents"}) QVERIFY(QDir(FRoot.path()).mkpath(folder));
    FEnvironment = QProcessEnvironment::systemEnvironment();
    FEnvironment.insert("XDG_RUNTIME_DIR", FRoot.filePath("run"));
    FEnvironment.insert("XDG_CONFIG_HOME", FRoot.filePath("config"));
    FEnvironment.insert("XDG_DOCUMENTS_DIR", FRoot.filePath("documents"));
    FEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    FEnvironment.insert("KOBIX_TEST_HOOKS", "1");
    FEnvironment.remove("KOBIX_AUTOSTART");
    FEnvironment.remove("KOBIX_SCREENSHOT");
  }

  void secondStartRaisesTheFirstAndEnds() {
    // Settings that hold only a port: the first instance saves every setting when it ends.
    QVERIFY(QDir(FRoot.path()).mkpath("config/KOBIXServer"));
    QFile settings(FRoot.filePath("config/KOBIXServer/settings.json"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(
        R"({"keys": {"Software": {"keys": {"Brantix": {"keys": {"KOBIXServer": {"values": {"Port": 2121}}}}}}}})");
    settings.close();

    StartProgram(FFirst);
    while (!FFirstOutput.contains("Ready.\n")) {
      QVERIFY(FFirst.state() == QProcess::Running);
      FFirst.waitForReadyRead(WaitBound);
      FFirstOutput += FFirst.readAllStandardOutput();
    }
    RunToEnd({});
    WaitForRaises(1);

    // The firewall switches only maintain the firewall: they neither raise nor start anything.
    RunToEnd({"/install"});
    RunToEnd({"/UnInstall"});
    // Anything else, or a switch with a second argument, is a normal start: the first is raised.
    RunToEnd({"-install"});
    RunToEnd({"/install", "now"});
    WaitForRaises(3);
    FFirstOutput += FFirst.readAllStandardOutput();
    QCOMPARE(FFirstOutput.count("Raised.\n"), 3);

    // Asked to end, the first closes its window and ends in order.
    FFirst.terminate();
    QVERIFY(FFirst.waitForFinished(WaitBound));
    QCOMPARE(FFirst.exitStatus(), QProcess::NormalExit);
    QCOMPARE(FFirst.exitCode(), 0);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray saved = settings.readAll();
    QVERIFY2(saved.contains("\"Username\"") && saved.contains("2121"), saved.constData());
  }

  void heldLockWithoutAnAnswerEndsTheStart() {
    // A lock held by a process that does not answer (one that is still starting, say): the new
    // start ends silently instead of waiting for it or starting a second window.
    qputenv("XDG_RUNTIME_DIR", FRoot.filePath("run").toLocal8Bit());
    kobix::platform::TSingleInstanceLock lock("KOBIX_SERVER_MUTEX");
    QCOMPARE(lock.State(), kobix::platform::TSingleInstanceLock::TState::silOwned);
    QFile::remove(FRoot.filePath("run/KOBIX_SERVER_MUTEX.socket"));
    RunToEnd({});
  }
};

int RunInstanceTests(int argc, char** argv) {
  InstanceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "InstanceTest.moc"
