#pragma once

// Shared by the tests of the index tools: a configuration directory and a user
// data directory as the first start makes them (from the compiled-in template,
// with this host's subsection and a copy of the package data) and a SQLite file in
// the user data directory.

#include "core/fb_db.h"
#include "tests/support/files.h"
#include "tests/support/first_start.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tools_fixture {

inline QString package_data()
{
    return QStringLiteral(TW_SOURCE_DIR "/package-data");
}

// Must run before the first Const is made, in the test process and in its children.
inline void use_source_package_data()
{
    qputenv("TARNWICK_PACKAGE_DATA", package_data().toUtf8());
}

using tw_test::read_text;
using tw_test::write_text;

// The two directories of a first start under one temporary folder.
class Dirs {
public:
    QTemporaryDir dir;
    QString conf;
    QString data;

    Dirs() : conf(dir.filePath(QStringLiteral("conf"))), data(dir.filePath(QStringLiteral("data")))
    {
        tw_test::make_first_start(conf, data);
    }
    QString config_file() const { return conf + QStringLiteral("/tarnwick_qt.conf"); }
    QString sqlite_file() const { return data + QStringLiteral("/Tarnwick.db"); }
};

// Runs statements one after the other; a failure fails the test with the statement.
inline void run_sql(DbConnection &db, const QStringList &statements)
{
    DbCursor *c = db.cursor(false);
    for (const QString &s : statements) {
        try {
            c->execute(s);
        } catch (const DbError &e) {
            QFAIL(qPrintable(s + QStringLiteral(": ") + QString::fromUtf8(e.what())));
        }
    }
}

} // namespace tools_fixture
