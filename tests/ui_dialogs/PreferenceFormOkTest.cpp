/*
 * Drives the OK and Cancel buttons of the preference form. OK first refuses an incomplete account
 * (unless anonymous access is chosen), then an empty folder list; each refusal shows a message,
 * puts the focus on the control at fault and blinks a frame. An accepted OK writes every field
 * into FPreference and saves the settings file, which Loaded() reads back. Cancel changes neither.
 */
#include "PreferenceFormFixture.h"

#include "platform/SettingsStore.h"

#include <filesystem>

namespace kobix::ui {
namespace {

const QString AccountMissing =
    QStringLiteral("아이디, 비밀번호가 모두 입력 되어있어야 서버 실행이 가능합니다.\n\n접속 계정을 설정해주세요.");
const QString NoFolder = QStringLiteral(
    "홈 디렉토리에 폴더를 추가하지 않았습니다.\n1개 이상의 경로가 설정되어 있어야 서버 실행이 가능합니다.\n\n디렉토리를 추가해주세요.");

using PreferenceFormOkTest = PreferenceFormFixture;

// Security is the combo index chosen before OK, and Folders false clears FDirList before the form
// opens. Focus and Shape name the control that must get the focus and the frame that must blink;
// both are null when OK is accepted.
struct TRefusalCase {
  const char* Name;
  int Security;
  QString User, Password;
  bool Folders;
  QString Message;  // empty: accepted
  const char* Focus;
  const char* Shape;
};

TEST_F(PreferenceFormOkTest, OkChecksTheAccountThenTheFolders) {
  const std::vector<TRefusalCase> cases = {
      {"no user name", 0, "", "secret", true, AccountMissing, "EditUserName", "ShapeIDPW"},
      {"no password", 0, "me", "", true, AccountMissing, "EditPassword", "ShapeIDPW"},
      {"neither", 0, "", "", true, AccountMissing, "EditUserName", "ShapeIDPW"},
      {"account before folders", 0, "me", "", false, AccountMissing, "EditPassword", "ShapeIDPW"},
      {"no folder", 0, "me", "secret", false, NoFolder, "ButtonAddFolder", "ShapeHome"},
      {"anonymous: no account check", 1, "", "", true, {}, nullptr, nullptr},
      {"anonymous without folder", 1, "", "", false, NoFolder, "ButtonAddFolder", "ShapeHome"},
      {"a blank user name is a name", 0, " ", "x", true, {}, nullptr, nullptr},
  };
  const settings::TPreference original = FPreference;
  for (const TRefusalCase& entry : cases) {
    SCOPED_TRACE(entry.Name);
    // Every case starts from the same settings, so writes that an accepted case made into
    // FPreference do not carry over.
    FPreference = original;
    if (!entry.Folders) FPreference.FDirList.clear();
    const settings::TPreference before = FPreference;
    Open();
    FHost.Messages.clear();
    Get<QComboBox>("ComboBoxSecurity")->setCurrentIndex(entry.Security);
    SetText("EditUserName", entry.User);
    SetText("EditPassword", entry.Password);
    bool blinkingAtMessage = false;
    // Records whether the blink timer is already running at the moment the refusal message is
    // shown.
    FHost.OnMessage = [&](const QString&) { blinkingAtMessage = BlinkTimer().Enabled(); };
    Get<QPushButton>("ButtonOk")->click();
    FHost.OnMessage = nullptr;
    if (entry.Message.isEmpty()) {
      EXPECT_TRUE(FHost.Messages.empty());
      EXPECT_EQ(FForm->result(), QDialog::Accepted);
      // The accepted OK wrote the settings file. Removing it lets a later refused case check that
      // no file exists.
      std::filesystem::remove(platform::SettingsFileName());
    } else {
      EXPECT_EQ(FHost.MessageTexts(), std::vector<QString>{entry.Message});
      EXPECT_EQ(FHost.Messages[0].Owner, FForm.get());
      EXPECT_NE(FForm->result(), QDialog::Accepted);
      // With both account fields empty, the user name gets the focus, since it is checked first.
      EXPECT_EQ(FocusedName(*FForm), QString::fromLatin1(entry.Focus));
      EXPECT_TRUE(BlinkTimer().Enabled());
      // One tick shows the frame, so a blink starts with the frame visible.
      BlinkTimer().Tick();
      EXPECT_TRUE(Shown(entry.Shape));
      // The folder frame already blinks while its message is up; the account frame starts after.
      EXPECT_EQ(blinkingAtMessage, entry.Message == NoFolder);
      EXPECT_EQ(FPreference.FUsername, before.FUsername);
      EXPECT_EQ(FPreference.FDirList, before.FDirList);
      EXPECT_FALSE(std::filesystem::exists(platform::SettingsFileName()));
    }
  }
}

// Ticks toggle the frame: it is shown on ticks 1, 3, 5, 7 and 9 and hidden on the even ticks. The
// timer has stopped by tick 11, so ticks 12 and 13 change nothing.
TEST_F(PreferenceFormOkTest, BlinkShowsTheFrameFiveTimesAndEndsHidden) {
  FPreference.FUsername.clear();
  Open();
  Get<QPushButton>("ButtonOk")->click();
  TTestTimer& timer = BlinkTimer();
  QString seen;
  for (int tick = 1; tick <= 13; ++tick) {
    timer.Tick();
    seen += Shown("ShapeIDPW") ? u'#' : u'.';
    if (tick == 11) {
      EXPECT_FALSE(timer.Enabled());
    }
  }
  EXPECT_EQ(seen, QStringLiteral("#.#.#.#.#...."));
  EXPECT_FALSE(timer.Enabled());
}

// After three ticks ShapeIDPW is shown. The second refusal hides it at once and blinks ShapeHome
// from the start, five times, instead of going on with the old count.
TEST_F(PreferenceFormOkTest, ANewBlinkHidesTheOldFrameAndStartsOver) {
  FPreference.FUsername.clear();
  FPreference.FDirList.clear();
  Open();
  Get<QPushButton>("ButtonOk")->click();
  BlinkTimer().Tick();
  BlinkTimer().Tick();
  BlinkTimer().Tick();
  EXPECT_TRUE(Shown("ShapeIDPW"));
  SetText("EditUserName", QStringLiteral("me"));
  Get<QPushButton>("ButtonOk")->click();  // now the folders are at fault
  EXPECT_FALSE(Shown("ShapeIDPW"));
  QString seen;
  for (int tick = 1; tick <= 11; ++tick) {
    BlinkTimer().Tick();
    seen += Shown("ShapeHome") ? u'#' : u'.';
  }
  EXPECT_EQ(seen, QStringLiteral("#.#.#.#.#.."));
  EXPECT_FALSE(Shown("ShapeIDPW"));
}

// Music is deleted, and Pictures is added after one alias is refused for its '|', so the list ends
// as Video then 사진. The port text "0070000" reads as 70000. The empty third octet is kept as
// typed, giving "192.168..9".
TEST_F(PreferenceFormOkTest, OkWritesEveryFieldAndSavesTheStore) {
  FTree.MakeFolder("Pictures");
  Open();
  Get<QComboBox>("ComboBoxSecurity")->setCurrentIndex(1);  // checks read-only
  SetText("EditServerMessage", QStringLiteral("어서 오세요"));
  SetText("EditUserName", QStringLiteral("guest"));
  SetText("EditPassword", QStringLiteral("비밀"));
  SetText("EditPort", QStringLiteral("0070000"));
  Get<QSpinBox>("SpinEditMaxUsers")->setValue(2);
  Get<QCheckBox>("CheckBoxShowHiddenFiles")->setChecked(false);
  Get<QCheckBox>("CheckBoxShowSystemFiles")->setChecked(true);
  SetText("EditIP1", QStringLiteral("192"));
  SetText("EditIP2", QStringLiteral("168"));
  SetText("EditIP3", QString());
  SetText("EditIP4", QStringLiteral("9"));
  Get<QTableWidget>("DirectoryListView")->selectRow(0);
  FHost.Answers = {true};
  Get<QPushButton>("ButtonDeleteFolder")->click();
  FHost.OnExec = [&](QDialog& ADialog) {
    Control<QLineEdit>(ADialog, "EditAlias")->setText(QStringLiteral("사진|첩"));  // refused
    Control<QLineEdit>(ADialog, "EditPath")->setText(Dir("Pictures"));
    Control<QPushButton>(ADialog, "ButtonOk")->click();
    Control<QLineEdit>(ADialog, "EditAlias")->setText(QStringLiteral("사진"));
    Control<QPushButton>(ADialog, "ButtonOk")->click();
  };
  Get<QPushButton>("ButtonAddFolder")->click();
  // Drops the message of the refused alias, so that the check after OK sees only what OK itself
  // said.
  FHost.Messages.clear();

  Get<QPushButton>("ButtonOk")->click();
  EXPECT_TRUE(FHost.Messages.empty());
  EXPECT_EQ(FForm->result(), QDialog::Accepted);

  const std::vector<service::TFTPDirectoryAlias> folders = {{"Video", Dir("Video").toStdString()},
                                                            {"사진", Dir("Pictures").toStdString()}};
  EXPECT_TRUE(FPreference.FAllowAnonymous);
  EXPECT_EQ(FPreference.FIPAddress, "192.168..9");  // as typed, in memory only
  EXPECT_EQ(FPreference.FDirList, folders);
  const settings::TPreference stored = Loaded();
  EXPECT_EQ(stored.FGreetingMessage, "어서 오세요");
  EXPECT_TRUE(stored.FAllowAnonymous);
  EXPECT_TRUE(stored.FReadOnly);
  EXPECT_EQ(stored.FUsername, "guest");
  EXPECT_EQ(stored.FPassword, "비밀");
  EXPECT_EQ(stored.FPort, 70000);
  EXPECT_EQ(stored.FMaxUsers, 2);
  EXPECT_FALSE(stored.FShowHiddenFiles);
  EXPECT_TRUE(stored.FShowSystemFiles);
  EXPECT_EQ(stored.FDirList, folders);
  EXPECT_EQ(stored.FIPAddress, "");  // the address is never saved
}

// Traced cases: an empty field stores 21 and is filled in. "99999999999" does not fit, so 21 is
// stored while the field keeps the text. "021" reads as 21, and 0 and 70000 are taken as they are.
TEST_F(PreferenceFormOkTest, PortTextBecomesTheStoredPort) {
  const std::vector<std::tuple<QString, QString, int>> cases = {
      {"", "21", 21},                      // an empty field is filled with 21
      {"99999999999", "99999999999", 21},  // not a 32-bit integer
      {"70000", "70000", 70000},           // no range check
      {"0", "0", 0},
      {"021", "021", 21},
  };
  for (const auto& [typed, shown, port] : cases) {
    Open();
    SetText("EditPort", typed);
    Get<QPushButton>("ButtonOk")->click();
    EXPECT_EQ(Text("EditPort"), shown) << typed.toStdString();
    EXPECT_EQ(FPreference.FPort, port) << typed.toStdString();
    EXPECT_EQ(Loaded().FPort, port) << typed.toStdString();
  }
}

// Typing into the spin box's own line edit skips the spin box's fix-up, so OK reads the raw text;
// both empty and "0" store 1.
TEST_F(PreferenceFormOkTest, UserLimitTextBecomesTheStoredLimit) {
  // The text as it stands when OK is reached (Enter from inside the field leaves it unchecked).
  const std::vector<std::pair<QString, int>> cases = {{"2", 2}, {"5", 5}, {"", 1}, {"0", 1}};
  for (const auto& [typed, limit] : cases) {
    Open();
    Get<QSpinBox>("SpinEditMaxUsers")->findChild<QLineEdit*>()->setText(typed);
    Get<QPushButton>("ButtonOk")->click();
    EXPECT_EQ(FPreference.FMaxUsers, limit) << typed.toStdString();
    EXPECT_EQ(Loaded().FMaxUsers, limit) << typed.toStdString();
  }
}

// Setting the result to Accepted first means that Rejected afterwards can only come from Cancel.
// Every edit, the mode switch and the confirmed deletion must be dropped.
TEST_F(PreferenceFormOkTest, CancelWritesNothing) {
  const settings::TPreference before = FPreference;
  Open();
  SetText("EditUserName", QStringLiteral("other"));
  SetText("EditPort", QStringLiteral("2"));
  Get<QComboBox>("ComboBoxSecurity")->setCurrentIndex(1);
  Get<QTableWidget>("DirectoryListView")->selectRow(0);
  FHost.Answers = {true};
  Get<QPushButton>("ButtonDeleteFolder")->click();
  FForm->setResult(QDialog::Accepted);
  Get<QPushButton>("ButtonCancel")->click();
  EXPECT_EQ(FForm->result(), QDialog::Rejected);
  EXPECT_EQ(FPreference.FUsername, before.FUsername);
  EXPECT_EQ(FPreference.FPort, before.FPort);
  EXPECT_EQ(FPreference.FAllowAnonymous, before.FAllowAnonymous);
  EXPECT_EQ(FPreference.FReadOnly, before.FReadOnly);
  EXPECT_EQ(FPreference.FDirList, before.FDirList);
  EXPECT_FALSE(std::filesystem::exists(platform::SettingsFileName()));
}

// A plain file named as XDG_CONFIG_HOME makes the settings file impossible to write.
TEST_F(PreferenceFormOkTest, AStoreThatCannotBeWrittenIsSaid) {
  FTree.WriteFile("not-a-folder", "x");
  test::TScopedVariable config("XDG_CONFIG_HOME", FTree.Path("not-a-folder"));
  Open();
  Get<QPushButton>("ButtonOk")->click();
  EXPECT_EQ(FHost.MessageTexts(), std::vector<QString>{QStringLiteral(
                                      "설정을 저장하지 못했습니다.\n바뀐 설정은 프로그램을 마칠 때까지만 쓰입니다.")});
  EXPECT_EQ(FForm->result(), QDialog::Accepted);  // the settings in memory are changed and used
}

}  // namespace
}  // namespace kobix::ui
