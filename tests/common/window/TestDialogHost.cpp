/*
 * Records what the dialogs ask of the desktop and answers from values the test set beforehand, so
 * no real box, chooser or event loop runs. Modal runs and timers are handed to the test to drive.
 */
#include "TestDialogHost.h"

void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace kobix::ui {

void TTestDialogHost::ShowMessage(QWidget* AOwner, const QString& AText) {
  Messages.push_back({AOwner, AText});
  if (OnMessage) OnMessage(AText);
}

bool TTestDialogHost::AskYesNo(QWidget*, const QString& AText) {
  Questions.push_back(AText);
  // Answers are used up in order; when the queue is empty, the answer is No.
  if (Answers.empty()) return false;
  const bool answer = Answers.front();
  Answers.pop_front();
  return answer;
}

QString TTestDialogHost::ChooseFolder(QWidget* AOwner, const QString& ATitle) {
  ChooserOwner = AOwner;
  ChooserTitles.push_back(ATitle);
  return ChosenFolder;
}

QString TTestDialogHost::ChooseFile(QWidget* AOwner, const QString& ATitle, const QString& AStart, const QString&) {
  ChooserOwner = AOwner;
  ChooserTitles.push_back(ATitle);
  FileChooserStarts.push_back(AStart);
  return ChosenFile;
}

int TTestDialogHost::Exec(QDialog& ADialog) {
  ++ExecCount;
  // The result starts as Rejected, so a run where OnExec is unset or never accepts the dialog
  // returns a cancel.
  ADialog.setResult(QDialog::Rejected);
  ADialog.show();
  if (OnExec) OnExec(ADialog);
  ADialog.hide();
  return ADialog.result();
}

std::unique_ptr<ITimer> TTestDialogHost::CreateTimer() {
  auto timer = std::make_unique<TTestTimer>();
  // Only a raw pointer is kept while the caller owns the timer, so an entry in Timers is usable
  // only while its owner lives.
  Timers.push_back(timer.get());
  return timer;
}

std::vector<QString> TTestDialogHost::MessageTexts() const {
  std::vector<QString> texts;
  for (const TMessage& message : Messages) texts.push_back(message.Text);
  return texts;
}

QString FocusedName(const QWidget& AWindow) {
  const QWidget* focused = AWindow.focusWidget();
  // With no focused widget, the name is empty.
  return focused ? focused->objectName() : QString();
}

}  // namespace kobix::ui
