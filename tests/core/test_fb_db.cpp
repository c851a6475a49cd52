// The database layer on both back ends: a real SQLite file and the private MariaDB
// server (TW_USES_MYSQL: scripts/test-services start must have run).

#include "core/fb_db.h"
#include "tests/support/db_fixture.h"
#include "tests/support/file_size_limit.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Most tests on both back ends take the back end's name from db_fixture::backend_rows() and start
// with open(), which gives them an empty layer_test table. The SQLite tests below deal with its
// files, its write-ahead log and transactions that end early.
class TestFbDb : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // One file for all the tests that use it, so its contents last from one test to the next until
    // open() makes the table anew.
    QString sqlite_file() const { return m_dir.filePath(u"Tarnwick.db"_s); }

    // Gives a null pointer if the fixture has no connection to offer, hence the QVERIFY(conn) in
    // the callers.
    std::unique_ptr<DbConnection> open(const QString &backend)
    {
        auto conn = db_fixture::open(backend, sqlite_file());
        if (!conn)
            return nullptr;
        DbCursor *c = conn->cursor(false);
        // The table of an earlier test may still be there, in the shared file or on the server,
        // and CREATE TABLE would fail on it.
        c->execute(u"DROP TABLE IF EXISTS layer_test"_s);
        // InnoDB on MySQL, so that the rollback below is a real one.
        c->execute(backend == u"mysql"_s
                       ? u"CREATE TABLE layer_test (name VARCHAR(255), n INTEGER) "
                         "ENGINE = INNODB CHARACTER SET 'utf8mb4'"_s
                       : u"CREATE TABLE layer_test (name VARCHAR(255), n INTEGER)"_s);
        return conn;
    }

    // A statement written once with "%s": what fix_query makes of it per back end.
    static QString stmt(const QString &backend, QString text)
    {
        // For SQLite each "%s" becomes "?", so "VALUES (%s, %s)" turns into "VALUES (?, ?)". For
        // MySQL the text stays as it is, because the layer translates it itself, see
        // mysql_placeholders().
        if (backend == u"sqlite"_s)
            text.replace(u"%s"_s, u"?"_s);
        return text;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void both_cursors_share_the_transaction_data() { db_fixture::backend_rows(); }
    void both_cursors_share_the_transaction()
    {
        QFETCH(QString, backend);
        auto conn = open(backend);
        QVERIFY(conn);
        DbCursor *c = conn->cursor(false);
        // The argument chooses how rows are read: a cursor made with true gives values by column
        // name, one made with false by position.
        DbCursor *dc = conn->cursor(true);

        conn->begin();
        QVERIFY(conn->in_transaction());
        c->execute(stmt(backend, u"INSERT INTO layer_test (name, n) VALUES (%s, %s)"_s),
                   {u"first"_s, 1});
        // The row isn't committed yet. The second cursor sees it because both belong to one
        // connection and so to one transaction.
        dc->execute(u"SELECT name, n FROM layer_test"_s);
        auto row = dc->fetchone();
        QVERIFY(row);
        QCOMPARE(row->value(u"name"_s).toString(), u"first"_s);
        QCOMPARE(row->value(u"n"_s).toInt(), 1);
        // An unknown column gives an invalid QVariant and no exception, so a misspelt name reads
        // like NULL.
        QVERIFY(!row->value(u"missing"_s).isValid());
        conn->rollback();

        // A count of zero shows that the rollback reached the row written by the other cursor.
        dc->execute(u"SELECT COUNT(*) AS cnt FROM layer_test"_s);
        QCOMPARE(dc->fetchone()->value(u"cnt"_s).toInt(), 0);

        conn->begin();
        c->execute(stmt(backend, u"INSERT INTO layer_test (name, n) VALUES (%s, %s)"_s),
                   {u"kept"_s, 2});
        conn->commit();
        c->execute(u"SELECT name FROM layer_test"_s);
        const auto rows = c->fetchall();
        QCOMPARE(rows.size(), size_t(1));
        // The plain cursor gives rows by position only.
        QCOMPARE(rows[0].value(0).toString(), u"kept"_s);
        QVERIFY(!rows[0].value(u"name"_s).isValid());
    }

    void bound_values_data() { db_fixture::backend_rows(); }
    void bound_values()
    {
        QFETCH(QString, backend);
        auto conn = open(backend);
        QVERIFY(conn);
        DbCursor *c = conn->cursor(true);
        // One prepared statement, used again and again, with text that would break
        // a pasted statement, a four-byte character and NULL.
        const QStringList names{u"O'Brien"_s, u"a \"quoted\" %s ?"_s, u"Sax \U0001F3B7"_s,
                                u"é É"_s};
        // The names hold a quote, "%s" and "?", which must arrive unchanged: placeholders count in
        // the statement, not in the bound values. The four-byte character needs the utf8mb4 table
        // made in open().
        const QString insert = stmt(backend, u"INSERT INTO layer_test (name, n) VALUES (%s, %s)"_s);
        for (int i = 0; i < names.size(); ++i)
            c->execute(insert, {names[i], i});
        // An invalid QVariant is bound as NULL. The numbers 98 and 99 keep this row and the next
        // out of the "n < 50" query below.
        c->execute(insert, {QVariant(), 99});
        QCOMPARE(c->rowcount(), 1);
        // A null QString is stored as an empty text and not as NULL. The count is therefore 1:
        // NULL doesn't equal '' in SQL, so row 99 isn't counted.
        c->execute(insert, {QString(), 98});
        c->execute(stmt(backend, u"SELECT COUNT(*) FROM layer_test WHERE name = ''"_s));
        QCOMPARE(c->fetchone()->value(0).toInt(), 1);

        // n is the index in names, so ordering by it gives the texts back in the order of the
        // list.
        c->execute(stmt(backend, u"SELECT name FROM layer_test WHERE n < %s ORDER BY n"_s), {50});
        QStringList got;
        for (const DbRow &row : c->fetchall())
            got << row.value(u"name"_s).toString();
        QCOMPARE(got, names);

        c->execute(stmt(backend, u"SELECT name FROM layer_test WHERE n = %s"_s), {99});
        QVERIFY(!c->fetchone()->value(u"name"_s).isValid());

        // A literal percent sign in a statement with parameters is "%%" on MySQL.
        const QString like =
            backend == u"mysql"_s
                ? u"SELECT n FROM layer_test WHERE name LIKE '%%O''B%%' AND n >= %s"_s
                : u"SELECT n FROM layer_test WHERE name LIKE '%O''B%' AND n >= ?"_s;
        // The doubled quote in the pattern is SQL's way to write one, so it looks for O'B. That
        // matches the first name alone, whose n is 0.
        c->execute(like, {0});
        const auto rows = c->fetchall();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].value(0).toInt(), 0);
    }

    void refused_statement_data() { db_fixture::backend_rows(); }
    void refused_statement()
    {
        QFETCH(QString, backend);
        auto conn = open(backend);
        QVERIFY(conn);
        DbCursor *c = conn->cursor(false);
        try {
            c->execute(stmt(backend, u"SELECT nothing FROM no_such_table WHERE a = %s"_s), {1});
            QFAIL("a statement on a missing table went through");
        } catch (const DbError &e) {
            // The error carries the statement and its bound values, so that whoever catches it can
            // tell what was being run.
            QVERIFY(e.statement().contains(u"no_such_table"_s));
            QVERIFY(!e.message().isEmpty());
            QCOMPARE(e.params(), QVariantList{1});
        }
        // The cursor is still usable afterwards.
        c->execute(u"SELECT COUNT(*) FROM layer_test"_s);
        QCOMPARE(c->fetchone()->value(0).toInt(), 0);
    }

    void sqlite_wal_keeps_readers_reading()
    {
        auto writer = open(u"sqlite"_s);
        QVERIFY(writer);
        DbCursor *w = writer->cursor(false);
        w->execute(u"PRAGMA journal_mode"_s);
        QCOMPARE(w->fetchone()->value(0).toString(), u"wal"_s);
        // Runs outside begin(), so it is committed at once and is the state the reader must find.
        w->execute(u"INSERT INTO layer_test (name, n) VALUES ('old', 1)"_s);

        writer->begin();
        // Dropping and making a table are part of the transaction in SQLite, so the old table
        // stays in place for other connections until the commit.
        w->execute(u"DROP TABLE layer_test"_s);
        w->execute(u"CREATE TABLE layer_test (name VARCHAR(255), n INTEGER)"_s);
        w->execute(u"INSERT INTO layer_test (name, n) VALUES ('new', 2)"_s);

        // A second connection, as the running application is, reads the committed
        // table while the build is still open, without waiting and without failing.
        auto reader = DbConnection::open_sqlite(sqlite_file(), 200);
        DbCursor *r = reader->cursor(true);
        r->execute(u"SELECT name FROM layer_test"_s);
        QCOMPARE(r->fetchone()->value(u"name"_s).toString(), u"old"_s);

        writer->commit();
        // A new SELECT starts a new read and so sees the commit. The first one had to be finished
        // by then, as a read still open would keep to the old state.
        r->execute(u"SELECT name FROM layer_test"_s);
        QCOMPARE(r->fetchone()->value(u"name"_s).toString(), u"new"_s);
    }

    // A full disk or an I/O error can make SQLite roll the whole transaction back by
    // itself. Then nothing may run outside it (a DROP would be kept at once), the
    // rollback must not fail over "no transaction is active", and a commit says why
    // it cannot.
    void sqlite_lost_transaction_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("rolled back") << false;
        QTest::newRow("committed") << true;
    }
    void sqlite_lost_transaction()
    {
        QFETCH(bool, commit);
        const QString file = m_dir.filePath(u"lost-%1.db"_s.arg(commit));
        auto conn = DbConnection::open_sqlite(file);
        DbCursor *c = conn->cursor(false);
        c->execute(u"CREATE TABLE kept (x BLOB)"_s);
        // Committed before the transaction starts. It is the one row that must be left at the end.
        c->execute(u"INSERT INTO kept (x) VALUES ('before')"_s);
        // A small page cache spills the transaction's pages into the file early.
        c->execute(u"PRAGMA cache_size=5"_s);
        {
            // The file may grow by 64 KB, while the loop below would write about 4 MB (1000 rows
            // of 4000 bytes), so a write must fail. The limit ends with this block, before the
            // commit or rollback.
            tw_test::FileSizeLimit limit(QFileInfo(file).size() + 64 * 1024);
            conn->begin();
            QString error;
            for (int i = 0; i < 1000 && error.isEmpty(); ++i) {
                try {
                    c->execute(u"INSERT INTO kept (x) VALUES (?)"_s, {QByteArray(4000, 'x')});
                } catch (const DbError &e) {
                    error = e.message();
                }
            }
            QVERIFY2(!error.isEmpty(), "the file size limit was never met");
            QVERIFY2(conn->transaction_lost(), qPrintable(error));
            // SQLite has already ended the transaction, but the connection counts as being in one
            // until the caller has called commit() or rollback(). This is what lets it refuse the
            // DROP below instead of running it on its own.
            QVERIFY(conn->in_transaction());
            try {
                c->execute(u"DROP TABLE kept"_s);
                QFAIL("a statement ran outside the lost transaction");
            } catch (const DbError &e) {
                QVERIFY2(e.message().contains(u"rolled the transaction back"_s), e.what());
            }
        }
        // commit() throws, as the rows are gone, while rollback() succeeds, as its aim is already
        // met. Either way the connection is out of the transaction afterwards and can be used
        // again.
        if (commit) {
            try {
                conn->commit();
                QFAIL("a lost transaction was committed");
            } catch (const DbError &e) {
                QVERIFY2(e.message().contains(u"rolled the transaction back"_s), e.what());
            }
        } else {
            conn->rollback();
        }
        QVERIFY(!conn->in_transaction());
        c->execute(u"SELECT x FROM kept"_s);
        const auto rows = c->fetchall();
        // One row means that the inserts are gone and that the refused DROP did not touch the
        // table.
        QCOMPARE(rows.size(), std::size_t{1});
        QCOMPARE(rows[0].value(0).toString(), u"before"_s);
    }

    void sqlite_file_states_data()
    {
        QTest::addColumn<QString>("kind");
        // The state is passed as an int, so the enum needs no metatype declaration for the table.
        QTest::addColumn<int>("state");
        using S = fb_db::SqliteFileState;
        QTest::newRow("missing") << u"missing"_s << int(S::Missing);
        QTest::newRow("empty file") << u"empty"_s << int(S::Empty);
        // A proper database without tables counts as Empty, the same as a file of zero length.
        QTest::newRow("database without tables") << u"no tables"_s << int(S::Empty);
        QTest::newRow("database") << u"database"_s << int(S::Usable);
        QTest::newRow("text") << u"text"_s << int(S::Unusable);
        QTest::newRow("damaged") << u"damaged"_s << int(S::Unusable);
    }
    void sqlite_file_states()
    {
        QFETCH(QString, kind);
        QFETCH(int, state);
        // A new folder for each row, so that "missing" finds no file left by the row before.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Tarnwick.db"_s);
        // Reports false both when the file can't be opened and when fewer bytes are taken than
        // given.
        const auto write = [&](const QByteArray &bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   f.write(bytes) == bytes.size();
        };
        if (kind == u"empty"_s) {
            QVERIFY(write({}));
        } else if (kind == u"text"_s) {
            QVERIFY(write("no database at all\n"));
        } else if (kind != u"missing"_s) {
            {
                // The connection lives in a block of its own, so it is closed before the file is
                // damaged below or examined.
                auto conn = DbConnection::open_sqlite(path);
                if (kind != u"no tables"_s)
                    conn->cursor(false)->execute(u"CREATE TABLE t (x INTEGER)"_s);
            }
            if (kind == u"damaged"_s) {
                // The header stays, the schema page is overwritten.
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite));
                // The header of an SQLite file takes up its first 100 bytes. Writing starts right
                // behind it, so the file still looks like a database to a check of the header
                // alone.
                QVERIFY(f.seek(100));
                f.write(QByteArray(3000, '\xa5'));
            }
        }
        QString reason;
        QCOMPARE(int(fb_db::sqlite_file_state(path, &reason)), state);
        if (state == int(fb_db::SqliteFileState::Unusable))
            QVERIFY(!reason.isEmpty());
        // The check makes no file where there was none.
        QCOMPARE(QFile::exists(path), kind != u"missing"_s);
    }

    void sqlite_close_drops_open_transaction()
    {
        {
            // Leaves the block with the transaction open and without a rollback() call, so the
            // destructor has to deal with it.
            auto conn = open(u"sqlite"_s);
            QVERIFY(conn);
            conn->begin();
            conn->cursor(false)->execute(u"INSERT INTO layer_test (name, n) VALUES ('x', 1)"_s);
        }
        // Opened directly and not through open(), which would make the table anew and show zero
        // rows in any case.
        auto again = DbConnection::open_sqlite(sqlite_file());
        DbCursor *c = again->cursor(false);
        c->execute(u"SELECT COUNT(*) FROM layer_test"_s);
        QCOMPARE(c->fetchone()->value(0).toInt(), 0);
    }

    void sqlite_handle_is_the_connection()
    {
        auto conn = open(u"sqlite"_s);
        QVERIFY(conn);
        QVERIFY(conn->sqlite_handle() != nullptr);
    }

    void open_failures_name_the_target()
    {
        // The parent folders don't exist, and the database file can't be made without them. The
        // error must name the full path.
        const QString missing = m_dir.filePath(u"no/such/folder/Tarnwick.db"_s);
        try {
            DbConnection::open_sqlite(missing);
            QFAIL("opened a database in a missing folder");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(missing), e.what());
        }
        // The message has to name the database but must not repeat the password, since error texts
        // may end up on the screen or in a log.
        try {
            DbConnection::open_mysql(u"Tarnwick"_s, db_fixture::mysql_user(),
                                     u"wrong-secret-xyz"_s);
            QFAIL("logged in with a wrong password");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(u"Tarnwick"_s), e.what());
            QVERIFY2(!e.message().contains(u"wrong-secret-xyz"_s), e.what());
        }
    }

    void mysql_placeholders_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << u"a = %s AND b = %s"_s << u"a = ? AND b = ?"_s;
        // Each "%%" gives one percent sign and "%s" gives "?", as in the LIKE statement of
        // bound_values().
        QTest::newRow("percent") << u"a LIKE '%%x%%' AND b = %s"_s << u"a LIKE '%x%' AND b = ?"_s;
        // A percent sign followed by something other than "s" or a second percent sign stays as it
        // is.
        QTest::newRow("lone percent") << u"50% = %s"_s << u"50% = ?"_s;
        // Here the percent sign is the last character, so there is nothing after it to look at.
        QTest::newRow("trailing") << u"x %"_s << u"x %"_s;
    }
    void mysql_placeholders()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(fb_db::mysql_placeholders(in), out);
    }

    void cleanupTestCase()
    {
        // The table on the server would outlast the test, whereas the SQLite files go with m_dir.
        // If there is no connection, nothing is done.
        if (auto conn = db_fixture::open_mysql())
            conn->cursor(false)->execute(u"DROP TABLE IF EXISTS layer_test"_s);
    }
};

QTEST_GUILESS_MAIN(TestFbDb)
#include "test_fb_db.moc"
