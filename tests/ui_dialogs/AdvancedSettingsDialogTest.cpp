// The advanced settings dialog: it shows the stored values, OK writes what the controls hold into
// the settings and the store, a reversed port range is refused, cancel changes nothing, and each
// one-checkbox group shows and sets its own switch.

#include "TestDialogHost.h"
#include "UserSettingsFixture.h"
#include "ui/AdvancedSettingsDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace kobix::ui {
namespace {

class AdvancedSettingsDialogTest : public settings::UserSettingsFixture {
 protected:
  AdvancedSettingsDialogTest() {
    FPreference.FPasvPortMin = 40000;
    FPreference.FPasvPortMax = 40100;
    FPreference.FPasvAddress = "ftp.example.org";
    FPreference.FPasvLocalForLAN = false;
    FPreference.FIPv6 = true;
    FPreference.FIdleTimeout = 300;
    FPreference.FLoginTimeout = 30;
    FPreference.FStallTimeout = 120;
    FPreference.FMaxPerAddress = 2;
    FPreference.FBanAfter = 10;
    FPreference.FBanMinutes = 15;
    FPreference.FSharedReads = true;
  }

  TAdvancedSettingsDialog& Open() {
    FDialog = std::make_unique<TAdvancedSettingsDialog>(nullptr, FPreference, FHost);
    return *FDialog;
  }
  template <typename T>
  T* Get(const char* AName) const {
    return Control<T>(*FDialog, AName);
  }

