#include "ui/AboutArtwork.h"

#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kobix::ui {

namespace {

// These must match the 439 × 272 that TAboutForm fixes for itself and for its picture label.
constexpr int Width = 439;
constexpr int Height = 272;

// The families are tried in the order listed. A pixel size, unlike a point size, does not change
// with screen DPI, so text drawn at fixed pixel positions stays where it is placed.
QFont ArtworkFont(int APixelSize, int AWeight) {
  QFont font;
  font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("NanumGothic")});
  font.setPixelSize(APixelSize);
  font.setWeight(static_cast<QFont::Weight>(AWeight));
  return font;
}

// A folder with two arrows on it, one going out and one coming in: files shared over the network.
void PaintEmblem(QPainter& APainter, const QRectF& ABox) {
  // Every coordinate is a fraction of the box, so the emblem scales with it. For the 72 × 60 box
  // used below, the tab starts at y 52 + 10.8 and the body at y 52 + 18.
  const qreal x = ABox.x(), y = ABox.y(), w = ABox.width(), h = ABox.height();
  QPainterPath folder;
  folder.moveTo(x, y + h * 0.18);
  folder.lineTo(x + w * 0.38, y + h * 0.18);
  folder.lineTo(x + w * 0.46, y + h * 0.30);
  folder.lineTo(x + w, y + h * 0.30);
  folder.lineTo(x + w, y + h);
  folder.lineTo(x, y + h);
  folder.closeSubpath();
  QLinearGradient paper(ABox.topLeft(), ABox.bottomLeft());
  paper.setColorAt(0, QColor(0xFF, 0xC8, 0x57));
  paper.setColorAt(1, QColor(0xF0, 0x8A, 0x24));
  APainter.setPen(Qt::NoPen);
  APainter.setBrush(paper);
  APainter.drawPath(folder);

  // The stroke is 7% of the width, about 5 px for a box 72 wide. The arrow shafts sit at x 53.92
  // and 74.08, and their heads reach 7.92 px to each side.
  APainter.setPen(QPen(Qt::white, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  APainter.setBrush(Qt::NoBrush);
  const qreal up = x + w * 0.36, down = x + w * 0.64, top = y + h * 0.45, bottom = y + h * 0.88, head = w * 0.11;
  APainter.drawLine(QPointF(up, bottom), QPointF(up, top));
  APainter.drawPolyline(QPolygonF({QPointF(up - head, top + head), QPointF(up, top), QPointF(up + head, top + head)}));
  APainter.drawLine(QPointF(down, top), QPointF(down, bottom));
  APainter.drawPolyline(
      QPolygonF({QPointF(down - head, bottom - head), QPointF(down, bottom), QPointF(down + head, bottom - head)}));
}

}  // namespace

QPixmap AboutArtwork() {
  // The pixmap starts with undefined content, so the full-size fill below must cover every pixel.
  QPixmap picture(Width, Height);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  QLinearGradient sky(0, 0, Width, Height);
  sky.setColorAt(0, QColor(0x0B, 0x25, 0x45));
  sky.setColorAt(0.6, QColor(0x13, 0x54, 0x7A));
  sky.setColorAt(1, QColor(0x1B, 0x99, 0x8B));
  painter.fillRect(0, 0, Width, Height, sky);

  // Rings spreading from the lower right, as a signal does.
  painter.setBrush(Qt::NoBrush);
  // Ring alpha falls from 29 to 9 and the radius grows from 78 to 230. Because the centre is (409,
  // 262), most of each ring lies outside the picture.
  for (int ring = 1; ring <= 5; ++ring) {
    painter.setPen(QPen(QColor(255, 255, 255, 34 - ring * 5), 2));
    const int r = 40 + ring * 38;
    painter.drawEllipse(QPoint(Width - 30, Height - 10), r, r);
  }
  QRadialGradient glow(QPointF(Width - 30, Height - 10), 90);
  glow.setColorAt(0, QColor(255, 255, 255, 60));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(QPointF(Width - 30, Height - 10), 90, 90);

  // A darker strip behind the maker's address in the upper right.
  painter.setBrush(QColor(0, 0, 0, 70));
  // This spans x 312 to 424, which covers the 96-wide address label the form centres at x 320.
  painter.drawRoundedRect(QRectF(312, 11, 112, 22), 11, 11);

  PaintEmblem(painter, QRectF(28, 52, 72, 60));

  painter.setPen(Qt::white);
  painter.setFont(ArtworkFont(30, QFont::Bold));
  // With a QPointF, drawText places the text's baseline at y 92, not its top.
  painter.drawText(QPointF(116, 92), QStringLiteral("KOBIX Server"));
  painter.setPen(QColor(0xCF, 0xE8, 0xF2));
  painter.setFont(ArtworkFont(13, QFont::Normal));
  // The translation context "AboutArtwork" must match the one the translation files use, or the
  // Korean text stays.
  painter.drawText(QPointF(118, 116),
                   QCoreApplication::translate("AboutArtwork", "내 컴퓨터의 폴더를 나누는 작은 FTP 서버"));

  painter.setPen(QColor(0x9F, 0xC6, 0xD8));
  painter.setFont(ArtworkFont(10, QFont::Bold));
  // This caption sits just above the version label, which the form moves to (28, 179).
  painter.drawText(QPointF(28, 172), QStringLiteral("VERSION"));
  painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
  painter.drawLine(QPointF(28, 236), QPointF(Width - 28, 236));
  painter.setPen(QColor(0xCF, 0xE8, 0xF2));
  painter.setFont(ArtworkFont(10, QFont::Normal));
  painter.drawText(QPointF(28, 254), QStringLiteral("\u00A9 Brantix. All rights reserved."));
  // Painting is finished before the pixmap is returned by value.
  painter.end();
  return picture;
}

}  // namespace kobix::ui
