#pragma once

#include "ui/DialogHost.h"

#include <QDialog>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Failures show texts as text.
void PrintTo(const QString& AText, std::ostream* AOut);

namespace kobix::ui {

/// A timer that ticks only when the test says so.
class TTestTimer : public ITimer {
 public:
  void SetInterval(int AMilliseconds) override { FInterval = AMilliseconds; }
  void SetEnabled(bool AEnabled) override { FEnabled = AEnabled; }
  bool Enabled() const override { return FEnabled; }
  int Interval() const { return FInterval; }
  /// One period of the timer: calls OnTimer when enabled.
  void Tick() {
    if (FEnabled && OnTimer) OnTimer();
  }

 private:
  int FInterval = 0;
  bool FEnabled = false;
};

/// A desktop that the test answers: it records every message and question, gives the folder or file
/// the test chose, runs modal dialogs through the test's script and hands out test timers.
class TTestDialogHost : public IDialogHost {
 public:
  struct TMessage {
    QWidget* Owner;
    QString Text;
  };

  std::vector<TMessage> Messages;
  /// Runs while a message is up (the real box would run the event loop meanwhile).
  std::function<void(const QString&)> OnMessage;
  std::vector<QString> Questions;
  std::deque<bool> Answers;  // Yes or No for each question in turn; No when none is left
  QString ChosenFolder;      // what the folder chooser returns; empty as for a cancel
  std::vector<QString> ChooserTitles;
  QString ChosenFile;                      // what the file chooser returns; empty as for a cancel
  std::vector<QString> FileChooserStarts;  // where each file chooser was opened
  QWidget* ChooserOwner = nullptr;
  std::vector<QUrl> OpenedUrls;
  /// The test's part of a modal run: the dialog is shown before and hidden after; it returns the
  /// dialog's result. Without it the dialog is cancelled.
  std::function<void(QDialog&)> OnExec;
  int ExecCount = 0;
  std::vector<TTestTimer*> Timers;  // every timer handed out; each lives as long as its owner

  void ShowMessage(QWidget* AOwner, const QString& AText) override;
  bool AskYesNo(QWidget*, const QString& AText) override;
  QString ChooseFolder(QWidget* AOwner, const QString& ATitle) override;
  QString ChooseFile(QWidget* AOwner, const QString& ATitle, const QString& AStart, const QString&) override;
  void OpenUrl(const QUrl& AUrl) override { OpenedUrls.push_back(AUrl); }
  int Exec(QDialog& ADialog) override;
  std::unique_ptr<ITimer> CreateTimer() override;

  std::vector<QString> MessageTexts() const;
};

/// The control of that name inside AWindow; fails the test when there is none.
template <typename T>
T* Control(const QWidget& AWindow, const char* AName) {
  T* control = AWindow.findChild<T*>(QString::fromLatin1(AName));
  if (!control) throw std::runtime_error(std::string("no control ") + AName);
  return control;
}

/// The objectName of the widget that has (or gets, when its window is activated) the focus.
QString FocusedName(const QWidget& AWindow);

}  // namespace kobix::ui
