// FB's database side against real databases: a SQLite file and the private MariaDB
// server (TW_USES_MYSQL: scripts/test-services start must have run). The look-ups
// run on both back ends from the same tables; the search-term fragments are SQLite
// text, as only the SQLite searches use them.

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/tw_constants.h"
#include "core/tw_services.h"
#include "tests/support/builder_schema.h"
#include "tests/support/capture_streams.h"
#include "tests/support/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <tuple>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using db_fixture::backends;
using OptString = std::optional<QString>;
// Makes the type known to the meta-object system, so that a test table can have a column of
// optional strings and QFETCH can take them out.
Q_DECLARE_METATYPE(OptString)

namespace {

// The tables the look-ups read, in the builder's schema, with rows written once with
// "%s" and converted by fix_query.
void create_tables(DbCursor *c, bool mysql)
{
    const QStringList tables{u"sheet_offsets"_s,  u"titles"_s,     u"titles_distinct"_s,
                             u"src_priority"_s,   u"canonicals"_s, u"canonical2file"_s,
                             u"local2canonical"_s};
    // The MariaDB server outlives a test run, so tables left by an earlier one are dropped first.
    // "songs" is dropped too but not created again here.
    for (const QString &t : tables + QStringList{u"songs"_s})
        c->execute(u"DROP TABLE IF EXISTS "_s % t);
    for (const QString &t : tables)
        c->execute(builder_schema::create_statement(builder_schema::table_spec(t), mysql));

    // fix_query() converts for the driver that is set at the time of the call, so the caller must
    // have called set_driver() for this connection's back end first.
    const auto insert = [c](const QString &sql, const QVariantList &values) {
        c->execute(fb_utils::fix_query(sql), values);
    };
    const QString offsets = u"INSERT INTO sheet_offsets (src, local, sheet_start, sheet_offset, "
                            "offset_id) VALUES (%s, %s, %s, %s, %s)"_s;
    // A row applies from its sheet_start on, and the page is sheet plus offset. With these two
    // rows sheet 19 of Book A is page 19, and sheet 20 is page 22.
    insert(offsets, {u"Orv"_s, u"Book A"_s, 1, 0, 0});
    insert(offsets, {u"Orv"_s, u"Book A"_s, 20, 2, 1});
    // Listed later with a lower start: it wins wherever both apply.
    insert(offsets, {u"Vlk"_s, u"Book B"_s, 10, 5, 2});
    insert(offsets, {u"Vlk"_s, u"Book B"_s, 1, 3, 3});
    // A negative offset puts the page before the sheet number: sheet 5 is page 3.
    insert(offsets, {u"Orv"_s, u"Book C"_s, 1, -2, 4});
    // Another source that gives its book the same local name, with other offsets,
    // listed last so that a look-up which ignores the source would take it.
    insert(offsets, {u"Vlk"_s, u"Book A"_s, 1, 7, 5});

    const QString distinct = u"INSERT INTO titles_distinct (title, title_id) VALUES (%s, %s)"_s;
    // The index in this list becomes the title_id, and the rows of "titles" below refer to it.
    // Inserting a title in the middle would shift those references.
    const QStringList titles{u"Autumn Leaves"_s, u"Body and Soul"_s, u"Caravan"_s, u"Donna Lee"_s,
                             u"Easy as abc"_s};
    for (int i = 0; i < titles.size(); ++i)
        insert(distinct, {titles[i], i});
    // The same title in other letters: MySQL's collation finds both for either.
    insert(distinct, {u"CARAVAN"_s, 5});

    const QString title = u"INSERT INTO titles (src, local, title_id, composer, lyricist, sheet) "
                          "VALUES (%s, %s, %s, %s, %s, %s)"_s;
    // Sheets are stored as text, so "7" and "07" are different values here. Rows go in out of
    // title order, so a look-up cannot get the expected order just by reading them as inserted.
    insert(title, {u"Orv"_s, u"Book A"_s, 1, u"Green"_s, QVariant(), u"7"_s});
    insert(title, {u"Orv"_s, u"Book A"_s, 0, QVariant(), QVariant(), u"07"_s});
    insert(title, {u"Orv"_s, u"Book A"_s, 2, QVariant(), QVariant(), u"7"_s});
    // A title without a sheet: it must still appear in the table of contents, and must not be
    // found when searching for an empty sheet.
    insert(title, {u"Orv"_s, u"Book A"_s, 3, QVariant(), QVariant(), QVariant()});
    insert(title, {u"Orv"_s, u"Book A"_s, 4, QVariant(), QVariant(), u"12a"_s});
    insert(title, {u"Vlk"_s, u"Book B"_s, 1, QVariant(), QVariant(), u"3"_s});
    insert(title, {u"Vlk"_s, u"Book B"_s, 2, QVariant(), QVariant(), u"4"_s});

    // "Zzz" has priority 10, which sorts before 2 as text but after it as a number.
    const QString prio = u"INSERT INTO src_priority (src, priority) VALUES (%s, %s)"_s;
    insert(prio, {u"Usr"_s, u"1"_s});
    insert(prio, {u"Orv"_s, u"2"_s});
    insert(prio, {u"Vlk"_s, u"3"_s});
    insert(prio, {u"Zzz"_s, u"10"_s});

    const QString l2c =
        u"INSERT INTO local2canonical (canonical, src, local) VALUES (%s, %s, %s)"_s;
    // Deliberately not in order of priority, so that a result in the right order must have been
    // sorted.
    insert(l2c, {u"Real Book"_s, u"Zzz"_s, u"ZBook"_s});
    insert(l2c, {u"Real Book"_s, u"Orv"_s, u"Book A"_s});
    insert(l2c, {u"Real Book"_s, u"Nop"_s, u"N1"_s}); // no priority: left out
    insert(l2c, {u"Real Book"_s, u"Vlk"_s, u"Book B"_s});
    insert(l2c, {u"Real Book"_s, u"Usr"_s, u"U1"_s});
    // Book C has sheet offsets but no rows in "titles", which gives the case of a known file whose
    // index is empty.
    insert(l2c, {u"Other"_s, u"Orv"_s, u"Book C"_s});

    const QString canon =
        u"INSERT INTO canonicals (canonical, page_of_sheet_1, priority) VALUES (%s, %s, %s)"_s;
    // The priorities 1, 999 and 2 differ from the alphabetical order that get_canonicals() is
    // expected to give.
    insert(canon, {u"Real Book"_s, u"1"_s, u"1"_s});
    insert(canon, {u"Other"_s, u"1"_s, u"999"_s});
    insert(canon, {u"Fake Book"_s, u"3"_s, u"2"_s});

    const QString c2f = u"INSERT INTO canonical2file (canonical, file) VALUES (%s, %s)"_s;
    insert(c2f, {u"Real Book"_s, u"Real/RealBook.pdf"_s});
    insert(c2f, {u"Other"_s, u"Other.pdf"_s});
}

void backend_column()
{
    // Has to be called before a test adds its other columns, because the rows stream the back
    // end's name first.
    QTest::addColumn<QString>("backend");
}

} // namespace

