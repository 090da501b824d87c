#include "ui/AboutForm.h"

#include "TestDialogHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace kobix::ui {
namespace {

class AboutFormTest : public ::testing::Test {
 protected:
  AboutFormTest() {
    FForm.move(FStart);
    FForm.show();
  }

  /// A mouse event at a screen position, sent to AReceiver (the picture or the form itself).
  void Mouse(QWidget* AReceiver, QEvent::Type AType, QPoint AScreen) {
    const Qt::MouseButtons held = AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    const Qt::MouseButton button = AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(AType, QPointF(AReceiver->mapFromGlobal(AScreen)), QPointF(AScreen), button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(AReceiver, &event);
  }
  void Key(int AKey) {
    QKeyEvent event(QEvent::KeyPress, AKey, Qt::NoModifier);
    QCoreApplication::sendEvent(&FForm, &event);
  }
  bool Closed() const { return !FForm.isVisible() && FForm.result() == QDialog::Accepted; }

  TTestDialogHost FHost;
  TAboutForm FForm{nullptr, FHost};
  const QPoint FStart{200, 150};
};

struct TDragCase {
  const char* Name;
  std::vector<QPoint> Moves;  // cursor offsets from the press, in order; the last is the release
  bool Closes;
};

TEST_F(AboutFormTest, APictureClickClosesAndADragMoves) {
  const std::vector<TDragCase> cases = {
      {"no move", {}, true},
      {"9 right, 9 down", {{9, 9}}, true},
      {"10 right", {{10, 0}}, false},
      {"10 up", {{0, -10}}, false},
      {"10 left, 3 down", {{-10, 3}}, false},
      {"20 away and back to 9", {{20, 0}, {9, 0}}, true},
      {"-9 and -9", {{-9, -9}}, true},
  };
  for (const TDragCase& entry : cases) {
    SCOPED_TRACE(entry.Name);
    FForm.setResult(QDialog::Rejected);
    FForm.move(FStart);
    FForm.show();
    QWidget* picture = Control<QLabel>(FForm, "Image1");
    const QPoint press = FStart + QPoint(100, 120);  // a place on the picture away from the labels
    Mouse(picture, QEvent::MouseButtonPress, press);
    QPoint last = press;
    for (const QPoint& offset : entry.Moves) {
      last = press + offset;
      Mouse(picture, QEvent::MouseMove, last);
      EXPECT_EQ(FForm.pos(), FStart + offset);  // the window follows the cursor
    }
    Mouse(picture, QEvent::MouseButtonRelease, last);
    EXPECT_EQ(Closed(), entry.Closes);
    if (!entry.Closes) {
      EXPECT_TRUE(FForm.isVisible());
      EXPECT_EQ(FForm.pos(), last - press + FStart);
    }
    // Without a press, moving the mouse over the picture moves nothing.
    FForm.move(FStart);
    Mouse(picture, QEvent::MouseMove, press + QPoint(50, 50));
    EXPECT_EQ(FForm.pos(), FStart);
  }
}

TEST_F(AboutFormTest, AClickOnTheFormClosesOnlyWithoutAMove) {
  Mouse(&FForm, QEvent::MouseButtonPress, FStart + QPoint(5, 5));
  Mouse(&FForm, QEvent::MouseButtonRelease, FStart + QPoint(6, 5));
  EXPECT_FALSE(Closed());
  Mouse(&FForm, QEvent::MouseButtonPress, FStart + QPoint(5, 5));
  Mouse(&FForm, QEvent::MouseButtonRelease, FStart + QPoint(5, 5));
  EXPECT_TRUE(Closed());
}

TEST_F(AboutFormTest, EnterAndEscapeClose) {
  for (const int key : {Qt::Key_A, Qt::Key_Space, Qt::Key_F4}) {
    Key(key);
    EXPECT_TRUE(FForm.isVisible()) << key;
  }
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    FForm.setResult(QDialog::Rejected);
    FForm.show();
    Key(key);
    EXPECT_TRUE(Closed()) << key;
  }
}

TEST_F(AboutFormTest, TheAddressOpensTheMakersPageAndStaysOpen) {
  QWidget* address = Control<QLabel>(FForm, "Label1");
  const QPoint inside = address->mapToGlobal(QPoint(5, 5));
  Mouse(address, QEvent::MouseButtonPress, inside);
  Mouse(address, QEvent::MouseButtonRelease, inside);
  ASSERT_EQ(FHost.OpenedUrls.size(), 1u);
  EXPECT_EQ(FHost.OpenedUrls[0], QUrl(MakerAddress));
  EXPECT_TRUE(FForm.isVisible());
  EXPECT_EQ(address->geometry().topLeft(), QPoint(320, 16));
  EXPECT_EQ(address->width(), 96);
}

TEST_F(AboutFormTest, WindowShowsTheBuildsVersion) {
  EXPECT_EQ(FForm.size(), QSize(439, 272));
  EXPECT_TRUE(FForm.windowFlags() & Qt::FramelessWindowHint);
  auto* version = Control<QLabel>(FForm, "LabelVersion");
  EXPECT_EQ(version->pos(), QPoint(28, 179));
  EXPECT_EQ(version->text(), TAboutForm::VersionText(QStringLiteral(KOBIX_VERSION)));
  EXPECT_FALSE(version->text().isEmpty());
}

TEST(AboutVersionText, FourDecimalNumbersOrNothing) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"1.0.0.3", "1.0.0.3"},
      {"0.1.0", "0.1.0.0"},
      {"2", "2.0.0.0"},
      {"01.002.3.4", "1.2.3.4"},
      {"", ""},
      {"1.2.3.4.5", ""},
      {"1.x.3", ""},
      {"1..3", ""},
      {"65535.0.0.70000", ""},
      {"+1.0", ""},
      {"65535.65535.65535.65535", "65535.65535.65535.65535"},
  };
  for (const auto& [build, shown] : cases) EXPECT_EQ(TAboutForm::VersionText(build), shown) << build.toStdString();
}

}  // namespace
}  // namespace kobix::ui
