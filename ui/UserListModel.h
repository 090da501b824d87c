#pragma once

#include "host/Session.h"

#include <QAbstractTableModel>

#include <vector>

namespace kobix::ui {

/// The user list's rows: "모두보기" first, then one row per connected client in the peer map's
/// order. The window hands it the host's sessions after each change; rows of clients that stay
/// keep their identity, so a selected client stays selected while others come and go.
class TUserListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { colIP, colPort, ColumnCount };

  explicit TUserListModel(QObject* AParent = nullptr) : QAbstractTableModel(AParent) {}

  int rowCount(const QModelIndex& AParent = {}) const override;
  int columnCount(const QModelIndex& AParent = {}) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

  /// Shows the given clients: rows of ports that are gone are removed, sessions that changed are
  /// redrawn, new ports are added at the end.
  void Update(const std::vector<host::TSession>& AEntries);
  /// The port a row stands for; 0 for the "모두보기" row.
  uint16_t PortOfRow(int ARow) const;
  /// The row of a port (0 for port 0, the "모두보기" row); -1 when no row shows it.
  int RowOfPort(uint16_t APort) const;

 private:
  std::vector<host::TSession> FEntries;
};

}  // namespace kobix::ui