// Runs the FB look-ups on one set of tables held by each back end. initTestCase() fills the
// tables, use() connects FB to one of them, and the data-driven tests call use() in each row.
// Driver, connection and full-word matcher are shared by all tests, so a test that changes one
// puts it back or leaves a state that use() can recover from.
class TestFbUtils : public QObject {
    Q_OBJECT

private:
    // Holds the services that the tests reach through Store(), among them the configuration and
    // FB.
    Services m_services;
    // Home of the SQLite file and of the conf and data folders; removed together with its content
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    // Name of the back end FB is connected to, empty when there is none. A test that gives FB
    // another database must change this, or use() would take the old connection for still being
    // there.
    QString m_current;

    // Points FB at the tables of one back end, filled once per back end.
    void use(const QString &backend)
    {
        // Done before the early return, since a test may have changed the driver record without
        // touching the connection. Otherwise queries would be sent with the wrong placeholders.
        fb_utils::set_driver(backend);
        if (m_current == backend)
            return;
        auto conn = db_fixture::open(backend, m_dir.filePath(u"Tarnwick.db"_s));
        QVERIFY2(conn, "no database connection");
        // FB takes over ownership of the connection, and conn must not be used after this.
        Store().fb()->set_database(std::move(conn));
        m_current = backend;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_services.start(m_dir.filePath(u"conf"_s), m_dir.filePath(u"data"_s));
        // These connections only fill the tables and close at the end of each round. The data
        // stays in the file and on the server, where use() finds it later.
        for (const QString &backend : backends()) {
            // Needed before create_tables(), whose inserts depend on the current driver.
            fb_utils::set_driver(backend);
            auto conn = db_fixture::open(backend, m_dir.filePath(u"Tarnwick.db"_s));
            QVERIFY2(conn, "no database connection");
            create_tables(conn->cursor(false), backend == u"mysql"_s);
        }
    }

    void registered_in_the_store()
    {
        // Compares addresses: the Store has to hand out the very object the services own, not a
        // second one.
        QCOMPARE(Store().fb(), &m_services.fb());
        // No matcher has been set yet. matcher_mode() relies on this start and restores it at its
        // end.
        QCOMPARE(Store().constants()->get(u"Fullword_Available"_s).toBool(), false);
    }

