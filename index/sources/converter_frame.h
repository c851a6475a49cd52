#pragma once

#include <QStringList>

namespace converter_frame {
// Fails, with one "ERROR:" line, unless the converter got its configuration
// directory and its user data directory.
void require_directories(const QStringList &args);
// Stand-in for a converter that does not exist yet: one "ERROR:" line naming the
// working directory, then status 1.
[[noreturn]] void not_built_yet(const QStringList &args);
} // namespace converter_frame
