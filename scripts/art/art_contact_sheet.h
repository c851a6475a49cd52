#pragma once

// A review sheet of the committed pictures: every control icon tinted as the program
// tints it, in three themes at the two sizes it is shown at; the program icon at its
// sizes; the splash with the start-up's texts painted on it.

#include <QImage>
#include <QString>

namespace art {

// Renders an SVG icon as the icon service does: antialiased into a transparent
// square pixmap with the view box stretched over it, then every pixel set to the
// tint colour keeping the drawing's coverage.
QImage tinted_icon(const QString &svg_path, int pixels, const QColor &colour);

// The splash with the start-up's title, version and progress lines painted on it.
QImage splash_with_texts(const QImage &splash, const QString &version);

// `resources` is the resource folder whose files the sheet shows.
QImage contact_sheet(const QString &resources, const QString &version);

} // namespace art
