#pragma once

// The sixteen single-colour control icons, written as SVG text. Each is one to three
// filled paths in currentColor on a square view box, with no width or height, so that
// the icon service can stretch it over any pixmap and tint it.

#include <QString>
#include <QStringList>

#include <vector>

namespace art {

struct SvgIcon {
    QString name;   // file name without ".svg"
    int canvas = 0; // view box side, 16 or 32 units
    QString text;   // the whole file
};

std::vector<SvgIcon> svg_icons();

// Writes every icon into `folder`; returns the files that could not be written.
QStringList write_svg_icons(const QString &folder);

} // namespace art
