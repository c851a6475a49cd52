#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace do_user {
// The converter's run: args[1] is the configuration directory, args[2] the user
// data directory; the working directory is the source's folder.
void main(const QStringList &args);

// One book's logical line of "Sheet-Offsets.txt": the name (white space
// collapsed), " | ", then the (sheet, offset) pairs, eight to a physical line,
// continued with " \", a line end and four blanks; a line end at the end.
QString sheet_offset_line(const QString &book, const std::vector<std::pair<QString, int>> &pairs);
} // namespace do_user
