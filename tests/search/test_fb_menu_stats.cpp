// The database reports against real databases: a SQLite file and the private
// MariaDB server (TW_USES_MYSQL: scripts/test-services start must have run; the
// tables live in databases of their own there). Each case runs on both back ends
// from the same rows. Where the reports leave the order to the database (text
// order under MariaDB's case-blind collation, ties of a count), each back end has
// its own expected rows.

#include "search/fb_menu_stats.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_services.h"
#include "search/search_signals.h"
#include "tests/support/builder_schema.h"
#include "tests/support/bus_spy.h"
#include "tests/support/db_fixture.h"
#include "tests/support/message_recorder.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using fb_menu_stats::ReportRow;

namespace {

using Rows = std::vector<ReportRow>;

// The three databases of the tests: the fixture, one with empty tables and one
// with more distinct titles than the top list keeps.
enum class Db { fixture, empty, many };

QString db_name(Db db)
{
    switch (db) {
    case Db::fixture:
        return u"Tarnwick_reports"_s;
    case Db::empty:
        return u"Tarnwick_reports_empty"_s;
    case Db::many:
        break;
    }
    return u"Tarnwick_reports_many"_s;
}

void run(DbCursor *c, const QString &sql, const QVariantList &values = {})
{
    c->execute(fb_utils::fix_query(sql), values);
}

// Every table the reports read, empty: the builder's schema, with the page counts
// and the raw index that the searches' schema leaves out.
void create_tables(DbConnection &connection)
{
    DbCursor *c = connection.cursor(false);
    for (const builder_schema::TableSpec &t : builder_schema::table_specs()) {
        run(c, u"DROP TABLE IF EXISTS "_s % t.name);
        run(c, builder_schema::create_statement(t, connection.is_mysql()));
    }
    run(c, u"DROP TABLE IF EXISTS page_count"_s);
    run(c, u"CREATE TABLE page_count (file VARCHAR(255), page_count INTEGER)"_s);
    run(c, u"DROP TABLE IF EXISTS raw_index"_s);
    run(c, u"CREATE TABLE raw_index (src VARCHAR(255), local VARCHAR(255), file VARCHAR(255), "
           "line VARCHAR(255), title_id INTEGER)"_s);
}

struct Book {
    QString src;
    QString local;
    QStringList titles;
};

// A small library: a canonical name with four srcs (one without a priority), one
// linked to two files, one in lower case (where the collations differ), one with
// no file, a canonical name missing from the canonicals in each map.
QList<Book> books()
{
    QStringList orv_real{u"Autumn Leaves"_s, u"Caravan"_s};
    for (int i = 1; i <= 28; ++i)
        orv_real << u"Orv %1"_s.arg(i, 2, 10, QChar(u'0'));
    QStringList usr_real{u"Autumn Leaves"_s, u"Caravan"_s, u"Blue Bossa"_s};
    for (int i = 1; i <= 6; ++i)
        usr_real << u"Usr %1"_s.arg(i);
    return {
        {u"Orv"_s, u"Orv Real"_s, orv_real},
        {u"Vlk"_s, u"Vlk Real"_s, {u"Autumn Leaves"_s, u"Caravan"_s, u"Blue Bossa"_s}},
        {u"Usr"_s, u"Usr Real"_s, usr_real},
        {u"Zed"_s, u"Zed Real"_s, {u"Zed 1"_s, u"Zed 2"_s}},
        {u"Orv"_s, u"Orv Fake"_s, {u"Autumn Leaves"_s, u"Solar"_s, u"Caravan"_s}},
        {u"Vlk"_s, u"Vlk Alpha"_s, {u"Autumn Leaves"_s}},
        {u"Usr"_s, u"Usr Alpha"_s, {u"Usr Alpha Song"_s}},
        {u"Orv"_s, u"Orv Nofile"_s, {u"Solar"_s}},
        {u"Nop"_s, u"Nop Book"_s, {u"Solar"_s}},
    };
}

void fill_titles(DbCursor *c, const QList<Book> &library)
{
    QStringList distinct;
    for (const Book &b : library)
        for (const QString &t : b.titles)
            if (!distinct.contains(t))
                distinct << t;
    for (int i = 0; i < distinct.size(); ++i)
        run(c, u"INSERT INTO titles_distinct (title, title_id) VALUES (%s, %s)"_s,
            {distinct[i], i + 1});
    for (const Book &b : library) {
        for (int i = 0; i < b.titles.size(); ++i) {
            // The Vlk Real titles have a composer, the first two of Usr Real a lyricist.
            const QVariant composer =
                b.local == u"Vlk Real"_s ? QVariant(u"Someone"_s) : QVariant();
            const QVariant lyricist =
                b.local == u"Usr Real"_s && i < 2 ? QVariant(u"Someone"_s) : QVariant();
            run(c,
                u"INSERT INTO titles (src, local, title_id, composer, lyricist, sheet) "
                "VALUES (%s, %s, %s, %s, %s, %s)"_s,
                {b.src, b.local, distinct.indexOf(b.titles[i]) + 1, composer, lyricist,
                 QString::number(i + 1)});
        }
    }
}

void fill_fixture(DbCursor *c)
{
    for (const QString &src : {u"Orv"_s, u"Vlk"_s, u"Usr"_s})
        run(c, u"INSERT INTO src_priority (src, priority) VALUES (%s, %s)"_s, {src, u"1"_s});
    for (const QString &canonical :
         {u"Real Book"_s, u"Fake Book"_s, u"No File Book"_s, u"alpha Book"_s})
        run(c, u"INSERT INTO canonicals (canonical, page_of_sheet_1, priority) VALUES (%s, 1, 1)"_s,
            {canonical});
    const QList<QStringList> c2f{
        {u"Real Book"_s, u"Real.pdf"_s},   {u"Fake Book"_s, u"Fake/A.pdf"_s},
        {u"Fake Book"_s, u"Fake/B.pdf"_s}, {u"alpha Book"_s, u"alpha.pdf"_s},
        {u"Ghost Book"_s, u"Ghost.pdf"_s}, {u"Ghost Book"_s, u"Ghost2.pdf"_s}};
    for (const QStringList &r : c2f)
        run(c, u"INSERT INTO canonical2file (canonical, file) VALUES (%s, %s)"_s, {r[0], r[1]});
    const QList<QStringList> l2c{
        {u"Real Book"_s, u"Orv"_s, u"Orv Real"_s},
        {u"Real Book"_s, u"Vlk"_s, u"Vlk Real"_s},
        {u"Real Book"_s, u"Usr"_s, u"Usr Real"_s},
        {u"Real Book"_s, u"Zed"_s, u"Zed Real"_s},
        {u"Fake Book"_s, u"Orv"_s, u"Orv Fake"_s},
        {u"alpha Book"_s, u"Vlk"_s, u"Vlk Alpha"_s},
        {u"alpha Book"_s, u"Usr"_s, u"Usr Alpha"_s},
        {u"No File Book"_s, u"Orv"_s, u"Orv Nofile"_s},
        {u"Lost Book"_s, u"Usr"_s, u"ab"_s},
        {u"Lost Book"_s, u"Zzzz"_s, u"A Local Name Of 25 Chars!"_s},
    };
    for (const QStringList &r : l2c)
        run(c, u"INSERT INTO local2canonical (canonical, src, local) VALUES (%s, %s, %s)"_s,
            {r[0], r[1], r[2]});
    for (const auto &[file, pages] : std::map<QString, int>{{u"Real.pdf"_s, 24},
                                                            {u"Fake/A.pdf"_s, 10},
                                                            {u"Fake/B.pdf"_s, 12},
                                                            {u"alpha.pdf"_s, 8}})
        run(c, u"INSERT INTO page_count (file, page_count) VALUES (%s, %s)"_s, {file, pages});
    fill_titles(c, books());

    run(c, u"INSERT INTO audio_files (title, artist, album, file) VALUES (%s, %s, %s, %s)"_s,
        {u"Autumn Leaves"_s, u"Miles"_s, u"Live"_s, u"a.mp3"_s});
    run(c, u"INSERT INTO audio_files (title, artist, album, file) VALUES (%s, %s, %s, %s)"_s,
        {u"autumn leaves"_s, QVariant(), QVariant(), u"b.mp3"_s});
    run(c, u"INSERT INTO audio_files (title, artist, album, file) VALUES (%s, %s, %s, %s)"_s,
        {u"Caravan"_s, u"Duke"_s, QVariant(), u"c.mp3"_s});
    run(c, u"INSERT INTO music_files (rpath, file, fb_flag) VALUES ('.', 'Real.pdf', 'y')"_s);
    run(c, u"INSERT INTO music_files (rpath, file, fb_flag) VALUES ('Fake', 'A.pdf', 'y')"_s);
    run(c, u"INSERT INTO midi_files (rpath, file, title) VALUES ('m', 'Solar.mid', 'Solar')"_s);
    run(c, u"INSERT INTO chordpro_files (title, artist, file) VALUES ('Solar', 'X', 'a.cho')"_s);
    run(c, u"INSERT INTO chordpro_files (title, artist, file) VALUES ('Caravan', 'X', 'b.cho')"_s);
    run(c, u"INSERT INTO jjazz_files (title, file) VALUES ('Solar', 'Solar.sng')"_s);
    // One video of a title of the index, one of a title that is not there.
    run(c, u"INSERT INTO title2youtube (title_id, ytitle, yt_id) VALUES (1, 'AL', 'y1')"_s);
    run(c, u"INSERT INTO title2youtube (title_id, ytitle, yt_id) VALUES (999, 'Gone', 'y2')"_s);
    run(c, u"INSERT INTO sheet_offsets (src, local, sheet_start, sheet_offset, offset_id) "
           "VALUES ('Orv', 'Orv Real', 1, 2, 0)"_s);
    for (int i = 1; i <= 3; ++i)
        run(c,
            u"INSERT INTO raw_index (src, local, file, line, title_id) VALUES "
            "('Orv', 'Orv Real', 'f.txt', %s, %s)"_s,
            {QString::number(i), i});
}

// 110 distinct titles, the first ten of them twice.
void fill_many(DbCursor *c)
{
    QStringList titles;
    for (int i = 1; i <= 110; ++i)
        titles << u"Song %1"_s.arg(i, 3, 10, QChar(u'0'));
    fill_titles(c,
                {{u"Orv"_s, u"Orv Real"_s, titles}, {u"Vlk"_s, u"Vlk Real"_s, titles.mid(0, 10)}});
}

QString render(const Rows &rows)
{
    QStringList out;
    for (const ReportRow &r : rows)
        out << (r.heading ? u"# "_s : QString()) % r.name % u'|' % r.value;
    return out.join(u'\n');
}

QStringList lines(const Rows &rows)
{
    return render(rows).split(u'\n');
}

} // namespace

