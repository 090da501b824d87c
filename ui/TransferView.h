#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>

class QLabel;
class QStatusBar;
class QTreeView;

namespace kobix::host {
class TServerHost;
}

namespace kobix::ui {

class TThroughputGraph;
class TUserListModel;

/// The transfer view of the main window while it is on: it samples the host's transfers a few
/// times a second and shows them in the user list's transfer columns, the total rate in the status
/// bar and the last minute of throughput in a small graph beside it. Made when the view is switched
/// on and destroyed when it is switched off, taking its columns and status bar widgets with it; the
/// transfers themselves never wait for it.
class TTransferView : public QObject {
  Q_OBJECT

 public:
  /// How often the transfers are sampled.
  static constexpr int SampleIntervalMs = 250;

  TTransferView(host::TServerHost& AHost, TUserListModel& AUsers, QTreeView& AUserList, QStatusBar& AStatusBar);
  ~TTransferView() override;

  /// Samples now (the timer does it every SampleIntervalMs).
  void Sample();
  QLabel* RateLabel() const { return FRateLabel; }
  TThroughputGraph* Graph() const { return FGraph; }
  /// The width the view takes from the status bar.
  int StatusBarWidth() const;

 private:
  host::TServerHost& FHost;
  TUserListModel& FUsers;
  QTreeView& FUserList;
  QStatusBar& FStatusBar;
  QTimer FTimer;
  QLabel* FRateLabel = nullptr;
  TThroughputGraph* FGraph = nullptr;
  // The total moved at the start of the graph's current second.
  std::chrono::steady_clock::time_point FSecondStart;
  int64_t FSecondStartMoved = -1;
};

}  // namespace kobix::ui
