#pragma once

// The Linux desktop entry "tarnwick_qt.desktop" in the user's applications folder,
// rewritten at every graphical start so that it names the executable started last.

#include <QString>

namespace fb_make_desktop {

// The entry's text for an executable and an icon path, dated now (C locale).
QString desktop_text(const QString &executable, const QString &icon, const QString &package_type);
// An executable path as one argument of an Exec line: double-quoted with the
// characters the Desktop Entry Specification reserves escaped, so that neither a
// blank nor a shell character breaks or runs anything.
QString exec_argument(const QString &path);

} // namespace fb_make_desktop

// Writes the entry, creating the applications folder when it is missing, and the
// icon it names (the PNG in the standard configuration folder) when that is
// missing. A package type the program does not know is a fatal error (status 1).
// Returns false, with a line on standard error and the reason in `reason` when one
// is given, when the entry cannot be written: a missing menu entry is no reason to
// stop the program.
bool make_desktop(QString *reason = nullptr);
