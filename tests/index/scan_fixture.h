#pragma once

// Shared by the tests of the media and audio scans: the lines a scan writes, kept
// in order instead of printed, and the statements of a step sent to a database of
// the test's own.

#include "index/fb_media_scan.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariantList>

namespace scan_fixture {

struct Captured {
    QStringList out;
    QStringList err;
    fb_media_scan::ScanOutput output()
    {
        return {[this](const QString &l) { out.append(l); },
                [this](const QString &l) { err.append(l); }};
    }
};

// Runs one statement of a step ("%s" for each parameter) on the database; a
// statement that the database refuses fails the test.
inline void execute_on(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    QString text = sql;
    QVERIFY2(q.prepare(text.replace(QStringLiteral("%s"), QStringLiteral("?"))),
             qPrintable(q.lastError().text()));
    for (const QVariant &v : params)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

} // namespace scan_fixture
