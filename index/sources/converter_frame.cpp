#include "index/sources/converter_frame.h"

#include "core/tw_errors.h"

#include <QDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace converter_frame {

void require_directories(const QStringList &args)
{
    if (args.size() >= 3)
        return;
    const QString name = args.isEmpty() ? u"converter"_s : args.first();
    const QString line = u"ERROR: "_s % name %
                         u" needs two arguments, the configuration directory and the user data "
                         "directory\n"_s;
    std::fputs(line.toUtf8().constData(), stderr);
    throw ExitRequest{1};
}

void not_built_yet(const QStringList &args)
{
    require_directories(args);
    const QString line = u"ERROR: "_s % args.first() % u" is not built yet (working directory: "_s %
                         QDir::currentPath() % u")\n"_s;
    std::fputs(line.toUtf8().constData(), stderr);
    throw ExitRequest{1};
}

} // namespace converter_frame
