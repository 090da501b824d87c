/*
 * Draws a one-pixel red outline around a target widget, AMargin pixels outside it, as a child of
 * the window that takes no mouse input. The frame watches both the target and the window for
 * moves, resizes and layout requests, and places itself again on each one. showEvent also places
 * it before its first paint, so the outline keeps up with the target while it is shown.
 */
#include "ui/ShapeFrame.h"

#include <QEvent>
#include <QPainter>

namespace kobix::ui {

TShapeFrame::TShapeFrame(QWidget* AWindow, QWidget* ATarget, int AMargin)
    : QWidget(AWindow), FTarget(ATarget), FMargin(AMargin) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  if (FTarget) FTarget->installEventFilter(this);
  AWindow->installEventFilter(this);
}

void TShapeFrame::FollowTarget() {
  // FTarget is a QPointer, so once the target is destroyed the frame stays where it last was.
  if (!FTarget || !parentWidget()) return;
  const QPoint topLeft = FTarget->mapTo(parentWidget(), QPoint(0, 0));
  setGeometry(QRect(topLeft, FTarget->size()).adjusted(-FMargin, -FMargin, FMargin, FMargin));
  // raise keeps the outline above sibling widgets that were added to the window after it.
  raise();
}

void TShapeFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::red, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TShapeFrame::showEvent(QShowEvent* AEvent) {
  FollowTarget();
  QWidget::showEvent(AEvent);
}

bool TShapeFrame::eventFilter(QObject* AWatched, QEvent* AEvent) {
  const QEvent::Type type = AEvent->type();
  if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::LayoutRequest) FollowTarget();
  return QWidget::eventFilter(AWatched, AEvent);
}

}  // namespace kobix::ui
