#pragma once

// The program icon: a golden saxophone standing upright on a transparent ground.

#include <QImage>

namespace art {

// 54 x 64 pixels, ARGB (not premultiplied), fully transparent around the instrument.
QImage saxophone_icon();

} // namespace art
