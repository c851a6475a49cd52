#pragma once

#include <QStringList>

namespace build_tables {
// The table builder. args[0] is the command name, the options follow. Returns the
// exit status of the run.
int main(const QStringList &args);
} // namespace build_tables
