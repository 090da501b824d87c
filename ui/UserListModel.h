#pragma once

#include "host/Session.h"
#include "host/Transfer.h"

#include <QAbstractTableModel>

#include <map>
#include <vector>

namespace kobix::ui {

/// The user list's rows: "모두보기" first, then one row per connected client in the peer map's
/// order. The window hands it the host's sessions after each change; rows of clients that stay
/// keep their identity, so a selected client stays selected while others come and go. With the
/// transfer view on it has five more columns: the user name and, while the client transfers a
/// file, the file, the progress (a percentage in ProgressRole, drawn as a bar by the view's
/// delegate), the bytes and the rate.
class TUserListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { colIP, colPort, colUser, colFile, colProgress, colBytes, colRate, TransferColumnCount };
  /// The columns without the transfer view.
  static constexpr int ColumnCount = colUser;
  /// colProgress: the percentage done, 0 to 100; -1 (or no value) when there is nothing to show.
  static constexpr int ProgressRole = Qt::UserRole + 1;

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

  /// Adds the transfer columns (or takes them away again, with the transfers they showed).
  void SetTransfersShown(bool AShown);
  bool TransfersShown() const { return FTransfersShown; }
  /// The transfers in progress now; a client without one shows its user alone.
  void SetTransfers(const std::vector<host::TTransferRow>& ARows);

 private:
  QVariant TransferData(const host::TSession& ASession, int AColumn, int ARole) const;

  std::vector<host::TSession> FEntries;
  bool FTransfersShown = false;
  std::map<uint16_t, host::TTransferRow> FTransfers;  // by port
};

}  // namespace kobix::ui
