#pragma once

#include <QStringList>

namespace tw_style {
// The program's own theme names in the order of the theme table. Needs nothing of
// the constants, so the constants can call it while they are being made.
QStringList getThemeNames();
} // namespace tw_style
