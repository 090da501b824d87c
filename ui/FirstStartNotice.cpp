/*
 * Builds the first-start message from the preference's user name and password and shows it in a
 * modeless box that frees itself when closed.
 */
#include "ui/FirstStartNotice.h"

#include "ui/DialogHost.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace kobix::ui {

QString FirstStartNoticeText(const settings::TPreference& APreference) {
  return QCoreApplication::translate(
             "FirstStartNotice",
             "처음 시작하여 계정의 비밀번호를 새로 만들었습니다.\n\n사용자 이름: %1\n비밀번호: %2\n\n"
             "비밀번호는 저장되었고, 설정(F4)에서 확인하거나 바꿀 수 있습니다.")
      .arg(QString::fromStdString(APreference.FUsername), QString::fromStdString(APreference.FPassword));
}

QMessageBox* ShowFirstStartNotice(QWidget* AParent, const settings::TPreference& APreference) {
  auto* box = new QMessageBox(QMessageBox::Information, MessageCaption, FirstStartNoticeText(APreference),
                              QMessageBox::Ok, AParent);
  box->setObjectName(QStringLiteral("FirstStartNotice"));
  // With WA_DeleteOnClose the box is deleted once the user closes it, so the returned pointer must
  // not be used after that.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  box->setWindowModality(Qt::NonModal);
  box->show();
  return box;
}

}  // namespace kobix::ui
