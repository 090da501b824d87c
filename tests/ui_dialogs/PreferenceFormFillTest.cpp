/*
 * Opens the preference form over the settings held in FPreference and checks how it fills its
 * controls: captions and mnemonics, the security mode and account fields, the user limit, the
 * stored address split into four fields, and the folder rows. Each test changes FPreference or
 * FAddresses before Open(), so those changes reach the form when it is opened. FChecks counts the
 * local-address look-ups. FHost records the questions asked and gives the scripted answers.
 */
#include "PreferenceFormFixture.h"

#include <QLabel>
#include <QValidator>

namespace kobix::ui {
namespace {

using PreferenceFormFillTest = PreferenceFormFixture;

// With the settings left as they are, the account mode (index 0) is selected, the account fields
// are enabled and the password is masked. Both fault frames are hidden, and the blink timer is set
// to 100 ms but idle until an OK refusal starts it.
TEST_F(PreferenceFormFillTest, EveryControlShowsTheSettings) {
  TPreferenceForm& form = Open();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("설정"));
  EXPECT_EQ(form.size(), QSize(516, 499));
  EXPECT_EQ(Get<QComboBox>("ComboBoxSecurity")->currentIndex(), 0);
  EXPECT_TRUE(Get<QLineEdit>("EditUserName")->isEnabled());
  EXPECT_TRUE(Get<QLineEdit>("EditPassword")->isEnabled());
  EXPECT_EQ(Text("EditServerMessage"), QStringLiteral("Hello there"));
  EXPECT_FALSE(Get<QCheckBox>("CheckReadOnly")->isChecked());
  EXPECT_EQ(Text("EditUserName"), QStringLiteral("me"));
  EXPECT_EQ(Text("EditPassword"), QStringLiteral("secret"));
  EXPECT_EQ(Get<QLineEdit>("EditPassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Text("EditPort"), QStringLiteral("2121"));
  EXPECT_EQ(Get<QSpinBox>("SpinEditMaxUsers")->value(), 4);
  EXPECT_TRUE(Get<QCheckBox>("CheckBoxShowHiddenFiles")->isChecked());
  EXPECT_FALSE(Get<QCheckBox>("CheckBoxShowSystemFiles")->isChecked());
  EXPECT_EQ(Octets(), QStringList({"10", "1", "2", "3"}));
  EXPECT_EQ(FChecks, 0);  // a stored address needs no look-up
  EXPECT_EQ(Rows(), QStringList({"Music|" + Dir("Music"), "Video|" + Dir("Video")}));
  EXPECT_FALSE(Shown("ShapeIDPW"));
  EXPECT_FALSE(Shown("ShapeHome"));
  EXPECT_EQ(BlinkTimer().Interval(), 100);
  EXPECT_FALSE(BlinkTimer().Enabled());
}

// Anonymous access selects index 1 and disables the account fields, while the show-password box
// stays usable. The stored read-only value is shown as it is, because only switching the mode by
// hand checks it.
TEST_F(PreferenceFormFillTest, AnonymousModeDisablesTheAccountAndKeepsReadOnlyAsStored) {
  FPreference.FAllowAnonymous = true;
  FPreference.FReadOnly = false;
  Open();
  EXPECT_EQ(Get<QComboBox>("ComboBoxSecurity")->currentIndex(), 1);
  EXPECT_FALSE(Get<QLineEdit>("EditUserName")->isEnabled());
  EXPECT_FALSE(Get<QLineEdit>("EditPassword")->isEnabled());
  EXPECT_TRUE(Get<QCheckBox>("CheckBoxShowPassword")->isEnabled());
  EXPECT_FALSE(Get<QCheckBox>("CheckReadOnly")->isChecked());
}

TEST_F(PreferenceFormFillTest, UserLimitOutsideItsRangeIsPulledToTheNearestBound) {
  // The spin box holds 1 to 5: 0 and -3 show as 1, 9 shows as 5, and values inside the range are
  // kept.
  for (const auto& [stored, shown] : std::vector<std::pair<int, int>>{{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {9, 5}}) {
    FPreference.FMaxUsers = stored;
    Open();
    EXPECT_EQ(Get<QSpinBox>("SpinEditMaxUsers")->value(), shown) << stored;
  }
}

TEST_F(PreferenceFormFillTest, StoredAddressFillsTheFourFields) {
  // The cases trace the parse. The text is split on dots, and empty or blank pieces are dropped,
  // so "1..2.3.4" still gives four pieces. Any other count, as with "10.0.0" or "1.2.3.4.5", falls
  // back to 127.0.0.1. Each piece is read as a signed integer after its leading blanks, with no
  // range check ("300" stays). A piece that does not read whole, such as "a", "4 ", "3 4" or one
  // too long for an int, becomes 0.
  const std::vector<std::pair<std::string, QStringList>> cases = {
      {"192.168.0.10", {"192", "168", "0", "10"}}, {"10.0.0", {"127", "0", "0", "1"}},
      {"1.2.3.4.5", {"127", "0", "0", "1"}},       {"...", {"127", "0", "0", "1"}},
      {"1..2.3.4", {"1", "2", "3", "4"}},          {".1.2.3.4.", {"1", "2", "3", "4"}},
      {" 1.  2.3.4", {"1", "2", "3", "4"}},        {"1. .2.3.4", {"1", "2", "3", "4"}},
      {"007.08.300.1", {"7", "8", "300", "1"}},    {"a.b.1.2", {"0", "0", "1", "2"}},
      {"99999999999.1.1.1", {"0", "1", "1", "1"}}, {"+5.-1.2.3", {"5", "-1", "2", "3"}},
      {"1.2.3.4 ", {"1", "2", "3", "0"}},  // only leading blanks are passed over
      {"1.2.3 4.5", {"1", "2", "0", "5"}},
  };
  for (const auto& [address, octets] : cases) {
    FPreference.FIPAddress = address;
    Open();
    EXPECT_EQ(Octets(), octets) << address;
  }
}

// An empty stored address causes one look-up, and the first entry of FAddresses fills the fields.
TEST_F(PreferenceFormFillTest, WithoutStoredAddressTheFirstLocalAddressIsTaken) {
  FPreference.FIPAddress.clear();
  Open();
  EXPECT_EQ(FChecks, 1);
  EXPECT_EQ(Octets(), QStringList({"192", "168", "0", "7"}));
}

TEST_F(PreferenceFormFillTest, WithoutStoredOrLocalAddressTheFieldsStayEmpty) {
  FPreference.FIPAddress.clear();
  FAddresses.clear();
  Open();
  EXPECT_EQ(FChecks, 1);
  EXPECT_EQ(Octets(), QStringList({"", "", "", ""}));
}

// FAddresses changes only after Open. The fields therefore show that each click looks the address
// up again instead of reusing an earlier result.
TEST_F(PreferenceFormFillTest, IdentifyButtonChecksNowAndTakesTheFirstAddress) {
  Open();
  FAddresses = {"172.16.5.9"};
  Get<QPushButton>("ButtonIdentifyIP")->click();
  EXPECT_EQ(FChecks, 1);
  EXPECT_EQ(Octets(), QStringList({"172", "16", "5", "9"}));
  // A failing look-up (no address) leaves the fields as they are.
  FAddresses.clear();
  Get<QPushButton>("ButtonIdentifyIP")->click();
  EXPECT_EQ(FChecks, 2);
  EXPECT_EQ(Octets(), QStringList({"172", "16", "5", "9"}));
}

// Choosing anonymous checks read-only and disables the account fields. Switching back enables the
// fields again but leaves read-only as the user last set it.
TEST_F(PreferenceFormFillTest, SecurityModeSwitchesTheAccountFields) {
  Open();
  auto* combo = Get<QComboBox>("ComboBoxSecurity");
  auto* readOnly = Get<QCheckBox>("CheckReadOnly");
  combo->setCurrentIndex(1);
  EXPECT_TRUE(readOnly->isChecked());
  EXPECT_FALSE(Get<QLineEdit>("EditUserName")->isEnabled());
  EXPECT_FALSE(Get<QLineEdit>("EditPassword")->isEnabled());
  readOnly->setChecked(false);  // the user may clear it again
  combo->setCurrentIndex(0);
  EXPECT_FALSE(readOnly->isChecked());
  EXPECT_TRUE(Get<QLineEdit>("EditUserName")->isEnabled());
  EXPECT_TRUE(Get<QLineEdit>("EditPassword")->isEnabled());
  EXPECT_EQ(combo->itemText(0), QStringLiteral("아이디/비밀번호 이용"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("아이디 없이 접속 허용"));
}

TEST_F(PreferenceFormFillTest, ShowPasswordUnmasksIt) {
  Open();
  auto* show = Get<QCheckBox>("CheckBoxShowPassword");
  show->click();
  EXPECT_EQ(Get<QLineEdit>("EditPassword")->echoMode(), QLineEdit::Normal);
  show->click();
  EXPECT_EQ(Get<QLineEdit>("EditPassword")->echoMode(), QLineEdit::Password);
}

// FHost.Answers scripts the replies to the question in order. A No keeps both rows, and a Yes
// removes the selected row 1 (Video) from the table only.
TEST_F(PreferenceFormFillTest, DeleteAsksAndRemovesOnlyOnYes) {
  Open();
  auto* list = Get<QTableWidget>("DirectoryListView");
  auto* remove = Get<QPushButton>("ButtonDeleteFolder");
  remove->click();  // nothing selected: no question
  EXPECT_TRUE(FHost.Questions.empty());
  list->selectRow(1);
  FHost.Answers = {false};
  remove->click();
  EXPECT_EQ(FHost.Questions, std::vector<QString>{QStringLiteral("폴더를 삭제하시겠습니까?")});
  EXPECT_EQ(Rows().size(), 2);
  FHost.Answers = {true};
  remove->click();
  EXPECT_EQ(Rows(), QStringList({"Music|" + Dir("Music")}));
  EXPECT_EQ(FPreference.FDirList.size(), 2u);  // the settings wait for OK
}

struct TCaption {
  const char* Name;
  const char* Text;
};

// Every mnemonic label must have a buddy, so that its Alt key moves the focus into the field it
// names. The address label leads to the first of the four octet fields.
TEST_F(PreferenceFormFillTest, CaptionsAndMnemonics) {
  Open();
  const std::vector<TCaption> labels = {
      {"Label1", "서버로 사용할 IP 주소(&C) "},
      {"Label2", "서버 환영 메시지(&S) "},
      {"Label4", "아이디(&N)"},
      {"Label5", "비밀번호(&P)"},
      {"Label3", "포트(&O)"},
      {"Edit9", "허용인원(&M)"},
      {"Label10", "홈 디렉토리 설정(&B)"},
      {"Label6", "."},
  };
  for (const TCaption& label : labels)
    EXPECT_EQ(Get<QLabel>(label.Name)->text(), QString::fromUtf8(label.Text)) << label.Name;
  const std::vector<TCaption> buttons = {
      {"ButtonIdentifyIP", "내 IP 확인"},
      {"CheckBoxShowPassword", "비밀번호 보이기"},
      {"CheckReadOnly", "읽기만 허용(&Y)"},
      {"CheckBoxShowHiddenFiles", "숨김파일 표시(&H)"},
      {"CheckBoxShowSystemFiles", "시스템파일 표시(&T)"},
      {"ButtonAddFolder", "추가(&A)"},
      {"ButtonDeleteFolder", "삭제(&D)"},
      {"ButtonOk", "확인"},
      {"ButtonCancel", "취소"},
  };
  for (const TCaption& button : buttons)
    EXPECT_EQ(Get<QAbstractButton>(button.Name)->text(), QString::fromUtf8(button.Text)) << button.Name;
  const std::vector<std::pair<const char*, const char*>> buddies = {
      {"Label1", "EditIP1"},
      {"Label2", "EditServerMessage"},
      {"Label4", "EditUserName"},
      {"Label5", "EditPassword"},
      {"Label3", "EditPort"},
      {"Edit9", "SpinEditMaxUsers"},
      {"Label10", "DirectoryListView"},
  };
  for (const auto& [label, buddy] : buddies) EXPECT_EQ(Get<QLabel>(label)->buddy(), Get<QWidget>(buddy)) << label;
  EXPECT_TRUE(Get<QPushButton>("ButtonOk")->isDefault());
  auto* list = Get<QTableWidget>("DirectoryListView");
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("경로명"));
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("경로"));
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The cursor sits at the end of the text, as after typing. Only digits pass, leading zeros and the
// empty text included; a letter, sign, blank or dot is Invalid.
TEST_F(PreferenceFormFillTest, AddressAndPortFieldsTakeOnlyDigits) {
  Open();
  for (const char* name : {"EditIP1", "EditIP2", "EditIP3", "EditIP4", "EditPort"}) {
    SCOPED_TRACE(name);
    const QValidator* validator = Get<QLineEdit>(name)->validator();
    ASSERT_NE(validator, nullptr);
    for (const auto& [typed, taken] : std::vector<std::pair<QString, bool>>{
             {"0123", true}, {"", true}, {"1a", false}, {"-1", false}, {" 1", false}, {"1.2", false}}) {
      QString text = typed;
      int position = int(text.size());
      EXPECT_EQ(validator->validate(text, position) != QValidator::Invalid, taken) << typed.toStdString();
    }
  }
  EXPECT_EQ(Get<QLineEdit>("EditIP1")->alignment() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_EQ(Get<QLineEdit>("EditIP1")->width(), 45);
}

}  // namespace
}  // namespace kobix::ui
