#include "ui/AdvancedWindowSection.h"

#include "ui/AdvancedControls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace kobix::ui {

namespace {

class TWindowSection : public IAdvancedSection {
 public:
  QGroupBox* Build(QWidget* AParent) override {
    QGroupBox* group = NewGroup(AParent, "GroupWindow", QCoreApplication::translate("TWindowSection", "창"));
    FTrayIcon =
        Named(new QCheckBox(QCoreApplication::translate(
                                "TWindowSection", "트레이 아이콘 표시, 서버 실행 중에 창을 닫으면 트레이로 숨기기(&Y)"),
                            group),
              "CheckTrayIcon");
    FAskBeforeClosing = Named(
        new QCheckBox(QCoreApplication::translate("TWindowSection", "접속한 사용자가 있으면 창을 닫기 전에 묻기(&Q)"),
                      group),
        "CheckAskBeforeClosing");
    FRememberWindow =
        Named(new QCheckBox(QCoreApplication::translate("TWindowSection", "창 크기와 위치 기억하기(&O)"), group),
              "CheckRememberWindow");
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(FTrayIcon);
    layout->addWidget(FAskBeforeClosing);
    layout->addWidget(FRememberWindow);
    return group;
  }
  void Load(const settings::TPreference& APreference) override {
    FTrayIcon->setChecked(APreference.FTrayIcon);
    FAskBeforeClosing->setChecked(APreference.FAskBeforeClosing);
    FRememberWindow->setChecked(APreference.FRememberWindow);
  }
  void Store(settings::TPreference& APreference) const override {
    APreference.FTrayIcon = FTrayIcon->isChecked();
    APreference.FAskBeforeClosing = FAskBeforeClosing->isChecked();
    APreference.FRememberWindow = FRememberWindow->isChecked();
  }

 private:
  QCheckBox* FTrayIcon = nullptr;
  QCheckBox* FAskBeforeClosing = nullptr;
  QCheckBox* FRememberWindow = nullptr;
};

}  // namespace

std::unique_ptr<IAdvancedSection> NewWindowSection() { return std::make_unique<TWindowSection>(); }

}  // namespace kobix::ui
