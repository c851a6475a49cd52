#pragma once

// The two ready-made appearances "QDark" and "QLight": complete Qt style sheets for
// every widget kind the program shows, one on a dark palette and one on a light
// one. They are one sheet drawn with two palettes, so a rule added for one look is
// there in the other. The program's own geometry sheet is laid over either (see
// tw_style::getStyleGeometry), so sizes and paddings match the own themes.

#include <QString>

namespace tw_ready_sheets {

QString dark_sheet();
QString light_sheet();

} // namespace tw_ready_sheets
