#pragma once

#include <QPixmap>

namespace kobix::ui {

/// The about window's picture, 439 × 272, painted here: it leaves room for the version at 28, 179
/// and for the maker's address at 320, 16, both written over it in white.
QPixmap AboutArtwork();

}  // namespace kobix::ui
