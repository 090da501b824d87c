#include "TestDialogHost.h"
#include "common/ScopedVariable.h"
#include "settings/IPAddrMonUnit.h"
#include "ui/AboutForm.h"
#include "ui/AddFolderDialog.h"
#include "ui/AdvancedSettingsDialog.h"
#include "ui/Application.h"
#include "ui/ConnectPanel.h"
#include "ui/Language.h"
#include "ui/MainForm.h"
#include "ui/ManualWindow.h"
#include "ui/NoticeBar.h"
#include "ui/PreferenceForm.h"
#include "ui/ServerNotices.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTranslator>

#include <memory>

// The window speaks Korean, its texts' own language, unless English is chosen (--lang, the
// setting Language, or auto outside a Korean locale); then no Korean is left in what it shows.

using namespace kobix;

namespace {

constexpr int WaitBound = 60000;  // a hang detector, not a speed limit

const QRegularExpression Hangul(QStringLiteral("[\\x{1100}-\\x{11FF}\\x{3130}-\\x{318F}\\x{AC00}-\\x{D7A3}]"));

void AddActionTexts(QStringList& ATexts, const QAction& AAction) {
  ATexts << AAction.text() << AAction.toolTip() << AAction.statusTip();
  if (const QMenu* menu = AAction.menu()) {
    ATexts << menu->title();
    for (const QAction* action : menu->actions()) AddActionTexts(ATexts, *action);
  }
}

void AddModelTexts(QStringList& ATexts, const QAbstractItemModel& AModel) {
  for (int column = 0; column < AModel.columnCount(); ++column)
    ATexts << AModel.headerData(column, Qt::Horizontal).toString();
  for (int row = 0; row < AModel.rowCount(); ++row)
    for (int column = 0; column < AModel.columnCount(); ++column) ATexts << AModel.index(row, column).data().toString();
}

// Every text a user can come across in AWindow and the widgets in it: captions, labels, buttons,
// group titles, the items of drop-down lists, placeholders, spin box words, column headers and
// rows, tool tips and status tips, and the menus with their entries. The language box lists each
// language by its own name; ASkipItemsOf names a combo box whose items are left out for that.
QStringList VisibleTexts(QWidget& AWindow, const QString& ASkipItemsOf = {}) {
  QStringList texts;
  QList<QWidget*> widgets = AWindow.findChildren<QWidget*>();
  widgets.prepend(&AWindow);
  for (QWidget* widget : widgets) {
    texts << widget->windowTitle() << widget->toolTip() << widget->statusTip();
    for (const QAction* action : widget->actions()) AddActionTexts(texts, *action);
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) texts << group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) texts << edit->placeholderText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) texts << spin->specialValueText() << spin->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      texts << combo->currentText();
      if (combo->objectName() != ASkipItemsOf)
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model())
      AddModelTexts(texts, *view->model());
  }
  texts.removeAll(QString());
  return texts;
}