class TestFbMenuStats : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Services m_services;
    QString m_current;
    // What a request did, in order: the tab calls, "emit", and the rows it sent
    // (a heading cell as "# " and its text).
    QStringList m_log;
    QStringList m_sent;
    std::unique_ptr<tw_test::BusSpy> m_spy;

    // Points FB at one database of one back end.
    void use(const QString &backend, Db db)
    {
        QVERIFY(fb_utils::set_driver(backend));
        const QString key = backend % db_name(db);
        if (m_current == key)
            return;
        auto conn = open(backend, db);
        QVERIFY2(conn, "no database connection");
        Store().fb()->set_database(std::move(conn));
        m_current = key;
    }

    std::unique_ptr<DbConnection> open(const QString &backend, Db db)
    {
        if (backend == u"sqlite"_s)
            return DbConnection::open_sqlite(m_dir.filePath(db_name(db) % u".db"_s));
        return db_fixture::open_mysql(db_name(db));
    }

    Rows report(const QString &key) { return fb_menu_stats::report_rows(key, FB::dc()); }

    void setting(const QString &key, const QVariant &value)
    {
        m_services.conf().v.insert(key, value);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_services.start(m_dir.filePath(u"conf"_s), m_dir.filePath(u"data"_s));
        auto home = db_fixture::open_mysql();
        QVERIFY2(home, "no MySQL server");
        for (Db db : {Db::fixture, Db::empty, Db::many})
            home->cursor(false)->execute(u"CREATE DATABASE IF NOT EXISTS "_s % db_name(db) %
                                         u" CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"_s);
        for (const QString &backend : db_fixture::backends()) {
            QVERIFY(fb_utils::set_driver(backend));
            for (Db db : {Db::fixture, Db::empty, Db::many}) {
                auto conn = open(backend, db);
                QVERIFY2(conn, "no database connection");
                create_tables(*conn);
                if (db == Db::fixture)
                    fill_fixture(conn->cursor(false));
                else if (db == Db::many)
                    fill_many(conn->cursor(false));
            }
        }
        // The music library of the file check: a file, a folder where a file should
        // be, a broken link, a link to a file, and no file at all for Ghost.pdf.
        QDir root(m_dir.filePath(u"music"_s));
        QVERIFY(root.mkpath(u"Fake/B.pdf"_s));
        for (const QString &file : {u"Real.pdf"_s, u"Fake/A.pdf"_s}) {
            QFile f(root.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n");
        }
        QVERIFY(QFile::link(root.filePath(u"nowhere.pdf"_s), root.filePath(u"alpha.pdf"_s)));
        QVERIFY(QFile::link(root.filePath(u"Real.pdf"_s), root.filePath(u"Ghost2.pdf"_s)));
        setting(u"music_file_root"_s, root.path());

        // The Reports table's side: the signal as the wiring registers it, a
        // listener that lives as long as the bus, and the tab controls.
        SigMan &bus = *Store().sigman();
        const QString signal = QString::fromUtf16(search_signals::sig_update_reports_table);
        bus.register_signal(signal, PayloadKinds{PayloadKind::Object});
        m_spy = std::make_unique<tw_test::BusSpy>(bus, signal, 1, [this](const QVariantList &args) {
            m_log << u"emit"_s;
            for (const QVariant &row : args.value(0).toList()) {
                const QVariantList cells = row.toList();
                QString name = cells.value(0).toString();
                if (auto *item = cells.value(0).value<QStandardItem *>()) {
                    QVERIFY(item->font().bold());
                    QCOMPARE(item->font().pointSize(), 10);
                    name = u"# "_s % item->text();
                }
                m_sent << name % u'|' % cells.value(1).toString();
            }
        });
        store_hooks::set_select_tab([this](int tab) { m_log << u"select %1"_s.arg(tab); });
        store_hooks::set_tab_visible([this](int tab, bool on) {
            m_log << u"visible %1 %2"_s.arg(tab).arg(on ? u"true"_s : u"false"_s);
        });
    }

    void init()
    {
        m_log.clear();
        m_sent.clear();
    }

    void cleanupTestCase()
    {
        store_hooks::set_select_tab({});
        store_hooks::set_tab_visible({});
        Store().fb()->close_database();
    }

    // ------------------------------------------------------------ the fixture

    // Each report on the fixture. SQLite orders text by character codes, so the
    // lower-case canonical name comes last; MariaDB's collation ignores case and
    // puts it first.
    void reports_on_the_fixture_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("expected");
        const auto both = [](const char *key, const QStringList &rows) {
            for (const QString &backend : db_fixture::backends())
                QTest::addRow("%s %s", qPrintable(backend), key)
                    << backend << QString::fromLatin1(key) << rows;
        };
        const auto each = [](const char *key, const QStringList &sqlite, const QStringList &mysql) {
            QTest::addRow("sqlite %s", key) << u"sqlite"_s << QString::fromLatin1(key) << sqlite;
            QTest::addRow("mysql %s", key) << u"mysql"_s << QString::fromLatin1(key) << mysql;
        };
        const auto stats = [](const QString &audio_matches) {
            return QStringList{u"# Overall Statistics:|"_s,
                               u"   All Music Files|2"_s,
                               u"   Indexed Music Files|4"_s,
                               u"   Titles in Indexed Music Files|51"_s,
                               u"   Distinct Titles in Indexed Music Files|41"_s,
                               u"   Titles in Indexed Music Files With Composer|3"_s,
                               u"   Titles in Indexed Music Files With Lyricist|2"_s,
                               u"   Titles in Audio Files|3"_s,
                               u"   Titles in Audio Files With Artist|2"_s,
                               u"   Titles in Audio Files With Album|1"_s,
                               u"   Titles in Midi Files|1"_s,
                               u"   Titles in ChordPro Files|2"_s,
                               u"   Titles in JJazzLab Files|1"_s,
                               u"   Titles in YouTube Files|2"_s,
                               u"   Distinct Titles in Indexed Music Files Matching Titles in "
                               "YouTube Files|1"_s,
                               u"   Distinct Titles in Indexed Music Files Matching Titles in "
                               "Audio Files|"_s %
                                   audio_matches,
                               u"   Rows in canonical2file table|6"_s,
                               u"   Rows in canonicals table|4"_s,
                               u"   Rows in local2canonical table|10"_s,
                               u"   Rows in raw_index table|3"_s,
                               u"   Rows in sheet_offsets table|1"_s,
                               u"   Rows in src_priority table|3"_s};
        };
        // "autumn leaves" matches "Autumn Leaves" only where text equality ignores case.
        each("database", stats(u"2"_s), stats(u"3"_s));

        // A title counts under each file of its canonical name (Fake Book: 3 titles,
        // 2 files); No File Book and Nop Book count nowhere.
        const QString h_canon_src =
            u"# Title Count by Src and Canonical for Indexed Music Files:|"_s;
        const QStringList real{u"   (Orv)   Real Book|30"_s, u"   (Usr)   Real Book|9"_s,
                               u"   (Vlk)   Real Book|3"_s, u"   (Zed)   Real Book|2"_s};
        const QStringList alpha{u"   (Usr)   alpha Book|1"_s, u"   (Vlk)   alpha Book|1"_s};
        const QString fake = u"   (Orv)   Fake Book|6"_s;
        each("title-count-canon-src", QStringList{h_canon_src, fake} + real + alpha,
             QStringList{h_canon_src} + alpha + QStringList{fake} + real);
        both("title-count-src", {u"# Title Count by Src for Indexed Music Files:|"_s,
                                 u"   Orv|36"_s, u"   Usr|10"_s, u"   Vlk|4"_s, u"   Zed|2"_s});

        // Zed has no priority; Fake Book takes its larger page count (6 / 12, not
        // 6 / 10); 9 / 24 and 3 / 24 are exact halves, to the even neighbour.
        const QStringList coverage_head{
            u"# Title Coverage (title-count/page-count) by Src and Canonical for Indexed Music "
            "Files:|"_s,
            u"    Coverage can exceed 100% because of multiple titles per page.|"_s,
            u"    Coverage can be less than 100% because of front and back matter, photos, etc.|"_s,
            u"    Coverage can be in the mid-range because of partial src coverage.|"_s};
        const QStringList cov_real{u"        (Orv)  Real Book|125%"_s,
                                   u"        (Usr)  Real Book|38%"_s,
                                   u"        (Vlk)  Real Book|12%"_s};
        const QStringList cov_alpha{u"        (Usr)  alpha Book|12%"_s,
                                    u"        (Vlk)  alpha Book|12%"_s};
        const QString cov_fake = u"        (Orv)  Fake Book|50%"_s;
        each("title-coverage-by-canonical",
             coverage_head + QStringList{cov_fake} + cov_real + cov_alpha,
             coverage_head + cov_alpha + QStringList{cov_fake} + cov_real);

        const QString h_alpha = u"# Coverage of Canonical Books Ordered by Canonical Name:|"_s;
        const QStringList alpha_rest{u"   Fake Book|Orv: 3"_s, u"   No File Book|Orv: 1"_s,
                                     u"   Real Book|Orv: 30, Usr: 9, Vlk: 3, Zed: 2"_s};
        each("canon-coverage-alpha",
             QStringList{h_alpha} + alpha_rest + QStringList{u"   alpha Book|Usr: 1, Vlk: 1"_s},
             QStringList{h_alpha, u"   alpha Book|Usr: 1, Vlk: 1"_s} + alpha_rest);

        both("canon-missing-c2f",
             {u"# Canonical Names in Canonical Missing in Canonical2File:|"_s,
              u"Review to identify files in your library not yet linked to canonicals.|"_s,
              u"   No File Book|"_s});
        // Listed once per map row.
        both("c2f-missing-canon", {u"# Canonical Names in Canonical2File Missing in Canonical:|"_s,
                                   u"   Ghost Book|"_s, u"   Ghost Book|"_s});
        both("canon-missing-l2c", {u"# Canonical Names in Local2Canonical Missing in Canonical:|"_s,
                                   u"   Lost Book|Usr   ab"_s % QString(18, u' '),
                                   u"   Lost Book|Zzzz   A Local Name Of 25 Chars!"_s});
        // A folder, a broken link and a missing file; the link to a file passes.
        both("canon-missing-music", {u"# Files in Canonical2File Missing in Music Library:|"_s,
                                     u"   Fake/B.pdf|"_s, u"   alpha.pdf|"_s, u"   Ghost.pdf|"_s});
        const QStringList names{u"Fake Book|"_s, u"No File Book|"_s, u"Real Book|"_s};
        each("canonical-names",
             QStringList{u"# Canonical Book Names:|"_s} + names + QStringList{u"alpha Book|"_s},
             QStringList{u"# Canonical Book Names:|"_s, u"alpha Book|"_s} + names);
    }
    void reports_on_the_fixture()
    {
        QFETCH(QString, backend);
        QFETCH(QString, key);
        QFETCH(QStringList, expected);
        use(backend, Db::fixture);
        QCOMPARE(lines(report(key)), expected);
    }

    // The orders that ties leave to the database: the fixed part of each.
    void count_orders()
    {
        QFETCH(QString, backend);
        use(backend, Db::fixture);
        // alpha Book has two srcs of one title each and comes before Fake Book, whose
        // one src has more; Fake Book (3) before No File Book (1) by first appearance.
        const QStringList count = lines(report(u"canon-coverage-count"_s));
        QCOMPARE(count.size(), 5);
        QCOMPARE(count[0], u"# Coverage of Canonical Books Ordered Index Source Count:|"_s);
        QCOMPARE(count[1], u"   Real Book|Orv: 30, Usr: 9, Vlk: 3, Zed: 2"_s);
        QVERIFY2(count[2] == u"   alpha Book|Usr: 1, Vlk: 1"_s ||
                     count[2] == u"   alpha Book|Vlk: 1, Usr: 1"_s,
                 qPrintable(count[2]));
        QCOMPARE(count.mid(3),
                 (QStringList{u"   Fake Book|Orv: 3"_s, u"   No File Book|Orv: 1"_s}));

        // The counts that differ stand in order; the 37 titles of one row each follow.
        const QStringList top = lines(report(u"top-forty"_s));
        QCOMPARE(top.size(), 1 + 41);
        QCOMPARE(top.mid(0, 5),
                 (QStringList{u"# Top 100 Titles in Music Index Ordered by Frequency:|"_s,
                              u"    Autumn Leaves|5"_s, u"    Caravan|4"_s, u"    Solar|3"_s,
                              u"    Blue Bossa|2"_s}));
        for (const QString &line : top.mid(5))
            QVERIFY2(line.startsWith(u"    "_s) && line.endsWith(u"|1"_s), qPrintable(line));
    }
    void count_orders_data() { db_fixture::backend_rows(); }

    // More than 102 distinct titles: the list stops at 102, the titles counted twice first.
    void top_forty_cut_off()
    {
        QFETCH(QString, backend);
        use(backend, Db::many);
        const QStringList top = lines(report(u"top-forty"_s));
        QCOMPARE(top.size(), 1 + 102);
        for (int i = 1; i <= 10; ++i)
            QVERIFY2(top[i].endsWith(u"|2"_s), qPrintable(top[i]));
        for (int i = 11; i <= 102; ++i)
            QVERIFY2(top[i].endsWith(u"|1"_s), qPrintable(top[i]));
    }
    void top_forty_cut_off_data() { db_fixture::backend_rows(); }

    // ------------------------------------------------------------ empty tables

    void empty_tables()
    {
        QFETCH(QString, backend);
        use(backend, Db::empty);
        const Rows stats = report(u"database"_s);
        QCOMPARE(stats.size(), size_t(22));
        for (size_t i = 1; i < stats.size(); ++i)
            QCOMPARE(stats[i].value, u"0"_s);

        // Every list ends in its nothing-found row, under its heading and notes.
        for (const QString &key : fb_menu_stats::report_keys().mid(2)) {
            const Rows rows = report(key);
            QVERIFY(rows.front().heading);
            const QString none =
                key == u"canonical-names"_s ? u"None found"_s : u"    None found"_s;
            QCOMPARE(rows.back(), (ReportRow{none, {}, false}));
        }

        const Rows all = report(u"all"_s);
        int headings = 0;
        int blanks = 0;
        for (const ReportRow &r : all) {
            headings += r.heading ? 1 : 0;
            blanks += r == ReportRow{} ? 1 : 0;
        }
        QCOMPARE(headings, 12);
        QCOMPARE(blanks, 11);
        QVERIFY(all.front().heading && all.back().name == u"    None found"_s);
        QCOMPARE(render(report(u"title-coverage-by-canonical"_s)).count(u'\n'), 4);
        QCOMPARE(lines(report(u"canon-missing-c2f"_s)).mid(1),
                 (QStringList{
                     u"Review to identify files in your library not yet linked to canonicals.|"_s,
                     u"    None found|"_s}));
    }
    void empty_tables_data() { db_fixture::backend_rows(); }

    // ------------------------------------------------------------ the request

    // "all" on the fixture through the bus: the tab first, one emission, every
    // report's rows in order with a blank row between, headings as bold 10-point
    // cells. An unknown key empties the table.
    void request_sends_one_list()
    {
        use(u"sqlite"_s, Db::fixture);
        fb_menu_stats::do_menu_stats(u"all"_s);
        QCOMPARE(m_log, (QStringList{u"select %1"_s.arg(MT::Reports),
                                     u"visible %1 true"_s.arg(MT::Reports), u"emit"_s}));
        QStringList expected;
        for (const QString &key : fb_menu_stats::report_keys().mid(1)) {
            if (!expected.isEmpty())
                expected << u"|"_s;
            expected << lines(report(key));
        }
        QCOMPARE(m_sent, expected);

        m_log.clear();
        m_sent.clear();
        fb_menu_stats::do_menu_stats(u"no-such-report"_s);
        QCOMPARE(m_log, (QStringList{u"select %1"_s.arg(MT::Reports),
                                     u"visible %1 true"_s.arg(MT::Reports), u"emit"_s}));
        QCOMPARE(m_spy->calls.back().value(0).toList(), QVariantList());
    }

    // A database without the tables: a warning box, the error line in the table,
    // nothing thrown.
    void failing_report_is_shown()
    {
        QVERIFY(fb_utils::set_driver(u"sqlite"_s));
        Store().fb()->set_database(DbConnection::open_sqlite(m_dir.filePath(u"bare.db"_s)));
        m_current.clear();
        tw_test::MessageRecorder warn(tw_test::MessageBox::warn);
        fb_menu_stats::do_menu_stats(u"all"_s);
        QCOMPARE(warn.texts.size(), 1);
        QVERIFY2(warn.texts[0].contains(u"no such table: music_files"_s),
                 qPrintable(warn.texts[0]));
        QCOMPARE(m_log.filter(u"emit"_s).size(), 1);
        QCOMPARE(m_sent.size(), 1);
        const QString line = m_sent[0];
        QVERIFY2(line.contains(u"\"all\""_s) && line.contains(u"no such table: music_files"_s),
                 qPrintable(line));
    }

    // ------------------------------------------------------------ the percentage

    void coverage_percent_data()
    {
        QTest::addColumn<qint64>("titles");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<qint64>("percent");
        QTest::newRow("above 100") << qint64(30) << qint64(24) << qint64(125);
        QTest::newRow("half to even, down") << qint64(3) << qint64(24) << qint64(12);
        QTest::newRow("half to even, up") << qint64(9) << qint64(24) << qint64(38);
        QTest::newRow("below half") << qint64(1) << qint64(3) << qint64(33);
        QTest::newRow("above half") << qint64(2) << qint64(3) << qint64(67);
        QTest::newRow("5/8 half down") << qint64(5) << qint64(8) << qint64(62);
        QTest::newRow("7/8 half up") << qint64(7) << qint64(8) << qint64(88);
        QTest::newRow("a half per cent, down") << qint64(1) << qint64(200) << qint64(0);
        QTest::newRow("one and a half per cent, up") << qint64(3) << qint64(200) << qint64(2);
        QTest::newRow("none") << qint64(0) << qint64(5) << qint64(0);
    }
    void coverage_percent()
    {
        QFETCH(qint64, titles);
        QFETCH(qint64, pages);
        QFETCH(qint64, percent);
        QCOMPARE(fb_menu_stats::coverage_percent(titles, pages), percent);
    }
};

QTEST_MAIN(TestFbMenuStats)
#include "test_fb_menu_stats.moc"
