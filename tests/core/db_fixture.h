#pragma once

// Shared by the database tests: opening the two real back ends (a SQLite file in a
// temporary folder, the private MariaDB server of scripts/test-services) and
// capturing standard error around a call.

#include "core/fb_db.h"
#include "core/fb_utils.h"

#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace db_fixture {

inline QString mysql_user()
{
    return qEnvironmentVariable("TW_TEST_MYSQL_USER", QStringLiteral("tarnwick"));
}
inline QString mysql_password()
{
    return qEnvironmentVariable("TW_TEST_MYSQL_PASSWORD", QStringLiteral("tarnwick-test"));
}

// The MySQL connection of the tests, or a failure that says how to get the server.
inline std::unique_ptr<DbConnection> open_mysql()
{
    try {
        return DbConnection::open_mysql(QStringLiteral("Tarnwick"), mysql_user(), mysql_password());
    } catch (const DbError &e) {
        qWarning("%s", e.what());
        qWarning("The MySQL tests need the private server: run 'scripts/test-services start'.");
        return nullptr;
    }
}

inline std::unique_ptr<DbConnection> open(const QString &backend, const QString &sqlite_file)
{
    if (backend == QStringLiteral("mysql"))
        return open_mysql();
    return DbConnection::open_sqlite(sqlite_file);
}

// Standard error of the process, written to a file while the object lives.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_file.open();
        m_saved = dup(2);
        dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    QString text()
    {
        restore();
        QFile in(m_file.fileName());
        if (!in.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(in.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace db_fixture