QStringList WithHangul(const QStringList& ATexts) { return ATexts.filter(Hangul); }

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir FFolder;
  settings::TPreference FPreference;
  QTcpServer FBusy;  // holds a port, so that a start on it fails and the notice shows

  QApplication& Application() { return *qApp; }

  // The main window as a user finds it after a start that failed on a port in use: the menus, the
  // tool bar, the lists, the status bar, the connect panel and the notice with its button.
  std::unique_ptr<ui::TMainForm> MainWindowAfterFailedStart() {
    auto form = std::make_unique<ui::TMainForm>(FPreference, std::vector<std::string>{"10.1.2.3"});
    form->SetConnectPanelShown(true);
    form->show();
    FPreference.FPort = FBusy.serverPort();
    form->StartAction()->trigger();
    return form;
  }

  // Every text of the main window and of each dialog, in the language installed now.
  QStringList AllTexts() {
    QStringList texts;
    {
      const auto form = MainWindowAfterFailedStart();
      if (!form->NoticeBar()->isVisible()) return {"no notice"};
      texts << VisibleTexts(*form);
    }
    settings::TIdIPAddrMon monitor;
    ui::TTestDialogHost host;
    ui::TPreferenceForm preferences(nullptr, FPreference, monitor, host);
    texts << VisibleTexts(preferences, "ComboBoxLanguage");
    ui::TAddFolderDialog addFolder(nullptr, host);
    texts << VisibleTexts(addFolder) << ui::TAddFolderDialog::CheckEntries(" ", "/");
    ui::TAdvancedSettingsDialog advanced(nullptr, FPreference, host, "AB:CD");
    texts << VisibleTexts(advanced);
    ui::TAboutForm about(nullptr, host);
    texts << VisibleTexts(about);
    texts << ui::StartOnPortCaption(2121) << ui::StartOnPortCaption(2123);
    return texts;
  }

 private slots:
  void init() {
    FPreference = {};
    FPreference.FAllowAnonymous = true;
    FPreference.FReadOnly = true;
    FPreference.FPort = 0;
    FPreference.FMaxUsers = 5;
    FPreference.FLanguage = "ko";
    FPreference.FDirList = {{"Home", FFolder.path().toStdString()}};
    if (!FBusy.isListening()) QVERIFY(FBusy.listen(QHostAddress::LocalHost));
  }

  void readsTheLanguageOption() {
    struct TRow {
      QStringList Arguments;
      QString Choice;  // empty: not given
      bool Error;
    };
    const TRow rows[] = {
        {{}, {}, false},
        {{"/install", "x"}, {}, false},
        {{"--lang", "en"}, "en", false},
        {{"--lang=auto"}, "auto", false},
        {{"--lang", "en", "--lang=ko"}, "ko", false},
        {{"-platform", "offscreen", "--lang", "ko"}, "ko", false},
        {{"--lang"}, {}, true},
        {{"--lang", "fr"}, {}, true},
        {{"--lang="}, {}, true},
        {{"--lang", "EN"}, {}, true},
    };
    for (const TRow& row : rows) {
      const ui::TLanguageOption option = ui::ParseLanguageOption(row.Arguments);
      const QString shown = row.Arguments.join(' ');
      QVERIFY2(option.Error.isEmpty() != row.Error, qPrintable(shown + ": " + option.Error));
      if (!row.Error) QCOMPARE(option.Choice.value_or(QString()), row.Choice);
    }
  }

  // A value that names no language ends the program before it does anything else.
  void theProgramRefusesAnUnknownLanguage() {
    for (const QStringList& arguments : {QStringList{"--lang", "fr"}, QStringList{"--lang"}}) {
      QProcess program;
      program.start(KOBIX_SERVER_PATH, arguments);
      QVERIFY(program.waitForFinished(WaitBound));
      QCOMPARE(program.exitStatus(), QProcess::NormalExit);
      QCOMPARE(program.exitCode(), 2);
      QVERIFY2(program.readAllStandardError().startsWith("kobix-server: --lang "), qPrintable(arguments.join(' ')));
    }
  }

  void choosesTheWindowsLanguage() {
    using ui::TLanguage;
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct TRow {
      std::string Setting;
      std::optional<QString> Option;
      QLocale Locale;
      TLanguage Expected;
    };
    const TRow rows[] = {
        // The setting alone; a setting never written, or one this version does not know, is Korean.
        {"ko", {}, german, TLanguage::lgKorean},
        {"", {}, german, TLanguage::lgKorean},
        {"klingon", {}, german, TLanguage::lgKorean},
        {"en", {}, korean, TLanguage::lgEnglish},
        {"auto", {}, korean, TLanguage::lgKorean},
        {"auto", {}, german, TLanguage::lgEnglish},
        {"auto", {}, QLocale::c(), TLanguage::lgEnglish},
        // The option wins over the setting for this run.
        {"ko", QString("en"), korean, TLanguage::lgEnglish},
        {"en", QString("ko"), german, TLanguage::lgKorean},
        {"en", QString("auto"), korean, TLanguage::lgKorean},
        {"ko", QString("auto"), german, TLanguage::lgEnglish},
    };
    for (const TRow& row : rows)
      QVERIFY2(ui::WindowLanguage(row.Setting, row.Option, row.Locale) == row.Expected,
               qPrintable(QString::fromStdString(row.Setting) + " / " + row.Option.value_or("-") + " / " +
                          row.Locale.name()));
  }

  // With English installed, nothing the window or a dialog shows is left in Korean, and the
  // texts that matter read as they should.
  void englishLeavesNoKoreanText() {
    const std::unique_ptr<QTranslator> english(ui::InstallTranslations(Application(), ui::TLanguage::lgEnglish));
    QVERIFY(english);
    FPreference.FLanguage = "en";  // as chosen in the preferences
    const QStringList texts = AllTexts();
    QVERIFY2(WithHangul(texts).isEmpty(), qPrintable(WithHangul(texts).join(" | ")));
    for (const char* text :
         {"&Server", "&Start Server", "S&top Server", "&Preferences", "&View", "&Help", "Connected users : 0",
          "Activity", "All", "Start on port 2123", "Preferences", "&Language", "Add Folder",
          "Please enter a folder alias.", "Advanced Settings", "About KOBIX Server", "Copy address"})
      QVERIFY2(texts.contains(QString(text)), text);
    QVERIFY(!texts.filter(QRegularExpression("^Port : \\d+$")).isEmpty());
    QVERIFY(!texts
                 .filter(QRegularExpression("^The server could not start\\. Another program already accepts "
                                            "connections on port \\d+\\."))
                 .isEmpty());
    // The window's caption is its name, which a second start looks for.
    QVERIFY(texts.contains("KOBIX Server"));
  }

  // The manual the program carries comes in the window's language: Korean as written, English
  // with the English texts, with no Korean left in it.
  void theManualFollowsTheLanguage() {
    const auto shown = [] {
      ui::TManualWindow manual;
      return std::pair(manual.Browser()->documentTitle(), manual.Browser()->toPlainText());
    };
    const auto [koreanTitle, koreanText] = shown();
    QCOMPARE(koreanTitle, QString::fromUtf8("KOBIX Server 도움말"));
    const std::unique_ptr<QTranslator> english(ui::InstallTranslations(Application(), ui::TLanguage::lgEnglish));
    QVERIFY(english);
    const auto [englishTitle, englishText] = shown();
    QCOMPARE(englishTitle, QString("KOBIX Server Help"));
    QVERIFY(englishText.size() > 1000);
    QVERIFY2(WithHangul({englishText}).isEmpty(), qPrintable(WithHangul({englishText}).join(" | ")));
  }

  // Korean, the default, is the texts as written: the same with the Korean set-up (Qt's own Korean
  // texts) as with no translation at all, and Korean where the window always was.
  void koreanIsTheTextsAsWritten() {
    const QStringList written = AllTexts();
    for (const char* text :
         {"서버(&S)", "서버 시작(&S)", "서버 중지(&T)", "설정(&P)", "보기(&V)", "도움말(&H)", "접속 사용자 수 : 0",
          "작업내역", "모두보기", "포트 2123으로 시작", "포트 2121로 시작", "설정", "경로추가",
          "경로 별칭을 입력해주세요.", "고급 설정", "KOBIX Server는", "주소 복사"})
      QVERIFY2(written.contains(QString::fromUtf8(text)), text);
    const std::unique_ptr<QTranslator> korean(ui::InstallTranslations(Application(), ui::TLanguage::lgKorean));
    QCOMPARE(AllTexts(), written);
  }

  // The language box shows the stored choice, stores the one chosen and says when it takes effect.
  void preferencesChooseTheLanguage() {
    // OK saves the settings: into a folder of the test's own.
    const test::TScopedVariable config("XDG_CONFIG_HOME", FFolder.filePath("config").toStdString());
    settings::TIdIPAddrMon monitor;
    struct TRow {
      std::string Stored;
      int Shown;
      int Chosen;
      std::string Saved;
      bool Told;
    };
    const TRow rows[] = {
        {"ko", 0, 0, "ko", false},     {"", 0, 0, "ko", false},  {"en", 1, 1, "en", false},
        {"auto", 2, 2, "auto", false}, {"ko", 0, 1, "en", true}, {"en", 1, 2, "auto", true},
    };
    for (const TRow& row : rows) {
      FPreference.FLanguage = row.Stored;
      ui::TTestDialogHost host;
      ui::TPreferenceForm form(nullptr, FPreference, monitor, host);
      auto* box = form.findChild<QComboBox*>("ComboBoxLanguage");
      QVERIFY(box);
      QCOMPARE(box->currentIndex(), row.Shown);
      box->setCurrentIndex(row.Chosen);
      form.ButtonOkClick();
      QCOMPARE(form.result(), int(QDialog::Accepted));
      QCOMPARE(FPreference.FLanguage, row.Saved);
      QCOMPARE(host.Messages.size(), std::size_t(row.Told ? 1 : 0));
      if (row.Told)
        QCOMPARE(host.Messages.front().Text, QString::fromUtf8("바뀐 언어는 프로그램을 다시 실행하면 적용됩니다."));
    }
  }
};

int RunLanguageTests(int argc, char** argv) {
  LanguageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "LanguageTest.moc"
