/*
 * Gives the table steps their common output lines, configuration access, MySQL table options and
 * transaction start. The configuration comes from the Store at each call.
 */
#include "index/build_tables/step.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "index/build_tables/build_tables.h"
#include "index/fb_music_index.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace build_tables {

const Config &conf()
{
    const Config *c = Store().conf();
    if (!c)
        throw TracedError(u"build_tables: no configuration"_s);
    return *c;
}

void step_line(const QString &line)
{
    tw_io::print_line(stderr, line);
}

void heading(const QString &table)
{
    step_line(QString());
    step_line(u"Building "_s % table);
}

void warning(const QString &text)
{
    step_line(u"      WARNING: "_s % text);
}

QString table_options(const BuildRun &run, const QString &engine)
{
    // The empty string lets a caller append the result to its CREATE TABLE on either back end.
    if (!run.mysql())
        return {};
    return u" ENGINE = "_s % engine % u" CHARACTER SET 'utf8mb4'"_s;
}

void begin_rows(BuildRun &run)
{
    DbConnection *conn = run.connection();
    // Starting a transaction on MySQL commits the open one, so an open one is kept.
    if (run.mysql() && !conn->in_transaction())
        conn->begin();
}

FbMusicIndex music_index()
{
    MusicIndexSettings settings;
    // Unlike conf(), a missing configuration is no error here: the settings keep their defaults.
    if (const Config *conf = Store().conf())
        settings.music_index_dir = conf->val_text(u"music_index_dir"_s);
    return FbMusicIndex(settings);
}

} // namespace build_tables
