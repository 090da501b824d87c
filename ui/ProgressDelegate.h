#pragma once

#include <QStyledItemDelegate>

namespace kobix::ui {

/// Draws a cell that carries a percentage in the given role as a progress bar with its text; a
/// cell without one is drawn as usual.
class TProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TProgressDelegate(int APercentRole, QObject* AParent = nullptr)
      : QStyledItemDelegate(AParent), FPercentRole(APercentRole) {}

  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

 private:
  int FPercentRole;
};

}  // namespace kobix::ui
