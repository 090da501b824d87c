#pragma once

#include "platform/QrCode.h"

#include <QImage>

namespace kobix::ui {

/// The light margin around a QR code, in modules, that readers need to find it.
constexpr int QrQuietZone = 4;

/// A QR code as a black-on-white picture, quiet zone included, each module AScale pixels square:
/// whole pixels, never smoothed, so that a camera sees sharp edges.
QImage QrImage(const platform::TQrCode& ACode, int AScale);

/// The largest whole number of pixels per module with which the code and its quiet zone fit in
/// AWidth pixels; at least 1.
int QrScaleToFit(const platform::TQrCode& ACode, int AWidth);

}  // namespace kobix::ui
