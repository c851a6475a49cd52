#pragma once

// Shared by the database tests: opening the two real back ends (a SQLite file in a
// temporary folder, the private MariaDB server of scripts/test-services).

#include "core/fb_db.h"
#include "core/fb_utils.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

namespace db_fixture {

inline QString mysql_user()
{
    return qEnvironmentVariable("TW_TEST_MYSQL_USER", QStringLiteral("tarnwick"));
}
inline QString mysql_password()
{
    return qEnvironmentVariable("TW_TEST_MYSQL_PASSWORD", QStringLiteral("tarnwick-test"));
}

// The MySQL connection of the tests (to the program's database unless another is
// named), or nullptr with a warning that says how to get the server.
inline std::unique_ptr<DbConnection>
open_mysql(const QString &database = QStringLiteral("Tarnwick"))
{
    try {
        return DbConnection::open_mysql(database, mysql_user(), mysql_password());
    } catch (const DbError &e) {
        qWarning("%s", e.what());
        qWarning("The MySQL tests need the private server: run 'scripts/test-services start'.");
        return nullptr;
    }
}

// The two back ends, SQLite first.
inline QStringList backends()
{
    return {QStringLiteral("sqlite"), QStringLiteral("mysql")};
}

// The data of a case that runs on both back ends: a "backend" column, a row each.
inline void backend_rows()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

inline std::unique_ptr<DbConnection> open(const QString &backend, const QString &sqlite_file)
{
    if (backend == QStringLiteral("mysql"))
        return open_mysql();
    return DbConnection::open_sqlite(sqlite_file);
}

} // namespace db_fixture
