#include <gtest/gtest.h>

#include "ui/Application.h"

#include <QApplication>
#include <QString>

#include <cstdlib>
#include <cstring>

namespace kobix::ui {
int WriteScreenshots(const char* AFolder);
}

namespace {

// The offscreen platform warns on every fixed-size window that it cannot pass size hints on.
QtMessageHandler PreviousHandler = nullptr;
void DropSizeHintWarnings(QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
  if (AText.contains(QStringLiteral("does not support propagateSizeHints"))) return;
  PreviousHandler(AType, AContext, AText);
}

}  // namespace

// The dialogs need an application object; without a display they draw on the offscreen platform.
// With KOBIX_SCREENSHOTS set to a folder, the program draws the dialogs into PNG files there
// instead of running the tests.
int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  PreviousHandler = qInstallMessageHandler(DropSizeHintWarnings);
  QApplication application(argc, argv);
  const char* folder = std::getenv("KOBIX_SCREENSHOTS");
  const bool screenshots = folder && *folder;
  // As kobix-server sets it up: captions and Qt's texts as users see them. With KOBIX_LANGUAGE=en
  // the pictures show the dialogs in English, as kobix-server --lang en shows them.
  kobix::ui::SetUpApplication(application, screenshots && qEnvironmentVariable("KOBIX_LANGUAGE") == QStringLiteral("en")
                                               ? kobix::ui::TLanguage::lgEnglish
                                               : kobix::ui::TLanguage::lgKorean);
  if (screenshots) return kobix::ui::WriteScreenshots(folder);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
