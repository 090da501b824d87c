#include "ui/AdvancedSettingsDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobix::ui {

namespace {
const char* const SaveFailedText =
    QT_TRANSLATE_NOOP("kobix::ui::TAdvancedSettingsDialog",
                      "설정을 저장하지 못했습니다.\n바뀐 설정은 프로그램을 마칠 때까지만 쓰입니다.");
}

TAdvancedSettingsDialog::TAdvancedSettingsDialog(QWidget* AParent, settings::TPreference& APreference,
                                                 IDialogHost& AHost, const std::string& ATlsFingerprint)
    : QDialog(AParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FPreference(APreference),
      FHost(AHost),
      FSections(AdvancedSections(AHost, ATlsFingerprint)) {
  setObjectName(QStringLiteral("AdvancedSettingsDialog"));
  setWindowTitle(tr("고급 설정"));
  auto* layout = new QVBoxLayout(this);
  for (const auto& section : FSections) {
    layout->addWidget(section->Build(this));
    section->Load(FPreference);
  }
  ButtonOk = new QPushButton(tr("확인"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(tr("취소"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);
  connect(ButtonOk, &QPushButton::clicked, this, &TAdvancedSettingsDialog::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TAdvancedSettingsDialog::~TAdvancedSettingsDialog() = default;

void TAdvancedSettingsDialog::ButtonOkClick() {
  for (const auto& section : FSections) {
    const QString problem = section->Check();
    if (!problem.isEmpty()) {
      FHost.ShowMessage(this, problem);
      return;
    }
  }
  for (const auto& section : FSections) section->Store(FPreference);
  if (!FPreference.SaveToRegistry(settings::SettingsRootPath)) FHost.ShowMessage(this, tr(SaveFailedText));
  accept();
}

bool ShowAdvancedSettingsDialog(QWidget* AParent, settings::TPreference& APreference,
                                const std::string& ATlsFingerprint) {
  TAdvancedSettingsDialog dialog(AParent, APreference, DesktopHost(), ATlsFingerprint);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kobix::ui
