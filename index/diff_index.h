#pragma once

#include <QStringList>

namespace diff_index {
// The index comparison report. args[0] is the command name, the options follow.
// Returns the exit status of the run.
int main(const QStringList &args);
} // namespace diff_index
