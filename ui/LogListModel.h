#pragma once

#include "log/ServerLogUnit.h"

#include <QAbstractTableModel>

#include <cstddef>

namespace kobix::ui {

/// The log list's rows: the entries of the log view (all entries, or those of one client), drawn
/// on demand. Lives on the window's thread; only the window changes it.
class TLogListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { colIP, colPort, colText, ColumnCount };

  explicit TLogListModel(QObject* AParent = nullptr) : QAbstractTableModel(AParent) {}

  int rowCount(const QModelIndex& AParent = {}) const override;
  int columnCount(const QModelIndex& AParent = {}) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

  /// Replaces every row.
  void Reset(log::TLogItemList AItems);
  /// Adds rows at the end.
  void Append(const log::TLogItemList& AItems);
  /// Removes the oldest rows until at most ACapacity are left.
  void Trim(std::size_t ACapacity);
  const log::TLogItemList& Items() const { return FListItems; }

 private:
  log::TLogItemList FListItems;
};

}  // namespace kobix::ui
