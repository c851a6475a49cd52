#pragma once

// Shared by the tests of the index tools: a configuration directory and a user
// data directory as the first start makes them (from the compiled-in template,
// with this host's subsection and a copy of the package data), a SQLite file in
// the user data directory, and runs of the real executable as a child process.

#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/tw_constants.h"
#include "resources/tw_resources_rc.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

struct Run {
    int status = -1;
    QString out;
    QString err;
};

inline Run run_exe(const QStringList &args,
                   const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                   const QString &cwd = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(TW_EXE), args);
    Run r;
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

inline void write_text(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(text.toUtf8());
}

inline QString read_text(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

// The two directories of a first start under one temporary folder.
class Dirs {
public:
    QTemporaryDir dir;
    QString conf;
    QString data;

    Dirs() : conf(dir.filePath(QStringLiteral("conf"))), data(dir.filePath(QStringLiteral("data")))
    {
        tw_resources_rc::init();
        const Const constants;
        Config config(constants, conf, data);
        config.check_and_repair_files();
        // The first start's Music-Index step, which comes after these repairs.
        QDir().mkpath(data + QStringLiteral("/Music-Index"));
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
