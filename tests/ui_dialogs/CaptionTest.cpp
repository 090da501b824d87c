#include "TestDialogHost.h"
#include "settings/IPAddrMonUnit.h"
#include "settings/PreferenceUnit.h"
#include "ui/AboutForm.h"
#include "ui/AddFolderDialog.h"
#include "ui/PreferenceForm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <memory>

// The captions as the window manager shows them, and Qt's own texts, in the application as
// kobix-server sets it up (this program's main does the same).

namespace kobix::ui {
namespace {

// What Qt's platform windows hand the window manager: the title, followed by " — " and the
// application's display name when one is set and the title does not already end with it. Without
// a display name set, Qt reports the application name as the display name.
QString ShownCaption(const QWidget& AWindow) {
  const QString title = AWindow.windowTitle();
  const QString displayName = QGuiApplication::applicationDisplayName();
  if (displayName == QCoreApplication::applicationName() || title.endsWith(displayName)) return title;
  return title + QStringLiteral(" \u2014 ") + displayName;
}

TEST(CaptionTest, EveryWindowShowsItsCaptionAlone) {
  settings::TPreference preference;
  settings::TIdIPAddrMon monitor;
  TTestDialogHost host;
  struct TRow {
    QString Caption;
    std::function<std::unique_ptr<QWidget>()> Make;
  };
  const TRow rows[] = {
      {QStringLiteral("설정"), [&] { return std::make_unique<TPreferenceForm>(nullptr, preference, monitor, host); }},
      {QStringLiteral("경로추가"), [&] { return std::make_unique<TAddFolderDialog>(nullptr, host); }},
      {QStringLiteral("KOBIX Server는"), [&] { return std::make_unique<TAboutForm>(nullptr, host); }},
      {QStringLiteral("KOBIX Server"),
       [] {
         return std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("KOBIX Server"), QString());
       }},
      {QStringLiteral("폴더를 선택하세요."),
       [] {
         auto chooser = std::make_unique<QFileDialog>(nullptr, QStringLiteral("폴더를 선택하세요."));
         return std::unique_ptr<QWidget>(std::move(chooser));
       }},
  };
  for (const auto& row : rows) {
    const auto window = row.Make();
    window->show();
    EXPECT_EQ(ShownCaption(*window), row.Caption);
  }
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("kobix-server"));
}

// Qt's own texts in Korean, from Debian's Qt translations: the buttons of message boxes and the
// labels of the folder chooser.
TEST(CaptionTest, QtsOwnTextsAreKorean) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("KOBIX Server"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("확인"));
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("예(&Y)"));
  EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("아니요(&N)"));

  QFileDialog chooser(nullptr, QStringLiteral("폴더를 선택하세요."));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::Directory);
  QStringList labels;
  for (const QLabel* label : chooser.findChildren<QLabel*>()) labels << label->text();
  EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join('|').toStdString();
  for (const QPushButton* button : chooser.findChildren<QPushButton*>())
    EXPECT_NE(button->text(), QStringLiteral("&Choose"));
}

}  // namespace
}  // namespace kobix::ui
