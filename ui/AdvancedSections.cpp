#include "ui/AdvancedSections.h"

#include "ui/AdvancedControls.h"
#include "ui/AdvancedTlsSection.h"
#include "ui/AdvancedWindowSection.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace kobix::ui {

namespace {

constexpr int MaxSeconds = 1000000;
constexpr int MaxCount = 1000000;

// Passive mode behind a NAT router: the port range and the address announced to clients.
class TPassiveSection : public IAdvancedSection {
 public:
  QGroupBox* Build(QWidget* AParent) override {
    QGroupBox* group = NewGroup(AParent, "GroupPassive",
                                QCoreApplication::translate("AdvancedSections", "수동 모드(PASV)와 공유기(NAT)"));
    FUseRange =
        Named(new QCheckBox(QCoreApplication::translate("AdvancedSections", "수동 모드 포트 범위 지정(&R)"), group),
              "CheckPasvRange");
    FMin = NewSpin(group, "SpinPasvMin", 1, 65535);
    FMax = NewSpin(group, "SpinPasvMax", 1, 65535);
    FAddress = Named(new QLineEdit(group), "EditPasvAddress");
    FAddress->setPlaceholderText(QCoreApplication::translate("AdvancedSections", "비워 두면 이 컴퓨터의 주소"));
    FLocalForLAN = Named(new QCheckBox(QCoreApplication::translate(
                                           "AdvancedSections", "내부망·이 컴퓨터의 클라이언트에는 내부 주소 알림(&L)"),
                                       group),
                         "CheckPasvLocalForLAN");
    auto* range = new QHBoxLayout;
    range->addWidget(FUseRange);
    range->addWidget(FMin);
    range->addWidget(new QLabel(QStringLiteral("~"), group));
    range->addWidget(FMax);
    range->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QCoreApplication::translate("AdvancedSections", "외부 주소(IPv4 또는 호스트 이름)(&E)"), FAddress);
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(range);
    layout->addLayout(form);
    layout->addWidget(FLocalForLAN);
    QObject::connect(FUseRange, &QCheckBox::toggled, group, [this](bool AOn) {
      FMin->setEnabled(AOn);
      FMax->setEnabled(AOn);
    });
    return group;
  }
  void Load(const settings::TPreference& APreference) override {
    const service::TNetworkOptions options = APreference.NetworkOptions();
    FUseRange->setChecked(options.PassiveRange());
    FMin->setValue(options.PassiveRange() ? options.PassivePortMin : 50000);
    FMax->setValue(options.PassiveRange() ? options.PassivePortMax : 50100);
    FMin->setEnabled(options.PassiveRange());
    FMax->setEnabled(options.PassiveRange());
    FAddress->setText(QString::fromStdString(APreference.FPasvAddress));
    FLocalForLAN->setChecked(APreference.FPasvLocalForLAN);
  }
  QString Check() const override {
    if (FUseRange->isChecked() && FMin->value() > FMax->value())
      return QCoreApplication::translate("AdvancedSections", "수동 모드 포트 범위의 시작 포트가 끝 포트보다 큽니다.");
    if (FAddress->text().trimmed().contains(u' '))
      return QCoreApplication::translate("AdvancedSections", "외부 주소에는 공백을 쓸 수 없습니다.");
    return {};
  }
  void Store(settings::TPreference& APreference) const override {
    APreference.FPasvPortMin = FUseRange->isChecked() ? FMin->value() : 0;
    APreference.FPasvPortMax = FUseRange->isChecked() ? FMax->value() : 0;
    APreference.FPasvAddress = FAddress->text().trimmed().toStdString();
    APreference.FPasvLocalForLAN = FLocalForLAN->isChecked();
  }

 private:
  QCheckBox* FUseRange = nullptr;
  QSpinBox* FMin = nullptr;
  QSpinBox* FMax = nullptr;
  QLineEdit* FAddress = nullptr;
  QCheckBox* FLocalForLAN = nullptr;
};

// A group with one checkbox that shows and sets one switch of the settings.
class TSwitchSection : public IAdvancedSection {
 public:
  TSwitchSection(const char* AGroupName, QString ATitle, const char* ACheckName, QString AText,
                 bool settings::TPreference::*ASwitch)
      : FGroupName(AGroupName),
        FTitle(std::move(ATitle)),
        FCheckName(ACheckName),
        FText(std::move(AText)),
        FSwitch(ASwitch) {}
  QGroupBox* Build(QWidget* AParent) override {
    QGroupBox* group = NewGroup(AParent, FGroupName, FTitle);
    FCheck = Named(new QCheckBox(FText, group), FCheckName);
    (new QVBoxLayout(group))->addWidget(FCheck);
    return group;
  }
  void Load(const settings::TPreference& APreference) override { FCheck->setChecked(APreference.*FSwitch); }
  void Store(settings::TPreference& APreference) const override { APreference.*FSwitch = FCheck->isChecked(); }

 private:
  const char* FGroupName;
  QString FTitle;
  const char* FCheckName;
  QString FText;
  bool settings::TPreference::*FSwitch;
  QCheckBox* FCheck = nullptr;
};

