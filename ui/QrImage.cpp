/*
 * Renders a QR code as a grayscale image: a white square (size + 8) modules wide, then a black
 * scale-by-scale square for each dark module, shifted by the quiet zone. QrScaleToFit picks the
 * largest whole scale; a 21-module code in 300 px gets 300 / 29 = 10.
 */
#include "ui/QrImage.h"

#include <QPainter>

#include <algorithm>

namespace kobix::ui {

QImage QrImage(const platform::TQrCode& ACode, int AScale) {
  const int scale = std::max(AScale, 1);
  const int modules = ACode.Size() + 2 * QrQuietZone;
  QImage image(modules * scale, modules * scale, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < ACode.Size(); ++y)
    for (int x = 0; x < ACode.Size(); ++x)
      if (ACode.Dark(x, y))
        painter.fillRect((x + QrQuietZone) * scale, (y + QrQuietZone) * scale, scale, scale, Qt::black);
  return image;
}

int QrScaleToFit(const platform::TQrCode& ACode, int AWidth) {
  return std::max(1, AWidth / (ACode.Size() + 2 * QrQuietZone));
}

}  // namespace kobix::ui
