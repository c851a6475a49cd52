#pragma once

// Shared by the table-builder tests: a configuration and user data folder made by
// the first-run code on a copy of the package data, the converters and the builder
// as child processes, PDFs written with QPdfWriter, and table dumps that compare
// the two back ends.

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/tw_constants.h"
#include "resources/tw_resources_rc.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <memory>

namespace bt_fixture {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

inline QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

inline bool write_bytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline bool copy_tree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!write_bytes(to + path.mid(from.size()), read_bytes(path)))
            return false;
    }
    return true;
}

inline bool replace_in_file(const QString &path, const QString &from, const QString &to)
{
    QString text = QString::fromUtf8(read_bytes(path));
    if (!text.contains(from))
        return false;
    text.replace(from, to);
    return write_bytes(path, text.toUtf8());
}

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
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNWICK_PACKAGE_DATA"), pkg);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TW_EXE), QStringList{command} + args);
        Result r;
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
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
    if (!copy_tree(QStringLiteral(TW_SOURCE_DIR "/package-data"), f.pkg))
        qFatal("cannot copy the package data");
    qputenv("TARNWICK_PACKAGE_DATA", f.pkg.toUtf8());
    tw_resources_rc::init();
    {
        // Made after the package data is chosen, which the constants read.
        const Const constants;
        Config conf(constants, f.conf, f.data);
        conf.check_and_repair_files();
    }
    // The first start makes the Music-Index folder when it runs the converters.
    QDir().mkpath(f.data + QStringLiteral("/Music-Index"));
    QDir().mkpath(f.music);
    replace_in_file(f.conf_file(), QStringLiteral("music_file_root = \"\""),
                    QStringLiteral("music_file_root = ") + f.music);
    replace_in_file(f.conf_file(), QStringLiteral("database_user = ***"),
                    QStringLiteral("database_user = ") +
                        qEnvironmentVariable("TW_TEST_MYSQL_USER", QStringLiteral("tarnwick")));
    replace_in_file(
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

} // namespace bt_fixture
