#pragma once

#include <QStringList>

namespace diff_index {
// The index comparison report. args[0] is the command name, the options follow.
// Returns the exit status of the run: 0, or 1 for an unsupported database, a failed
// configuration check or a comparison asked for without "--all" or "--canon"; 2 for
// a command line that the option parser rejects.
int main(const QStringList &args);
} // namespace diff_index
