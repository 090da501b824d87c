#include "ui/DialogHost.h"

#include "common/TempTree.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kobix::ui {
namespace {

/// Waits in the event loop of the modal window the code under test opens and hands that window to
/// AAnswer, which must close it. Gives up after a bounded number of turns of the loop.
void AnswerNextModal(std::function<void(QWidget&)> AAnswer, int ATurnsLeft = 1000) {
  QTimer::singleShot(0, [AAnswer = std::move(AAnswer), ATurnsLeft]() mutable {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      AAnswer(*modal);
      return;
    }
    if (ATurnsLeft > 0)
      AnswerNextModal(std::move(AAnswer), ATurnsLeft - 1);
    else
      ADD_FAILURE() << "no modal window came up";
  });
}

/// The modal window as the kind of window the test expects; a failure, and the window closed, when it
/// is another kind.
template <typename TModal>
TModal* ModalAs(QWidget& AModal, const char* AKind) {
  auto* modal = qobject_cast<TModal*>(&AModal);
  if (!modal) {
    ADD_FAILURE() << "not a " << AKind;
    AModal.close();
  }
  return modal;
}

/// Checks the message box and presses AButton in it.
std::function<void(QWidget&)> Press(QMessageBox::StandardButtons AButtons, QMessageBox::StandardButton AButton,
                                    const QString& AText, QWidget* AOwner) {
  return [=](QWidget& AModal) {
    auto* box = ModalAs<QMessageBox>(AModal, "message box");
    if (!box) return;
    EXPECT_EQ(box->windowTitle(), QStringLiteral("KOBIX Server"));
    EXPECT_EQ(box->text(), AText);
    EXPECT_EQ(box->standardButtons(), AButtons);
    EXPECT_EQ(box->parentWidget(), AOwner);
    box->button(AButton)->click();
  };
}

TEST(DesktopHostTest, MessageBoxesCarryTheProgramsCaptionAndTheirButtons) {
  QWidget owner;
  const QString text = QStringLiteral("첫 줄\n\n둘째 줄");
  AnswerNextModal(Press(QMessageBox::Ok, QMessageBox::Ok, text, &owner));
  DesktopHost().ShowMessage(&owner, text);

  const QString question = QStringLiteral("폴더를 삭제하시겠습니까?");
  AnswerNextModal(Press(QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, question, &owner));
  EXPECT_TRUE(DesktopHost().AskYesNo(&owner, question));
  AnswerNextModal(Press(QMessageBox::Yes | QMessageBox::No, QMessageBox::No, question, &owner));
  EXPECT_FALSE(DesktopHost().AskYesNo(&owner, question));
}

TEST(DesktopHostTest, FolderChooserHasItsTitleOpensAtTheStartAndACancelChoosesNothing) {
  QWidget owner;
  kobix::test::TTempTree tree;
  tree.MakeFolder("start");
  const QString start = QString::fromStdString(tree.Path("start"));
  AnswerNextModal([&](QWidget& AModal) {
    auto* chooser = ModalAs<QFileDialog>(AModal, "file dialog");
    if (!chooser) return;
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("폴더를 선택하세요."));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(chooser->parentWidget(), &owner);
    EXPECT_EQ(chooser->directory().absolutePath(), start);
    chooser->reject();
  });
  EXPECT_EQ(DesktopHost().ChooseFolder(&owner, QStringLiteral("폴더를 선택하세요."), start), QString());
}

// The file chooser opens at the given file, offers the filter and hands back the file the user
// takes; a cancel gives nothing.
TEST(DesktopHostTest, FileChooserOpensAtTheGivenFileAndReturnsTheChosenOne) {
  QWidget owner;
  kobix::test::TTempTree tree;
  tree.WriteFile("tls/cert.pem", "x");
  tree.WriteFile("tls/other.pem", "y");
  const QString start = QString::fromStdString(tree.Path("tls/cert.pem"));
  const QString chosen = QString::fromStdString(tree.Path("tls/other.pem"));
  const QString filter = QStringLiteral("PEM (*.pem);;모든 파일 (*)");
  for (const bool take : {true, false}) {
    SCOPED_TRACE(take ? "taken" : "cancelled");
    AnswerNextModal([&](QWidget& AModal) {
      auto* chooser = ModalAs<QFileDialog>(AModal, "file dialog");
      if (!chooser) return;
      EXPECT_EQ(chooser->windowTitle(), QStringLiteral("인증서 파일을 선택하세요."));
      EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
      EXPECT_EQ(chooser->parentWidget(), &owner);
      EXPECT_EQ(chooser->directory().absolutePath(), QString::fromStdString(tree.Path("tls")));
      EXPECT_EQ(chooser->nameFilters(), QStringList({QStringLiteral("PEM (*.pem)"), QStringLiteral("모든 파일 (*)")}));
      if (take) {
        chooser->selectFile(chosen);
        static_cast<QDialog*>(chooser)->accept();  // as the Open button does
      } else {
        chooser->reject();
      }
    });
    EXPECT_EQ(DesktopHost().ChooseFile(&owner, QStringLiteral("인증서 파일을 선택하세요."), start, filter),
              take ? chosen : QString());
  }
}

}  // namespace
}  // namespace kobix::ui
