// The notice a first start shows: the account and the password made for it, selectable, over the
// window without holding it up, gone once closed.

#include "ui/FirstStartNotice.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace kobix::ui {
namespace {

TEST(FirstStartNoticeTest, ShowsTheAccountAndItsNewPasswordWithoutBlocking) {
  settings::TPreference preference;
  preference.FUsername = "trelvox";
  preference.FPassword = "Kq7mZp2xRt9wBv";
  QWidget window;
  window.show();
  QPointer<QMessageBox> box = ShowFirstStartNotice(&window, preference);  // returns at once
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("KOBIX Server"));
  EXPECT_EQ(box->text(), QStringLiteral("처음 시작하여 계정의 비밀번호를 새로 만들었습니다.\n\n사용자 이름: trelvox\n"
                                        "비밀번호: Kq7mZp2xRt9wBv\n\n"
                                        "비밀번호는 저장되었고, 설정(F4)에서 확인하거나 바꿀 수 있습니다."));
  EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
  box->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull()) << "the box goes when it is closed";
}

}  // namespace
}  // namespace kobix::ui
