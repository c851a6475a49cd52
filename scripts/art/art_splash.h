#pragma once

// The splash picture: a dim club stage with a neon sign, a grand piano and its bench,
// and a café table with two chairs. The start-up paints its title and progress lines
// in white onto it, so the places where they fall are kept dark.

#include <QImage>
#include <QRect>

#include <vector>

namespace art {

// 640 x 427, opaque RGB.
QImage splash_picture();

// Where the start-up's texts fall: the progress lines at the upper left and the title
// and version in the band above the bottom edge.
std::vector<QRect> splash_text_areas();

} // namespace art
