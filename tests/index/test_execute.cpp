// The statement wrapper of the table builder: the failure report, the caller's
// name and line, the count of failures, on SQLite and on the private MariaDB
// server (TW_USES_MYSQL).

#include "core/Store.h"
#include "index/build_tables/execute.h"
#include "tests/support/capture_streams.h"
#include "tests/support/db_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using tw_test::Outcome;
using tw_test::run_captured;

namespace {

// Carries the source line of the execute() call out of send_statement together with the call's
// result, so that report() can compare that line with the one printed in the failure report.
struct Sent {
    int line = 0;
    bool ok = false;
};

// A named function, so that the report has a caller to name.
Sent send_statement(DbCursor &c, const QString &sql, const QVariantList &params)
{
    Sent s;
    // The call has to stay on the very next line. Anything put between the two, even a comment,
    // makes the expected line number differ from the reported one.
    s.line = __LINE__ + 1;
    s.ok = execute(c, sql, params);
    return s;
}

} // namespace

class TestBtExecute : public QObject {
    Q_OBJECT

private slots:
    void caller_name_data();
    void caller_name();
    void report_data();
    void report();
};

void TestBtExecute::caller_name_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"int build_corrections_file(DbCursor&, DbConnection&)"_s
                           << u"build_corrections_file"_s;
    QTest::newRow("namespace") << u"void bt::steps::src_priority(DbCursor&)"_s << u"src_priority"_s;
    QTest::newRow("template return type")
        << u"std::optional<QList<QString> > {anonymous}::read_titles(DbCursor&)"_s
        << u"read_titles"_s;
    // The text holds two parameter lists. The expected name comes from the function around the
    // lambda, not from the lambda's own marker.
    QTest::newRow("lambda names its function")
        << u"main(const QStringList&)::<lambda(const QString&)>"_s << u"main"_s;
    QTest::newRow("member") << u"void Comparison::run(DbCursor&, const std::optional<QString>&)"_s
                            << u"run"_s;
    // The parentheses belong to this name, so cutting the text at the first one would give only
    // "operator".
    QTest::newRow("call operator") << u"auto Step::operator()(int) const"_s << u"operator()"_s;
}

void TestBtExecute::caller_name()
{
    QFETCH(QString, function);
    QFETCH(QString, name);
    QCOMPARE(build_tables::caller_name(function.toUtf8().constData()), name);
}

void TestBtExecute::report_data()
{
    db_fixture::backend_rows();
}

// A refused statement gives the four lines and the step goes on: the next
// statement runs; a statement without parameters has no Data line.
void TestBtExecute::report()
{
    QFETCH(QString, backend);
    QTemporaryDir dir;
    std::unique_ptr<DbConnection> db = db_fixture::open(backend, dir.filePath(u"t.db"_s));
    if (!db)
        QFAIL("no database");
    DbCursor *c = db->cursor(false);
    // The failure count and the reasons outlive a single call, and report() runs once per backend
    // row, so each run has to start from zero.
    build_tables::reset();
    // A server keeps its tables between runs, so one left by a run that stopped early would make
    // the CREATE fail.
    c->execute(u"DROP TABLE IF EXISTS bt_probe"_s);
    c->execute(u"CREATE TABLE bt_probe (a VARCHAR(255), b INT)"_s);

    Sent first, second, third;
    // The checks stay outside the lambda because a failing QVERIFY returns only from the function
    // it stands in, and the rest of report() would go on.
    Outcome r = run_captured([&] {
        first =
            send_statement(*c, u"INSERT INTO bt_nonesuch (a, b) VALUES (?, ?)"_s, {u"x'y"_s, 7});
        second = send_statement(*c, u"SELECT nonsense FROM"_s, {});
        third = send_statement(*c, u"INSERT INTO bt_probe (a, b) VALUES (?, ?)"_s, {u"ok"_s, 1});
    });
    QVERIFY(!first.ok);
    QVERIFY(!second.ok);
    QVERIFY(third.ok);
    const QStringList lines = r.err.split(u'\n');
    QCOMPARE(lines.size(), 8); // 4 + 3 lines and the last line end
    QVERIFY2(lines[0].startsWith(u"       ERROR on execute(), type: DbError, value: "_s),
             qPrintable(r.err));
    // The prefix checked above is 49 characters long, so a size over 50 means at least two
    // characters of message.
    QVERIFY(lines[0].size() > 50); // the back end's message follows
    QCOMPARE(lines[1], u"  Txt: INSERT INTO bt_nonesuch (a, b) VALUES (?, ?)"_s);
    // The quote inside x'y is printed as it is, without escaping.
    QCOMPARE(lines[2], u"  Data: ['x'y', 7]"_s);
    QCOMPARE(lines[3], u"  Called from: send_statement, line: "_s % QString::number(first.line));
    QVERIFY(lines[4].startsWith(u"       ERROR on execute(), type: DbError, value: "_s));
    QCOMPARE(lines[5], u"  Txt: SELECT nonsense FROM"_s);
    // Both failures came through the same execute() line in send_statement, so first.line serves
    // for the second report too.
    QCOMPARE(lines[6], u"  Called from: send_statement, line: "_s % QString::number(first.line));
    QCOMPARE(lines[7], QString());
    QCOMPARE(r.out, QString());

    QCOMPARE(build_tables::failure_count(), 2);
    const QStringList reasons = build_tables::failure_reasons();
    QCOMPARE(reasons.size(), 2);
    QVERIFY(reasons[0].startsWith(u"DbError: "_s));

    // This goes straight to the cursor, not through the wrapper, and shows that the third insert
    // took effect after two refused statements.
    c->execute(u"SELECT a, b FROM bt_probe"_s);
    const std::vector<DbRow> rows = c->fetchall();
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].value(0).toString(), u"ok"_s);
    c->execute(u"DROP TABLE bt_probe"_s);
    build_tables::reset();
    QCOMPARE(build_tables::failure_count(), 0);
}

QTEST_GUILESS_MAIN(TestBtExecute)
#include "test_execute.moc"