// Time-outs, the per-address limit and the ban of addresses that guess passwords.
class TLimitsSection : public IAdvancedSection {
 public:
  QGroupBox* Build(QWidget* AParent) override {
    QGroupBox* group = NewGroup(AParent, "GroupLimits", QCoreApplication::translate("AdvancedSections", "접속 제한"));
    const QString none = QCoreApplication::translate("AdvancedSections", "없음");
    FIdle = NewSpin(group, "SpinIdleTimeout", 0, MaxSeconds, none);
    FLogin = NewSpin(group, "SpinLoginTimeout", 0, MaxSeconds, none);
    FStall = NewSpin(group, "SpinStallTimeout", 0, MaxSeconds, none);
    FPerAddress = NewSpin(group, "SpinMaxPerAddress", 0, MaxCount, none);
    FBanAfter =
        NewSpin(group, "SpinBanAfter", 0, MaxCount, QCoreApplication::translate("AdvancedSections", "차단 안 함"));
    // No ban time bans nobody, whatever the count: shown as such, so that OK keeps it that way.
    FBanMinutes =
        NewSpin(group, "SpinBanMinutes", 0, MaxSeconds, QCoreApplication::translate("AdvancedSections", "차단 안 함"));
    FIdle->setSuffix(QCoreApplication::translate("AdvancedSections", " 초"));
    FLogin->setSuffix(QCoreApplication::translate("AdvancedSections", " 초"));
    FStall->setSuffix(QCoreApplication::translate("AdvancedSections", " 초"));
    FBanAfter->setSuffix(QCoreApplication::translate("AdvancedSections", " 회"));
    FBanMinutes->setSuffix(QCoreApplication::translate("AdvancedSections", " 분"));
    auto* form = new QFormLayout(group);
    form->addRow(QCoreApplication::translate("AdvancedSections", "명령 없이 기다릴 시간(&I)"), FIdle);
    form->addRow(QCoreApplication::translate("AdvancedSections", "로그인까지 기다릴 시간(&G)"), FLogin);
    form->addRow(QCoreApplication::translate("AdvancedSections", "전송이 멈춘 채 기다릴 시간(&W)"), FStall);
    form->addRow(QCoreApplication::translate("AdvancedSections", "한 주소의 최대 동시 접속(&M)"), FPerAddress);
    form->addRow(QCoreApplication::translate("AdvancedSections", "비밀번호를 이만큼 틀리면 차단(&B)"), FBanAfter);
    form->addRow(QCoreApplication::translate("AdvancedSections", "차단 시간(&T)"), FBanMinutes);
    return group;
  }
  void Load(const settings::TPreference& APreference) override {
    FIdle->setValue(APreference.FIdleTimeout);
    FLogin->setValue(APreference.FLoginTimeout);
    FStall->setValue(APreference.FStallTimeout);
    FPerAddress->setValue(APreference.FMaxPerAddress);
    FBanAfter->setValue(APreference.FBanAfter);
    FBanMinutes->setValue(APreference.FBanMinutes);
  }
  void Store(settings::TPreference& APreference) const override {
    for (QSpinBox* spin : {FIdle, FLogin, FStall, FPerAddress, FBanAfter, FBanMinutes}) spin->interpretText();
    APreference.FIdleTimeout = FIdle->value();
    APreference.FLoginTimeout = FLogin->value();
    APreference.FStallTimeout = FStall->value();
    APreference.FMaxPerAddress = FPerAddress->value();
    APreference.FBanAfter = FBanAfter->value();
    APreference.FBanMinutes = FBanMinutes->value();
  }

 private:
  QSpinBox* FIdle = nullptr;
  QSpinBox* FLogin = nullptr;
  QSpinBox* FStall = nullptr;
  QSpinBox* FPerAddress = nullptr;
  QSpinBox* FBanAfter = nullptr;
  QSpinBox* FBanMinutes = nullptr;
};

}  // namespace

std::vector<std::unique_ptr<IAdvancedSection>> AdvancedSections(IDialogHost& AHost,
                                                                const std::string& ATlsFingerprint) {
  std::vector<std::unique_ptr<IAdvancedSection>> sections;
  sections.push_back(NewTlsSection(AHost, ATlsFingerprint));
  sections.push_back(std::make_unique<TPassiveSection>());
  sections.push_back(std::make_unique<TSwitchSection>(
      "GroupIPv6", QStringLiteral("IPv6"), "CheckIPv6",
      QCoreApplication::translate("AdvancedSections", "IPv6 접속도 받기 (다음 서버 시작부터)(&6)"),
      &settings::TPreference::FIPv6));
  sections.push_back(std::make_unique<TLimitsSection>());
  sections.push_back(std::make_unique<TSwitchSection>(
      "GroupSharedReads", QCoreApplication::translate("AdvancedSections", "동시 다운로드"), "CheckSharedReads",
      QCoreApplication::translate("AdvancedSections", "같은 파일을 여러 클라이언트가 동시에 내려받기 허용(&D)"),
      &settings::TPreference::FSharedReads));
  sections.push_back(std::make_unique<TSwitchSection>(
      "GroupAnnounce", QCoreApplication::translate("AdvancedSections", "네트워크 알림"), "CheckAnnounce",
      QCoreApplication::translate("AdvancedSections", "네트워크에 서버 알리기 (DNS-SD)(&A)"),
      &settings::TPreference::FAnnounce));
  sections.push_back(NewWindowSection());
  return sections;
}

}  // namespace kobix::ui