    void fix_query_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("sqlite") << u"sqlite"_s << u"a = %s AND b = %s"_s << u"a = ? AND b = ?"_s;
        // The replacement is plain text work and does not look at SQL quoting, so a "%s" inside a
        // literal is changed as well.
        QTest::newRow("sqlite in literal") << u"sqlite"_s << u"a = '%s'"_s << u"a = '?'"_s;
        QTest::newRow("mysql") << u"mysql"_s << u"a = %s AND b = '%s'"_s
                               << u"a = %s AND b = '%s'"_s;
        // An empty name stands for a record without any driver flag; the query then passes through
        // unchanged.
        QTest::newRow("no driver") << QString() << u"a = %s"_s << u"a = %s"_s;
    }
    void fix_query()
    {
        QFETCH(QString, driver);
        QFETCH(QString, in);
        QFETCH(QString, out);
        // An empty record is put into the Store directly, as the test needs a state where
        // get_driver() finds no driver at all.
        if (driver.isEmpty())
            Store().set(u"driver"_s, Value(DotDict::make()));
        else
            QVERIFY(fb_utils::set_driver(driver));
        QCOMPARE(fb_utils::fix_query(in), out);
        QCOMPARE(Store().fb()->get_driver(), driver.isEmpty() ? OptString() : OptString(driver));
    }

    void driver_record()
    {
        QVERIFY(fb_utils::set_driver(u"mysql"_s));
        // The result tells whether the name was accepted. The checks below then expect mysql to be
        // still set from the call before.
        QVERIFY(!fb_utils::set_driver(u"oracle"_s));
        // An unsupported value leaves the record as it was.
        const auto flags = fb_utils::driver_flags();
        QVERIFY(flags.mysql && !flags.sqlite && !flags.fullword);
        QCOMPARE(Store().get(u"driver"_s).record()->keys(),
                 (QStringList{u"mysql"_s, u"sqlite"_s, u"fullword"_s}));
        // Brings the record back in line with the open connection, or to sqlite if none has been
        // opened yet.
        fb_utils::set_driver(m_current.isEmpty() ? u"sqlite"_s : m_current);
    }

    void source_from_src()
    {
        Config &conf = m_services.conf();
        conf.src_to_source = {{u"Orv"_s, u"Orvalle"_s}, {u"Vlk"_s, u"Velk"_s}};
        FB *fb = Store().fb();
        QCOMPARE(fb->get_source_from_src(u"Orv"_s), OptString(u"Orvalle"_s));
        QCOMPARE(fb->get_source_from_src(u"Xyz"_s), OptString());
        // Codes are compared with regard to case, so "orv" does not find "Orv".
        QCOMPARE(fb->get_source_from_src(u"orv"_s), OptString());
        // Without a configuration no src code names a source.
        Store().set(u"conf"_s, Value());
        QCOMPARE(fb->get_source_from_src(u"Orv"_s), OptString());
        // Puts the same configuration object back, so that later tests do not run without one; the
        // map is emptied for the same reason.
        Store().set_service(u"conf"_s, &conf);
        conf.src_to_source.clear();
    }

    void page_from_sheet_data()
    {
        backend_column();
        // A QVariant column lets one table pass integers, text, doubles and a null value, as the
        // look-up accepts different types for a sheet.
        QTest::addColumn<QVariant>("sheet");
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("local");
        QTest::addColumn<OptString>("page");
        struct Case {
            const char *name;
            QVariant sheet;
            QString src, local;
            OptString page;
        };
        // Expected pages are sheet plus offset of the row that applies. For "later row wins",
        // sheet 12 of Book B fits both rows, start 10 with offset 5 and start 1 with offset 3; the
        // one with the higher offset_id counts, giving 15 and not 17. Text counts as a number only
        // if all of it is one after trimming, so " 20 " is found and "12a" is not.
        const QList<Case> cases{
            {"first range", 5, u"Orv"_s, u"Book A"_s, u"5"_s},
            {"second range start", 20, u"Orv"_s, u"Book A"_s, u"22"_s},
            {"before second range", 19, u"Orv"_s, u"Book A"_s, u"19"_s},
            {"below every range", 0, u"Orv"_s, u"Book A"_s, std::nullopt},
            {"text", u"20"_s, u"Orv"_s, u"Book A"_s, u"22"_s},
            {"text with blanks", u" 20 "_s, u"Orv"_s, u"Book A"_s, u"22"_s},
            {"leading zero", u"07"_s, u"Orv"_s, u"Book A"_s, u"7"_s},
            {"whole double", 20.0, u"Orv"_s, u"Book A"_s, u"22"_s},
            {"fraction", 20.5, u"Orv"_s, u"Book A"_s, std::nullopt},
            {"letters", u"12a"_s, u"Orv"_s, u"Book A"_s, std::nullopt},
            {"word", u"abc"_s, u"Orv"_s, u"Book A"_s, std::nullopt},
            {"empty", u""_s, u"Orv"_s, u"Book A"_s, std::nullopt},
            {"none", QVariant(), u"Orv"_s, u"Book A"_s, std::nullopt},
            {"later row wins", 12, u"Vlk"_s, u"Book B"_s, u"15"_s},
            {"only the later row", 5, u"Vlk"_s, u"Book B"_s, u"8"_s},
            {"negative offset", 5, u"Orv"_s, u"Book C"_s, u"3"_s},
            {"same name, other source", 5, u"Vlk"_s, u"Book A"_s, u"12"_s},
            {"unknown book", 5, u"Orv"_s, u"Book Z"_s, std::nullopt},
            {"book of another source", 12, u"Vlk"_s, u"Book C"_s, std::nullopt},
        };
        // Each case becomes a row of its own for each back end, so a failure names both the back
        // end and the case.
        for (const QString &backend : backends())
            for (const Case &c : cases)
                QTest::addRow("%s: %s", qPrintable(backend), c.name)
                    << backend << c.sheet << c.src << c.local << c.page;
    }
    void page_from_sheet()
    {
        QFETCH(QString, backend);
        QFETCH(QVariant, sheet);
        QFETCH(QString, src);
        QFETCH(QString, local);
        QFETCH(OptString, page);
        use(backend);
        QCOMPARE(Store().fb()->get_page_from_sheet(sheet, src, local), page);
    }

    // Many sheets at once, more than one batch of them, in a mixed order: each page
    // as the look-up of that one sheet gives it.
    void pages_from_sheets()
    {
        // Fourteen requests, repeated six times below, make 84. Each one comes up several times
        // and next to requests without an answer, so a result put in the wrong slot shows up.
        const QList<std::tuple<QVariant, QString, QString>> sheets{
            {5, u"Orv"_s, u"Book A"_s},          {20, u"Orv"_s, u"Book A"_s},
            {0, u"Orv"_s, u"Book A"_s},          {u" 20 "_s, u"Orv"_s, u"Book A"_s},
            {20.5, u"Orv"_s, u"Book A"_s},       {u"12a"_s, u"Orv"_s, u"Book A"_s},
            {QVariant(), u"Orv"_s, u"Book A"_s}, {12, u"Vlk"_s, u"Book B"_s},
            {5, u"Vlk"_s, u"Book B"_s},          {5, u"Orv"_s, u"Book C"_s},
            {5, u"Vlk"_s, u"Book A"_s},          {5, u"Orv"_s, u"Book Z"_s},
            {12, u"Vlk"_s, u"Book C"_s},         {u"07"_s, u"Orv"_s, u"Book A"_s},
        };
        for (const QString &backend : backends()) {
            use(backend);
            FB *fb = Store().fb();
            std::vector<FB::SheetAt> batch;
            for (int round = 0; round < 6; ++round) {
                for (const auto &[sheet, src, local] : sheets)
                    batch.push_back({sheet, src, local});
            }
            const std::vector<std::optional<QString>> pages = fb->get_pages_from_sheets(batch);
            // Checked before the loop, because pages is indexed by positions in batch. A request
            // without a page must still have its entry.
            QCOMPARE(pages.size(), batch.size());
            for (size_t i = 0; i < batch.size(); ++i)
                QCOMPARE(pages[i],
                         fb->get_page_from_sheet(batch[i].sheet, batch[i].src, batch[i].local));
            // No requests must give an empty result and not a query with an empty list.
            QVERIFY(fb->get_pages_from_sheets({}).empty());
        }
    }

    void sheet_from_page_data()
    {
        backend_column();
        QTest::addColumn<QVariant>("page");
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("local");
        QTest::addColumn<OptString>("sheet");
        struct Case {
            const char *name;
            QVariant page;
            QString src, local;
            OptString sheet;
        };
        // The reverse of the page look-up: page minus offset must reach the row's start. Page 22
        // of Book A gives 22 - 2 = 20, the start of the second range. Page 21 would give 19, below
        // that start, so the first row answers with 21. Page 15 of Book B fits both rows, as 10
        // and as 12, and the later row's 12 is taken.
        const QList<Case> cases{
            {"second range", 22, u"Orv"_s, u"Book A"_s, u"20"_s},
            {"page as text", u"22"_s, u"Orv"_s, u"Book A"_s, u"20"_s},
            {"before second range", 21, u"Orv"_s, u"Book A"_s, u"21"_s},
            {"first page", 1, u"Orv"_s, u"Book A"_s, u"1"_s},
            {"page 0", 0, u"Orv"_s, u"Book A"_s, std::nullopt},
            {"not a number", u"x"_s, u"Orv"_s, u"Book A"_s, std::nullopt},
            {"later row wins", 15, u"Vlk"_s, u"Book B"_s, u"12"_s},
            {"first page of the later row", 4, u"Vlk"_s, u"Book B"_s, u"1"_s},
            {"before every range", 3, u"Vlk"_s, u"Book B"_s, std::nullopt},
            {"negative offset", 3, u"Orv"_s, u"Book C"_s, u"5"_s},
            {"same name, other source", 12, u"Vlk"_s, u"Book A"_s, u"5"_s},
            {"same name, below its range", 7, u"Vlk"_s, u"Book A"_s, std::nullopt},
            {"book of another source", 12, u"Vlk"_s, u"Book C"_s, std::nullopt},
        };
        for (const QString &backend : backends())
            for (const Case &c : cases)
                QTest::addRow("%s: %s", qPrintable(backend), c.name)
                    << backend << c.page << c.src << c.local << c.sheet;
    }
    void sheet_from_page()
    {
        QFETCH(QString, backend);
        QFETCH(QVariant, page);
        QFETCH(QString, src);
        QFETCH(QString, local);
        QFETCH(OptString, sheet);
        use(backend);
        QCOMPARE(Store().fb()->get_sheet_from_page(page, src, local), sheet);
    }

    void titles_from_sheet_data()
    {
        backend_column();
        QTest::addColumn<QVariant>("sheet");
        QTest::addColumn<QStringList>("titles");
        for (const QString &b : backends()) {
            // addRow() formats in printf style and needs a plain C string for "%s".
            const char *n = b == u"mysql"_s ? "mysql" : "sqlite";
            QTest::addRow("%s: text", n)
                << b << QVariant(u"7"_s) << QStringList{u"Body and Soul"_s, u"Caravan"_s};
            // The number 7 has to find the text "7" but not "07". Comparing as numbers would
            // return Autumn Leaves too.
            QTest::addRow("%s: number", n)
                << b << QVariant(7) << QStringList{u"Body and Soul"_s, u"Caravan"_s};
            QTest::addRow("%s: 07 is not 7", n)
                << b << QVariant(u"07"_s) << QStringList{u"Autumn Leaves"_s};
            QTest::addRow("%s: letters", n)
                << b << QVariant(u"12a"_s) << QStringList{u"Easy as abc"_s};
            // Donna Lee has no sheet at all (NULL) in this book, and an empty search value must
            // not find it.
            QTest::addRow("%s: empty", n) << b << QVariant(u""_s) << QStringList{};
            QTest::addRow("%s: none on it", n) << b << QVariant(u"8"_s) << QStringList{};
        }
    }
    void titles_from_sheet()
    {
        QFETCH(QString, backend);
        QFETCH(QVariant, sheet);
        QFETCH(QStringList, titles);
        use(backend);
        QCOMPARE(Store().fb()->get_titles_from_sheet(sheet, u"Orv"_s, u"Book A"_s), titles);
    }

    void book_lookups_data()
    {
        backend_column();
        for (const QString &b : backends())
            QTest::newRow(qPrintable(b)) << b;
    }
    void book_lookups()
    {
        QFETCH(QString, backend);
        use(backend);
        FB *fb = Store().fb();

        using Toc = QList<QPair<QString, QString>>;
        // Listed by title, not in the order inserted. The missing sheet of Donna Lee arrives as an
        // empty string, and the entry is not dropped.
        QCOMPARE(fb->get_table_of_contents(u"Orv"_s, u"Book A"_s),
                 (Toc{{u"Autumn Leaves"_s, u"07"_s},
                      {u"Body and Soul"_s, u"7"_s},
                      {u"Caravan"_s, u"7"_s},
                      {u"Donna Lee"_s, QString()},
                      {u"Easy as abc"_s, u"12a"_s}}));
        QCOMPARE(fb->get_table_of_contents(u"Orv"_s, u"Book Z"_s), Toc{});

        // By priority as a number; a source without a priority is left out.
        QCOMPARE(fb->get_srcs_by_canonical(u"Real Book"_s),
                 std::optional<QStringList>(QStringList{u"Usr"_s, u"Orv"_s, u"Vlk"_s, u"Zzz"_s}));
        // An empty list inside the optional means that the query ran and found nothing. A failed
        // query gives an empty optional, as lookup_failures() checks.
        QCOMPARE(fb->get_srcs_by_canonical(u"Nobody's Book"_s),
                 std::optional<QStringList>(QStringList{}));

        // Each canonical is wrapped in a list of its own, so the result is a list of one-column
        // rows.
        QCOMPARE(fb->get_canonicals(), std::optional<QList<QStringList>>(QList<QStringList>{
                                           {u"Fake Book"_s}, {u"Other"_s}, {u"Real Book"_s}}));

        QCOMPARE(fb->get_canonical_from_file(u"Real/RealBook.pdf"_s), OptString(u"Real Book"_s));
        QCOMPARE(fb->get_canonical_from_file(u"nope.pdf"_s), OptString());
        QCOMPARE(fb->get_local_from_src_canonical(u"Vlk"_s, u"Real Book"_s),
                 OptString(u"Book B"_s));
        QCOMPARE(fb->get_local_from_src_canonical(u"Vlk"_s, u"Other"_s), OptString());

        using Count = std::pair<std::optional<int>, OptString>;
        // The file leads to Real Book, and that to its sources. Usr has the best priority but no
        // titles under U1, so it is not the answer; Orv has five titles for Book A, while Vlk has
        // two for Book B.
        QCOMPARE(fb->get_index_count_from_file(u"Real/RealBook.pdf"_s), Count(5, u"Orv"_s));
        // Known file, but its only source has no titles: both halves of the pair stay empty, the
        // same as for an unknown file.
        QCOMPARE(fb->get_index_count_from_file(u"Other.pdf"_s), Count());
        QCOMPARE(fb->get_index_count_from_file(u"nope.pdf"_s), Count());

        // 0 is a real id, which is why the result is an optional: testing the number itself would
        // take the first title for missing.
        QCOMPARE(fb->get_title_id_from_title(u"Autumn Leaves"_s), std::optional<int>(0));
        QCOMPARE(fb->get_title_id_from_title(u"Caravan"_s), std::optional<int>(2));
        // Exact on both back ends: MySQL's case-blind comparison does not decide.
        QCOMPARE(fb->get_title_id_from_title(u"CARAVAN"_s), std::optional<int>(5));
        // Both stored spellings differ from this one in case, so neither is accepted even where
        // the database's own comparison finds them.
        QCOMPARE(fb->get_title_id_from_title(u"caravan"_s), std::optional<int>());
        QCOMPARE(fb->get_title_id_from_title(u"Missing"_s), std::optional<int>());
    }

    void lookup_failures()
    {
        // A database from before the tables existed: the catching look-ups report
        // and give nothing, the others pass the error on.
        QTemporaryDir dir;
        fb_utils::set_driver(u"sqlite"_s);
        FB *fb = Store().fb();
        fb->set_database(DbConnection::open_sqlite(dir.filePath(u"empty.db"_s)));
        // Neither back end's name, so that a later use() is sure to reconnect.
        m_current = u"empty"_s;

        // Has to be in place before the look-ups, whose reports go to stderr.
        tw_test::CaptureStream capture(stderr);
        QCOMPARE(fb->get_title_id_from_title(u"Body and Soul"_s), std::optional<int>());
        QCOMPARE(fb->get_srcs_by_canonical(u"Real Book"_s), std::optional<QStringList>());
        QCOMPARE(fb->get_canonicals(), std::optional<QList<QStringList>>());
        const QString err = capture.text();
        QVERIFY2(err.contains(u"ERROR on SELECT, type: DbError, value: no such table: "
                              "titles_distinct"_s),
                 qPrintable(err));
        // The report shows the statement as it was sent, with "?" already in place of "%s",
        // followed by its values.
        QVERIFY2(err.contains(u"\n  SELECT title, title_id FROM titles_distinct WHERE title = ?\n"
                              "  ['Body and Soul']\n"_s),
                 qPrintable(err));
        QVERIFY2(err.contains(u"\n  SELECT canonical FROM canonicals ORDER BY canonical\n"_s),
                 qPrintable(err));
        QVERIFY_THROWS_EXCEPTION(DbError, fb->get_page_from_sheet(5, u"Orv"_s, u"Book A"_s));
        QVERIFY_THROWS_EXCEPTION(DbError, fb->get_titles_from_sheet(5, u"Orv"_s, u"Book A"_s));

        // Two rows for one title: reported with both, and no id.
        DbCursor *c = Store().service<DbCursor>(u"c"_s);
        // title_id alone is the key, so the same title can be stored twice. The first query of
        // this test failed for want of this table; now it succeeds and returns too many rows.
        c->execute(
            u"CREATE TABLE titles_distinct (title VARCHAR(255), title_id INTEGER PRIMARY KEY)"_s);
        c->execute(u"INSERT INTO titles_distinct VALUES ('Dup', 5)"_s);
        c->execute(u"INSERT INTO titles_distinct VALUES ('Dup', 6)"_s);
        tw_test::CaptureStream dup(stderr);
        QCOMPARE(fb->get_title_id_from_title(u"Dup"_s), std::optional<int>());
        // An exact comparison: the second capture must hold this one report and nothing from the
        // earlier look-ups.
        QCOMPARE(dup.text(), u"ERROR: expected 1 row from titles_distinct, got 2\n   'Dup'\n"
                             "title: 'Dup', id: '5'\ntitle: 'Dup', id: '6'\n"_s);

        fb->close_database();
        // Closing also takes the cursor out of the Store, so nobody can fetch one that belongs to
        // a closed connection. The next look-up throws instead.
        QVERIFY(!Store().service<DbCursor>(u"dc"_s));
        QVERIFY_THROWS_EXCEPTION(DbError, fb->get_sheet_from_page(5, u"Orv"_s, u"Book A"_s));
        // FB has no connection now, so the name must be empty for use() to open one again.
        m_current.clear();
    }

    void fulltext_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QStringList>("matches");
        const QStringList body_both{u"Body and Soul"_s, u"Body and Soul (Take 2)"_s};
        // Every word has to occur as a whole word, in any order. The title "Body" lacks "soul" and
        // stays out.
        QTest::newRow("words in any order") << u"soul body"_s << true << body_both;
        QTest::newRow("blanks around")
            << u"  body  "_s << true
            << QStringList{u"Body"_s, u"Body and Soul"_s, u"Body and Soul (Take 2)"_s};
        // Quoted text is compared with the whole title, ignoring case, so the longer "(Take 2)"
        // title does not match.
        QTest::newRow("single quoted")
            << u"'body and soul'"_s << true << QStringList{u"Body and Soul"_s};
        QTest::newRow("double quoted keeps its blanks") << u"\" Body \""_s << true << QStringList{};
        // The single character is both first and last, so it counts as quoted text with nothing
        // inside, which equals only the empty title.
        QTest::newRow("one quote alone") << u"'"_s << true << QStringList{u""_s};
        QTest::newRow("mixed quotes are words") << u"'Body\""_s << true << QStringList{};
        QTest::newRow("opening quote only") << u"\"Body"_s << true << QStringList{};
        QTest::newRow("part of a word") << u"bod"_s << true << QStringList{};
        // Only blanks separate words. The title's first word is "Bess," with its comma, and "Bess"
        // alone is not a word in it.
        QTest::newRow("comma touches the word") << u"Bess"_s << true << QStringList{};
        QTest::newRow("word with its comma")
            << u"bess,"_s << true << QStringList{u"Bess, You Is My Woman Now"_s};
        // "_" is a wildcard in LIKE but not in "=". "Easy as abc" matches through the pattern "%
        // a_c", while the title "abc" has no blank before it and could match only by equality,
        // which fails.
        QTest::newRow("underscore is any one character")
            << u"a_c"_s << true << QStringList{u"Easy as abc"_s};
        // SQLite's NOCASE and its built-in LIKE fold ASCII letters only, so the capital É is a
        // different title.
        QTest::newRow("case outside ASCII") << u"é"_s << true << QStringList{u"é"_s};
        QTest::newRow("word mode without the matcher") << u"soul"_s << false << body_both;
    }
    void fulltext()
    {
        QFETCH(QString, term);
        QFETCH(bool, full);
        QFETCH(QStringList, matches);
        QTemporaryDir dir;
        auto conn = DbConnection::open_sqlite(dir.filePath(u"songs.db"_s));
        DbCursor *c = conn->cursor(true);
        c->execute(u"CREATE TABLE songs (title VARCHAR(255))"_s);
        const QStringList songs{u"Body and Soul"_s,
                                u"Body and Soul (Take 2)"_s,
                                u"Body"_s,
                                u"Bess, You Is My Woman Now"_s,
                                u"Easy as abc"_s,
                                u"abc"_s,
                                u""_s,
                                u"É"_s,
                                u"é"_s};
        for (const QString &s : songs)
            c->execute(u"INSERT INTO songs (title) VALUES (?)"_s, {s});

        const fb_utils::SqlCondition cond = Store().fb()->get_fulltext(u"title"_s, term, full);
        QVERIFY(!cond.is_empty());
        // The outer brackets keep an OR inside the fragment from binding to conditions that are
        // placed next to it.
        QVERIFY(cond.fragment.startsWith(u'(') && cond.fragment.endsWith(u')'));
        // The order has to be fixed, since the result is compared as a list.
        c->execute(u"SELECT title FROM songs WHERE "_s % cond.fragment % u" ORDER BY title"_s,
                   cond.params);
        QStringList got;
        for (const DbRow &row : c->fetchall())
            got << row.value(u"title"_s).toString();
        QCOMPARE(got, matches);
    }

    void fulltext_shapes()
    {
        FB *fb = Store().fb();
        const auto words = fb->get_fulltext(u"title"_s, u"soul body"_s);
        // Four alternatives per word: the title is the word, ends with it, starts with it, or has
        // it in the middle. The blanks in the patterns are what makes it a whole word.
        QCOMPARE(
            words.fragment,
            u"((title = ? COLLATE NOCASE OR title LIKE ? OR title LIKE ? OR title LIKE ?)"
            " AND (title = ? COLLATE NOCASE OR title LIKE ? OR title LIKE ? OR title LIKE ?))"_s);
        // Values are bound by position, so they must come in the order of the question marks: four
        // for "soul", then four for "body".
        QCOMPARE(words.params, (QVariantList{u"soul"_s, u"% soul"_s, u"soul %"_s, u"% soul %"_s,
                                             u"body"_s, u"% body"_s, u"body %"_s, u"% body %"_s}));
        const auto quoted = fb->get_fulltext(u"composer"_s, u"  \"Duke Ellington\" "_s);
        QCOMPARE(quoted.fragment, u"(composer = ? COLLATE NOCASE)"_s);
        QCOMPARE(quoted.params, QVariantList{u"Duke Ellington"_s});

        // Blank terms give no condition, and joining leaves them out.
        QVERIFY(fb->get_fulltext(u"title"_s, u""_s).is_empty());
        QVERIFY(fb->get_fulltext(u"title"_s, u" \t "_s).is_empty());
        // The first condition is empty and must leave neither an empty bracket nor a dangling OR.
        // What remains has one value for the quoted term and four for the word, five in all.
        const auto joined = fb_utils::join_conditions(
            {fb->get_fulltext(u"title"_s, u"   "_s), quoted, fb->get_fulltext(u"album"_s, u"x"_s)},
            u" OR "_s);
        QCOMPARE(joined.fragment,
                 u"((composer = ? COLLATE NOCASE) OR ((album = ? COLLATE NOCASE OR album LIKE ? OR "
                 "album LIKE ? OR album LIKE ?)))"_s);
        QCOMPARE(joined.params.size(), 5);
    }

    void matcher_mode()
    {
        QTemporaryDir dir;
        auto conn = DbConnection::open_sqlite(dir.filePath(u"match.db"_s));
        // The function belongs to one connection, so it has to be registered on this one before a
        // query here can call it.
        QVERIFY(FB::register_my_match_c(*conn));
        DbCursor *c = conn->cursor(true);
        c->execute(u"CREATE TABLE songs (title VARCHAR(255))"_s);
        // The NULL title tests the function with a column that has no text.
        c->execute(u"INSERT INTO songs VALUES ('Body and Soul'), ('Caravan'), (NULL)"_s);

        // Without the matcher the function reports and matches nothing. A query that
        // calls it then is a programming error, reported with its traced type.
        {
            tw_test::CaptureStream capture(stderr);
            c->execute(u"SELECT title FROM songs WHERE my_match_c(title, ?)"_s, {u"soul"_s});
            QCOMPARE(c->fetchall().size(), size_t(0));
            const QString err = capture.text();
            QVERIFY2(err.contains(u"ERROR on my_match_c(), type: TracedError, value: "_s),
                     qPrintable(err));
            QVERIFY2(err.contains(u"\n  Column: Body and Soul\n  Value: soul\n"_s),
                     qPrintable(err));
            // A NULL column is shown as None in the report, which tells it from an empty title.
            QVERIFY2(err.contains(u"\n  Column: None\n  Value: soul\n"_s), qPrintable(err));
        }

        // The matcher is set for the class, not for one connection or object, so it affects later
        // get_fulltext() calls until it is removed.
        FB::set_fullword_matcher([](const QString &column, const QString &term) {
            return column.contains(term, Qt::CaseInsensitive);
        });
        FB *fb = Store().fb();
        QVERIFY(Store().constants()->get(u"Fullword_Available"_s).toBool());
        const auto cond = fb->get_fulltext(u"title"_s, u" soul "_s);
        // With a matcher the whole term goes to the function as one value, trimmed but not split
        // into words.
        QCOMPARE(cond.fragment, u"(my_match_c( title, ? ))"_s);
        QCOMPARE(cond.params, QVariantList{u"soul"_s});
        {
            tw_test::CaptureStream quiet(stderr); // the NULL row still reports
            c->execute(u"SELECT title FROM songs WHERE "_s % cond.fragment, cond.params);
            const auto rows = c->fetchall();
            // The NULL row must count as no match, and must not make the query fail.
            QCOMPARE(rows.size(), size_t(1));
            QCOMPARE(rows[0].value(u"title"_s).toString(), u"Body and Soul"_s);
        }
        // Quoted terms and full=false keep their own forms.
        QCOMPARE(fb->get_fulltext(u"title"_s, u"'soul'"_s).fragment,
                 u"(title = ? COLLATE NOCASE)"_s);
        QVERIFY(fb->get_fulltext(u"file"_s, u"soul"_s, false).fragment.contains(u" LIKE ?"_s));
        // Without this, later tests would get my_match_c() fragments, which work only on
        // connections where the function is registered.
        FB::set_fullword_matcher(nullptr);
        QVERIFY(!Store().constants()->get(u"Fullword_Available"_s).toBool());
    }

    void listfiles()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(u"music"_s);
        QVERIFY(QDir().mkpath(root % u"/sub/deeper"_s));
        QVERIFY(QDir().mkpath(root % u"/other"_s));
        for (const QString &f : {u"/a.pdf"_s, u"/sub/b.pdf"_s, u"/sub/deeper/c.pdf"_s,
                                 u"/other/d.pdf"_s, u"/.hidden"_s}) {
            QFile file(root % f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A link to a folder is not followed: nothing below "linked" is expected. Following it
        // would list b.pdf twice and could loop. A link to a file, as the next one, is listed
        // under its own name.
        QVERIFY(QFile::link(root % u"/sub"_s, root % u"/linked"_s));
        QVERIFY(QFile::link(root % u"/a.pdf"_s, root % u"/alias.pdf"_s));

        QList<std::pair<QString, QString>> got;
        for (const auto &pair : FB::listfiles(root))
            got << pair;
        // A set, because the order in which a folder's entries come is left open.
        const QSet<std::pair<QString, QString>> expected{{root, u"a.pdf"_s},
                                                         {root, u".hidden"_s},
                                                         {root, u"alias.pdf"_s},
                                                         {root % u"/sub"_s, u"b.pdf"_s},
                                                         {root % u"/sub/deeper"_s, u"c.pdf"_s},
                                                         {root % u"/other"_s, u"d.pdf"_s}};
        using Pairs = QSet<std::pair<QString, QString>>;
        QCOMPARE(Pairs(got.begin(), got.end()), expected);
        // The set would hide a file that was listed twice; the count shows it.
        QCOMPARE(got.size(), expected.size());
        // A folder comes before its subfolders.
        const auto pos = [&](const QString &name) {
            // Gives -1 for a name that is not there, which would pass as "before" below, but the
            // set comparison has already shown that all names are present.
            for (qsizetype i = 0; i < got.size(); ++i)
                if (got[i].second == name)
                    return i;
            return qsizetype(-1);
        };
        QVERIFY(pos(u"a.pdf"_s) < pos(u"b.pdf"_s));
        QVERIFY(pos(u"b.pdf"_s) < pos(u"c.pdf"_s));
        QVERIFY(pos(u"a.pdf"_s) < pos(u"d.pdf"_s));

        // What the walk passes over is reported, the folder read and the name escaped;
        // a link that leads nowhere is no entry at all.
        const QByteArray native = QFile::encodeName(root);
        // Builds paths as raw bytes, since a QString cannot carry the invalid bytes that follow
        // through to the file system.
        const auto at = [&](const char *rest) { return QByteArray(native + rest); };
        // A lone \xe9 is not valid UTF-8, so the file is made with the system call and not with
        // QFile.
        const int fd = ::open(at("/Caf\xe9.pdf").constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(::mkdir(at("/sub/Dir\xff").constData(), 0700), 0);
        // A folder Qt cannot name is not entered, as it is not listed.
        const int inner =
            ::open(at("/sub/Dir\xff/unreached.pdf").constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(inner >= 0);
        ::close(inner);
        QCOMPARE(::mkfifo(at("/other/pipe.pdf").constData(), 0600), 0);
        // The link resolves to a device, and what it leads to decides: it is reported as not a
        // regular file.
        QVERIFY(QFile::link(u"/dev/null"_s, root % u"/other/device.pdf"_s));
        QVERIFY(QFile::link(root % u"/nowhere"_s, root % u"/dangling.pdf"_s));
        QStringList skipped;
        QList<std::pair<QString, QString>> again;
        // The optional callback receives each entry passed over. The list of files must stay the
        // same as without it.
        for (const auto &pair : FB::listfiles(root, [&](const fb_utils::SkippedEntry &e) {
                 skipped << e.folder % u" | "_s % e.name % u" | "_s % e.reason;
             }))
            again << pair;
        QCOMPARE(Pairs(again.begin(), again.end()), expected);
        // Sorted because the walk's order is not fixed. Dangling.pdf and unreached.pdf are in
        // neither list: one leads nowhere, the other lies in a folder that was not entered.
        skipped.sort();
        QCOMPARE(skipped,
                 (QStringList{root % u" | Caf\\xe9.pdf | has a name that is not valid UTF-8"_s,
                              root % u"/other | device.pdf | is not a regular file"_s,
                              root % u"/other | pipe.pdf | is not a regular file"_s,
                              root % u"/sub | Dir\\xff | has a name that is not valid UTF-8"_s}));

        int count = 0;
        // A root that does not exist gives an empty walk and no exception.
        for (const auto &pair : FB::listfiles(dir.filePath(u"missing"_s))) {
            Q_UNUSED(pair);
            ++count;
        }
        QCOMPARE(count, 0);
    }

    void escaped_file_name_data()
    {
        QTest::addColumn<QByteArray>("native");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QByteArray("Song.pdf") << u"Song.pdf"_s;
        QTest::newRow("valid UTF-8 stays")
            << QByteArray("Jos\xc3\xa9 \xf0\x9f\x8e\xb7.mp3") << u"Jos\u00e9 \U0001F3B7.mp3"_s;
        QTest::newRow("Latin-1") << QByteArray("Caf\xe9.pdf") << u"Caf\\xe9.pdf"_s;
        // \xc3 needs a second byte and the name ends there, so the byte is escaped while the "a"
        // before it stays.
        QTest::newRow("cut sequence") << QByteArray("a\xc3") << u"a\\xc3"_s;
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << u"\\xc0\\xaf"_s;
        // These three bytes would encode a UTF-16 surrogate, U+D800, which UTF-8 does not allow.
        // Each byte is escaped by itself.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << u"\\xed\\xa0\\x80"_s;
        // Valid UTF-8, but a line break in a name would split a report over two lines, so control
        // characters are escaped too.
        QTest::newRow("control characters") << QByteArray("a\nb\x7f") << u"a\\x0ab\\x7f"_s;
    }
    void escaped_file_name()
    {
        QFETCH(QByteArray, native);
        QFETCH(QString, shown);
        QCOMPARE(fb_utils::escaped_file_name(native), shown);
    }

    void cleanupTestCase()
    {
        // Closed while the folder with the SQLite file still exists, and before the server's
        // tables are dropped.
        Store().fb()->close_database();
        // The server keeps its tables after the run, so they are dropped here; the SQLite file
        // goes with m_dir. Without a connection there is nothing to do. The list repeats the
        // tables made in create_tables() and has to follow it.
        if (auto conn = db_fixture::open_mysql()) {
            for (const char *t : {"sheet_offsets", "titles", "titles_distinct", "src_priority",
                                  "canonicals", "canonical2file", "local2canonical"})
                conn->cursor(false)->execute(u"DROP TABLE IF EXISTS "_s % QString::fromLatin1(t));
        }
    }
};

// Starts a QCoreApplication but no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestFbUtils)
#include "test_fb_utils.moc"
