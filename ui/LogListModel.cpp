/*
 * Presents a list of log items as a flat three-column table for Qt views. Reset, Append and Trim
 * change the list only between Qt's begin and end notifications, so that attached views stay in
 * step with it.
 */
#include "ui/LogListModel.h"

#include "log/TraceParser.h"

namespace kobix::ui {

int TLogListModel::rowCount(const QModelIndex& AParent) const {
  // A valid parent gets zero rows, which keeps the table flat.
  return AParent.isValid() ? 0 : static_cast<int>(FListItems.size());
}

int TLogListModel::columnCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : ColumnCount; }

QVariant TLogListModel::data(const QModelIndex& AIndex, int ARole) const {
  // Only display text is served; a row past the end gives an empty variant.
  if (ARole != Qt::DisplayRole || !AIndex.isValid() || AIndex.row() >= rowCount()) return {};
  const log::ILogItem& item = *FListItems[static_cast<std::size_t>(AIndex.row())];
  switch (AIndex.column()) {
    // An empty address or a port of 0 shows a blank cell instead of a value.
    case colIP: return item.GetAddress().Empty() ? QString() : QString::fromStdString(item.GetAddress().ToString());
    case colPort: return item.GetPort() == 0 ? QString() : QString::number(item.GetPort());
    case colText: return QString::fromStdString(item.GetLog());
    default: return {};
  }
}

QVariant TLogListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
  switch (ASection) {
    case colIP: return tr("아이피");
    case colPort: return tr("포트");
    case colText: return tr("작업내역");
    default: return {};
  }
}

Qt::ItemFlags TLogListModel::flags(const QModelIndex& AIndex) const {
  return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void TLogListModel::Reset(log::TLogItemList AItems) {
  beginResetModel();
  FListItems = std::move(AItems);
  endResetModel();
}

void TLogListModel::Append(const log::TLogItemList& AItems) {
  if (AItems.empty()) return;
  const int first = rowCount();
  // Appending 3 items to 10 rows announces rows 10 to 12.
  beginInsertRows({}, first, first + static_cast<int>(AItems.size()) - 1);
  FListItems.insert(FListItems.end(), AItems.begin(), AItems.end());
  endInsertRows();
}

void TLogListModel::Trim(std::size_t ACapacity) {
  if (FListItems.size() <= ACapacity) return;
  const auto excess = FListItems.size() - ACapacity;
  // Trimming 105 rows to 100 removes rows 0 to 4, the oldest, from the front.
  beginRemoveRows({}, 0, static_cast<int>(excess) - 1);
  FListItems.erase(FListItems.begin(), FListItems.begin() + static_cast<std::ptrdiff_t>(excess));
  endRemoveRows();
}

}  // namespace kobix::ui
