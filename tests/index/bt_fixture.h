#pragma once

// Shared by the table-builder tests: a configuration and user data folder made by
// the first-run code on a copy of the package data, the converters and the builder
// as child processes, PDFs written with QPdfWriter, and table dumps that compare
// the two back ends.

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/tw_constants.h"
#include "tests/support/files.h"
#include "tests/support/first_start.h"
#include "tests/support/run_tool.h"

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <algorithm>
#include <memory>

namespace bt_fixture {

using Result = tw_test::Run;

// A PDF of the given number of pages.
inline void write_pdf(const QString &path, int pages)
{
    QDir().mkpath(QFileInfo(path).path());
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawLine(0, 0, 10 * (i + 1), 10);
    }
    painter.end();
}

// One set of folders: the package data copy, the configuration directory, the user
// data directory and the music file root.
struct Folders {
    QString pkg, conf, data, music;

    Result run(const QString &command, const QStringList &args) const
    {
        return tw_test::run_exe(
            QStringList{command} + args,
            tw_test::RunSetup().env(QStringLiteral("TARNWICK_PACKAGE_DATA"), pkg));
    }
    Result build(const QStringList &args) const
    {
        return run(QStringLiteral("build_tables"),
                   QStringList{QStringLiteral("-c"), conf, QStringLiteral("-u"), data} + args);
    }
    // The nine converters; the first failure's output, or nothing.
    QString convert() const
    {
        for (const char *name :
             {"do_orvalle", "do_buffalo", "do_extractedindex", "do_brenmoor", "do_dunthorpe",
              "do_velk", "do_skrivarna", "do_stompbox", "do_user"}) {
            const Result r = run(QString::fromLatin1(name), {conf, data});
            if (r.status != 0)
                return QString::fromLatin1(name) + QStringLiteral(": ") + r.err;
        }
        return {};
    }
    QString conf_file() const { return conf + QStringLiteral("/tarnwick_qt.conf"); }
    QString db_file() const { return data + QStringLiteral("/Tarnwick.db"); }
};

// The folders as a first start leaves them, made in process by the first-run code
// on a copy of the shipped package data, with the music file root and the MySQL
// login of the private server filled in.
inline Folders make_folders(const QString &base)
{
    Folders f{base + QStringLiteral("/pkg"), base + QStringLiteral("/conf"),
              base + QStringLiteral("/data"), base + QStringLiteral("/music")};
    if (!tw_test::copy_tree(QStringLiteral(TW_SOURCE_DIR "/package-data"), f.pkg))
        qFatal("cannot copy the package data");
    qputenv("TARNWICK_PACKAGE_DATA", f.pkg.toUtf8());
    tw_test::make_first_start(f.conf, f.data);
    QDir().mkpath(f.music);
    tw_test::replace_in_file(f.conf_file(), QStringLiteral("music_file_root = \"\""),
                             QStringLiteral("music_file_root = ") + f.music);
    tw_test::replace_in_file(
        f.conf_file(), QStringLiteral("database_user = ***"),
        QStringLiteral("database_user = ") +
            qEnvironmentVariable("TW_TEST_MYSQL_USER", QStringLiteral("tarnwick")));
    tw_test::replace_in_file(
        f.conf_file(), QStringLiteral("database_password = ***"),
        QStringLiteral("database_password = ") +
            qEnvironmentVariable("TW_TEST_MYSQL_PASSWORD", QStringLiteral("tarnwick-test")));
    return f;
}

// The rows of a table as sorted texts, the named columns only ("id" left out: SQLite
// leaves it empty). NULL shows as "NULL", so that it differs from empty text.
inline QStringList dump(DbConnection &conn, const QString &table, const QStringList &columns)
{
    DbCursor *c = conn.cursor(false);
    c->execute(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
               QStringLiteral(" FROM ") + table);
    QStringList rows;
    for (const DbRow &row : c->fetchall()) {
        QStringList fields;
        for (const QVariant &v : row.values())
            fields << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
        rows << fields.join(QStringLiteral(" | "));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Whether the output of a run holds the line, whole.
inline bool has_line(const QString &output, const QString &line)
{
    return output.split(QLatin1Char('\n')).contains(line);
}

} // namespace bt_fixture
