#pragma once

#include <QWidget>

#include <deque>

namespace kobix::ui {

/// A small graph of the server's throughput over the last minute: one bar per second, scaled to
/// the highest of them, newest on the right.
class TThroughputGraph : public QWidget {
  Q_OBJECT

 public:
  static constexpr int Seconds = 60;

  explicit TThroughputGraph(QWidget* AParent = nullptr);

  /// Adds the bytes per second of the second just past, dropping the oldest beyond a minute.
  void AddSecond(double ABytesPerSecond);
  const std::deque<double>& Samples() const { return FSamples; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;

 private:
  std::deque<double> FSamples;
};

}  // namespace kobix::ui
