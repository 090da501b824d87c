/*
 * Keeps up to Seconds per-second rates in a deque and paints them as bars two pixels wide, scaled
 * so that the highest sample fills the inner height. AddSecond clamps the rate, trims the deque,
 * puts the new peak in the tooltip and asks for a repaint. paintEvent then works out the same peak
 * again.
 */
#include "ui/ThroughputGraph.h"

#include "host/Transfer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kobix::ui {

namespace {

// Two pixels a second and a frame.
constexpr int GraphWidth = 2 * TThroughputGraph::Seconds + 2;
constexpr int GraphHeight = 18;

}  // namespace

TThroughputGraph::TThroughputGraph(QWidget* AParent) : QWidget(AParent) {
  setObjectName("ThroughputGraph");
  setFixedSize(GraphWidth, GraphHeight);
  setToolTip(tr("최근 1분 전송 속도"));
}

QSize TThroughputGraph::sizeHint() const { return {GraphWidth, GraphHeight}; }

void TThroughputGraph::AddSecond(double ABytesPerSecond) {
  FSamples.push_back(std::max(0.0, ABytesPerSecond));
  while (FSamples.size() > static_cast<std::size_t>(Seconds)) FSamples.pop_front();
  // The deque cannot be empty here, because a sample was just pushed.
  const double highest = *std::max_element(FSamples.begin(), FSamples.end());
  setToolTip(tr("최근 1분 전송 속도 (최고 %1)").arg(QString::fromStdString(host::FormatRate(highest))));
  update();
}

void TThroughputGraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(frame, palette().base());
  painter.setPen(palette().mid().color());
  painter.drawRect(frame);
  if (FSamples.empty()) return;
  const double highest = *std::max_element(FSamples.begin(), FSamples.end());
  if (highest <= 0) return;
  const int height = frame.height() - 1;
  const QColor bar = palette().highlight().color();
  // The newest second at the right edge; each second two pixels wide.
  int x = frame.right() - 2 * static_cast<int>(FSamples.size());
  for (const double sample : FSamples) {
    // Any positive sample gets at least one pixel. For example, 5 against a highest of 1000, with
    // height 16, rounds to 0 and is raised to 1.
    const int barHeight = std::max(sample > 0 ? 1 : 0, static_cast<int>(std::lround(sample / highest * height)));
    if (barHeight > 0) painter.fillRect(x + 1, frame.bottom() - barHeight, 2, barHeight, bar);
    x += 2;
  }
}

}  // namespace kobix::ui
