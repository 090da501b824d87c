/*
 * Paints an item-view cell as a horizontal progress bar when the model gives a non-negative
 * percentage in the configured role; otherwise the base delegate paints it as usual. The cell's
 * background and selection are drawn first with the text removed, then a 0 to 100 bar with the
 * cell's display text centred on it.
 */
#include "ui/ProgressDelegate.h"

#include <QApplication>
#include <QStyleOptionProgressBar>

namespace kobix::ui {

void TProgressDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                              const QModelIndex& AIndex) const {
  const QVariant value = AIndex.data(FPercentRole);
  if (!value.isValid() || value.toInt() < 0) return QStyledItemDelegate::paint(APainter, AOption, AIndex);
  // The row's selection background first, then the bar inside the cell.
  QStyleOptionViewItem background = AOption;
  initStyleOption(&background, AIndex);
  // The text is cleared so it is not drawn twice; it reappears on the bar.
  background.text.clear();
  const QWidget* widget = AOption.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, APainter, widget);

  QStyleOptionProgressBar bar;
  bar.rect = AOption.rect.adjusted(2, 2, -2, -2);
  bar.minimum = 0;
  bar.maximum = 100;
  bar.progress = value.toInt();
  bar.text = AIndex.data(Qt::DisplayRole).toString();
  bar.textVisible = true;
  bar.textAlignment = Qt::AlignCenter;
  bar.state = AOption.state | QStyle::State_Horizontal;
  bar.palette = AOption.palette;
  bar.fontMetrics = AOption.fontMetrics;
  style->drawControl(QStyle::CE_ProgressBar, &bar, APainter, widget);
}

}  // namespace kobix::ui
