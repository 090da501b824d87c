#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace kobix::ui {

/// A red outline without fill drawn around another widget of the same window, to point the user at
/// the fields a message speaks of. It lets every click through to what lies below it.
class TShapeFrame : public QWidget {
  Q_OBJECT

 public:
  /// A hidden frame, child of AWindow, that surrounds ATarget (a widget inside AWindow) by AMargin
  /// pixels whenever it is shown or the window is laid out anew.
  TShapeFrame(QWidget* AWindow, QWidget* ATarget, int AMargin);

  /// Puts the frame around its target again.
  void FollowTarget();

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  QPointer<QWidget> FTarget;
  int FMargin;
};

}  // namespace kobix::ui