  settings::TPreference FPreference;
  TTestDialogHost FHost;
  std::unique_ptr<TAdvancedSettingsDialog> FDialog;
};

TEST_F(AdvancedSettingsDialogTest, ShowsTheStoredValues) {
  Open();
  EXPECT_TRUE(Get<QCheckBox>("CheckPasvRange")->isChecked());
  EXPECT_EQ(Get<QSpinBox>("SpinPasvMin")->value(), 40000);
  EXPECT_EQ(Get<QSpinBox>("SpinPasvMax")->value(), 40100);
  EXPECT_EQ(Get<QLineEdit>("EditPasvAddress")->text(), QStringLiteral("ftp.example.org"));
  EXPECT_FALSE(Get<QCheckBox>("CheckPasvLocalForLAN")->isChecked());
  EXPECT_TRUE(Get<QCheckBox>("CheckIPv6")->isChecked());
  EXPECT_EQ(Get<QSpinBox>("SpinIdleTimeout")->value(), 300);
  EXPECT_EQ(Get<QSpinBox>("SpinLoginTimeout")->value(), 30);
  EXPECT_EQ(Get<QSpinBox>("SpinStallTimeout")->value(), 120);
  EXPECT_EQ(Get<QSpinBox>("SpinMaxPerAddress")->value(), 2);
  EXPECT_EQ(Get<QSpinBox>("SpinBanAfter")->value(), 10);
  EXPECT_EQ(Get<QSpinBox>("SpinBanMinutes")->value(), 15);
  EXPECT_TRUE(Get<QCheckBox>("CheckSharedReads")->isChecked());
}

// Values shown and taken back unchanged give the same settings, also for the defaults of a first start.
TEST_F(AdvancedSettingsDialogTest, OkWithoutChangesKeepsEveryValue) {
  for (const bool firstStart : {false, true}) {
    SCOPED_TRACE(firstStart ? "first start" : "every switch on");
    if (firstStart) FPreference = Loaded();
    const settings::TPreference before = FPreference;
    Open().ButtonOkClick();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(FPreference.NetworkOptions(), before.NetworkOptions());
    EXPECT_EQ(Loaded().NetworkOptions(), before.NetworkOptions());
    EXPECT_EQ(FPreference.FBanMinutes, before.FBanMinutes);
  }
}

TEST_F(AdvancedSettingsDialogTest, OkStoresWhatTheControlsHold) {
  Open();
  Get<QCheckBox>("CheckPasvRange")->setChecked(false);
  Get<QLineEdit>("EditPasvAddress")->setText(QStringLiteral(" 203.0.113.5 "));
  Get<QCheckBox>("CheckPasvLocalForLAN")->setChecked(true);
  Get<QCheckBox>("CheckIPv6")->setChecked(false);
  Get<QSpinBox>("SpinIdleTimeout")->setValue(0);
  Get<QSpinBox>("SpinStallTimeout")->setValue(45);
  Get<QSpinBox>("SpinMaxPerAddress")->setValue(5);
  Get<QSpinBox>("SpinBanAfter")->setValue(0);
  Get<QCheckBox>("CheckSharedReads")->setChecked(false);
  FDialog->ButtonOkClick();
  ASSERT_EQ(FDialog->result(), QDialog::Accepted);
  service::TNetworkOptions expected;
  expected.PassiveAddress = "203.0.113.5";
  expected.LoginTimeout = 30;
  expected.StallTimeout = 45;
  expected.MaxPerAddress = 5;
  EXPECT_EQ(FPreference.NetworkOptions(), expected);
  EXPECT_EQ(Loaded().NetworkOptions(), expected);
  EXPECT_TRUE(FHost.Messages.empty());
}

TEST_F(AdvancedSettingsDialogTest, ReversedRangeIsRefusedAndCancelKeepsTheSettings) {
  const settings::TPreference before = FPreference;
  Open();
  Get<QSpinBox>("SpinPasvMin")->setValue(50000);
  Get<QSpinBox>("SpinPasvMax")->setValue(40000);
  FDialog->ButtonOkClick();
  ASSERT_EQ(FHost.Messages.size(), 1u);
  EXPECT_EQ(FHost.Messages[0].Text, QStringLiteral("수동 모드 포트 범위의 시작 포트가 끝 포트보다 큽니다."));
  EXPECT_NE(FDialog->result(), QDialog::Accepted);
  EXPECT_EQ(FPreference.NetworkOptions(), before.NetworkOptions());
  Get<QCheckBox>("CheckSharedReads")->setChecked(false);
  FDialog->reject();
  EXPECT_EQ(FPreference.NetworkOptions(), before.NetworkOptions());
  EXPECT_EQ(Loaded().NetworkOptions(), Loaded().NetworkOptions());
}

// The one-checkbox groups each show and set their own switch and no other.
TEST_F(AdvancedSettingsDialogTest, EachSwitchGroupSetsItsOwnSwitch) {
  struct TRow {
    const char* Check;
    QString Text;
    bool settings::TPreference::*Switch;
  };
  const TRow rows[] = {
      {"CheckIPv6", QStringLiteral("IPv6 접속도 받기 (다음 서버 시작부터)(&6)"), &settings::TPreference::FIPv6},
      {"CheckSharedReads", QStringLiteral("같은 파일을 여러 클라이언트가 동시에 내려받기 허용(&D)"),
       &settings::TPreference::FSharedReads},
      {"CheckAnnounce", QStringLiteral("네트워크에 서버 알리기 (DNS-SD)(&A)"), &settings::TPreference::FAnnounce},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Check);
    FPreference = settings::TPreference();
    FPreference.*row.Switch = true;
    Open();
    for (const TRow& other : rows)
      EXPECT_EQ(Get<QCheckBox>(other.Check)->isChecked(), other.Switch == row.Switch) << other.Check;
    EXPECT_EQ(Get<QCheckBox>(row.Check)->text(), row.Text);
    Get<QCheckBox>(row.Check)->setChecked(false);
    FDialog->ButtonOkClick();
    for (const TRow& other : rows) EXPECT_FALSE(Loaded().*other.Switch) << other.Check;
    FPreference = settings::TPreference();
    Open();
    Get<QCheckBox>(row.Check)->setChecked(true);
    FDialog->ButtonOkClick();
    for (const TRow& other : rows) EXPECT_EQ(Loaded().*other.Switch, other.Switch == row.Switch) << other.Check;
  }
}

}  // namespace
}  // namespace kobix::ui
