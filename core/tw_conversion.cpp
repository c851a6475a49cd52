#include "core/tw_conversion.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tw_conversion {

namespace {

const QString failed_prefix = u"ERROR: Conversion failed for "_s;

} // namespace

QString finished_mark(const QString &music_index_dir)
{
    return music_index_dir % u"/.conversion-finished"_s;
}

bool conversion_finished(const QString &music_index_dir)
{
    return QFileInfo(finished_mark(music_index_dir)).isFile();
}

QString failed_sources_line(const QStringList &failed, qsizetype total)
{
    return failed_prefix % QString::number(failed.size()) % u" of "_s % QString::number(total) %
           u" sources: "_s % failed.join(u", "_s);
}

QStringList failed_sources(const QString &output)
{
    // Source names are section names of the configuration file: no line end and no
    // ", " in them, so the list splits back into the names the run wrote.
    static const QRegularExpression line(u"^"_s % QRegularExpression::escape(failed_prefix) %
                                             u"\\d+ of \\d+ sources: (.*)$"_s,
                                         QRegularExpression::MultilineOption);
    QString names;
    for (auto it = line.globalMatch(output); it.hasNext();)
        names = it.next().captured(1);
    if (names.isEmpty())
        return {};
    return names.split(u", "_s);
}

} // namespace tw_conversion
