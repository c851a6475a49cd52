#include "index/diff_index.h"

#include <QDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace diff_index {

int main(const QStringList &args)
{
    const QString line = u"ERROR: "_s % args.value(0) %
                         u" is not built yet (working directory: "_s % QDir::currentPath() %
                         u")\n"_s;
    std::fputs(line.toUtf8().constData(), stderr);
    return 1;
}

} // namespace diff_index
