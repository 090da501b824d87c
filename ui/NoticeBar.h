#pragma once

#include <QFrame>
#include <QList>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kobix::ui {

/// A bar above the log that tells the user something the window cannot show elsewhere (a start
/// that failed and why, a setting that waits for a restart) with the buttons that act on it and
/// one that closes it. Hidden until a notice is shown; showing another replaces it.
class TNoticeBar : public QFrame {
  Q_OBJECT

 public:
  enum class TKind { nkInformation, nkWarning };

  explicit TNoticeBar(QWidget* AParent = nullptr);

  /// Shows the text, without buttons but the closing one, and the bar. A command the user may run
  /// (ACommand) goes on a line of its own below the text, whole and ready to be copied.
  void ShowNotice(TKind AKind, const QString& AText, const QString& ACommand = {});
  /// Adds a button to the notice shown; clicking it runs AAction.
  QPushButton* AddButton(const QString& ACaption, std::function<void()> AAction);
  /// Hides the bar.
  void Dismiss();

  TKind Kind() const { return FKind; }
  QLabel* Text() const { return FText; }
  /// The command line; hidden when the notice has none.
  QLineEdit* Command() const { return FCommand; }
  /// Copies the command to the clipboard; shown with it.
  QToolButton* CopyCommandButton() const { return FCopyCommand; }
  /// The notice's own buttons, in the order they were added (the closing one is not among them).
  QList<QPushButton*> Buttons() const { return FButtons; }
  QToolButton* CloseButton() const { return FClose; }

 private:
  TKind FKind = TKind::nkInformation;
  QLabel* FIcon = nullptr;
  QLabel* FText = nullptr;
  QLineEdit* FCommand = nullptr;
  QToolButton* FCopyCommand = nullptr;
  QVBoxLayout* FButtonColumn = nullptr;
  QList<QPushButton*> FButtons;
  QToolButton* FClose = nullptr;
};

}  // namespace kobix::ui
