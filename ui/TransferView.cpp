/*
 * Adds the transfer columns to the user list and puts a rate label and a throughput graph in the
 * status bar, then polls the host every SampleIntervalMs. Each Sample passes the host's rows to
 * the model and shows the total rate. Once at least a second has gone by, it also gives the graph
 * the average bytes per second since the last time it did. The destructor undoes the constructor:
 * it deletes the widgets and the progress delegate and takes the columns away again.
 */
#include "ui/TransferView.h"

#include "host/ServerHost.h"
#include "ui/ProgressDelegate.h"
#include "ui/ThroughputGraph.h"
#include "ui/UserListModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTreeView>

namespace kobix::ui {

namespace {

constexpr int RateLabelWidth = 150;

struct TColumnWidth {
  int Column;
  int Width;
};

// The transfer columns' starting widths; the file column takes what is left.
constexpr TColumnWidth TransferColumnWidths[] = {
    {TUserListModel::colIP, 80},       {TUserListModel::colPort, 46},   {TUserListModel::colUser, 64},
    {TUserListModel::colProgress, 56}, {TUserListModel::colBytes, 120}, {TUserListModel::colRate, 68},
};

}  // namespace

TTransferView::TTransferView(host::TServerHost& AHost, TUserListModel& AUsers, QTreeView& AUserList,
                             QStatusBar& AStatusBar)
    : FHost(AHost), FUsers(AUsers), FUserList(AUserList), FStatusBar(AStatusBar) {
  // The transfer columns are inserted first, so the sections sized below exist.
  FUsers.SetTransfersShown(true);
  FUserList.setItemDelegateForColumn(TUserListModel::colProgress,
                                     new TProgressDelegate(TUserListModel::ProgressRole, &FUserList));
  QHeaderView& header = *FUserList.header();
  header.setSectionResizeMode(TUserListModel::colIP, QHeaderView::Interactive);
  for (const TColumnWidth& column : TransferColumnWidths) {
    header.setSectionResizeMode(column.Column, QHeaderView::Interactive);
    header.resizeSection(column.Column, column.Width);
  }
  header.setSectionResizeMode(TUserListModel::colFile, QHeaderView::Stretch);

  FRateLabel = new QLabel(&FStatusBar);
  FRateLabel->setObjectName("TransferRate");
  FRateLabel->setFixedWidth(RateLabelWidth);
  FGraph = new TThroughputGraph(&FStatusBar);
  FStatusBar.addPermanentWidget(FRateLabel);
  FStatusBar.addPermanentWidget(FGraph);

  FTimer.setInterval(SampleIntervalMs);
  connect(&FTimer, &QTimer::timeout, this, &TTransferView::Sample);
  FTimer.start();
  // Sampling at once fills the label and sets the graph's starting point without waiting for the
  // first tick.
  Sample();
}

TTransferView::~TTransferView() {
  FTimer.stop();
  delete FRateLabel;
  delete FGraph;
  // The delegate is detached from the view before it is deleted.
  if (QAbstractItemDelegate* delegate = FUserList.itemDelegateForColumn(TUserListModel::colProgress)) {
    FUserList.setItemDelegateForColumn(TUserListModel::colProgress, nullptr);
    delete delegate;
  }
  FUsers.SetTransfersShown(false);
}

int TTransferView::StatusBarWidth() const { return FRateLabel->width() + FGraph->width(); }

void TTransferView::Sample() {
  const host::TTransferTracker::TSample sample = FHost.SampleTransfers();
  FUsers.SetTransfers(sample.Rows);
  FRateLabel->setText(tr("전송 속도 : %1").arg(QString::fromStdString(host::FormatRate(sample.TotalRate))));
  // The graph gets the bytes moved in each whole second, ended transfers included.
  const auto now = std::chrono::steady_clock::now();
  // -1 marks the first sample, which only records the starting total, since there is no earlier
  // total to subtract.
  if (FSecondStartMoved < 0) {
    FSecondStart = now;
    FSecondStartMoved = sample.TotalMoved;
    return;
  }
  const double seconds = std::chrono::duration<double>(now - FSecondStart).count();
  // A tick that comes before a second has passed leaves the starting point alone, so the span
  // keeps growing. With 250 ms ticks, about the fourth tick closes it.
  if (seconds < 1) return;
  // The bytes are divided by the measured length, not by one second: 3,000,000 bytes over 1.2 s
  // gives 2,500,000 bytes a second.
  FGraph->AddSecond(static_cast<double>(sample.TotalMoved - FSecondStartMoved) / seconds);
  FSecondStart = now;
  FSecondStartMoved = sample.TotalMoved;
}

}  // namespace kobix::ui
