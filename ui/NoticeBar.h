#pragma once

#include <QFrame>
#include <QList>

#include <functional>

class QHBoxLayout;
class QLabel;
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

  /// Shows the text, without buttons but the closing one, and the bar.
  void ShowNotice(TKind AKind, const QString& AText);
  /// Adds a button to the notice shown; clicking it runs AAction.
  QPushButton* AddButton(const QString& ACaption, std::function<void()> AAction);
  /// Hides the bar.
  void Dismiss();

  TKind Kind() const { return FKind; }
  QLabel* Text() const { return FText; }
  /// The notice's own buttons, in the order they were added (the closing one is not among them).
  QList<QPushButton*> Buttons() const { return FButtons; }
  QToolButton* CloseButton() const { return FClose; }

 private:
  TKind FKind = TKind::nkInformation;
  QLabel* FIcon = nullptr;
  QLabel* FText = nullptr;
  QVBoxLayout* FButtonColumn = nullptr;
  QList<QPushButton*> FButtons;
  QToolButton* FClose = nullptr;
};

}  // namespace kobix::ui
