#pragma once

#include <QStringList>

namespace do_extractedindex {
// The converter's run: args[1] is the configuration directory, args[2] the user
// data directory; the working directory is the source's folder.
void main(const QStringList &args);
} // namespace do_extractedindex
