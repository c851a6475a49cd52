// The searches and look-ups against real databases: a SQLite file and the private
// MariaDB server (TW_USES_MYSQL: scripts/test-services start must have run, which
// fixes the full-text settings: words of one letter are indexed, no stop words; the
// tables live in a database of their own there, see search_fixture.h).
// Every database case runs on both back ends from the same rows; where MariaDB's
// boolean full-text matching gives other rows than SQLite's whole-word matching,
// both results are written down.

#include "search/fb_search.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/tw_constants.h"
#include "core/tw_services.h"
#include "index/build_tables/title_tables.h"
#include "tests/search/search_fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace fb_search;
using db_fixture::backends;

namespace {

// A missing value is written as "~" so that it differs from an empty text. The expected rows rely
// on this: "Autumn Leaves|Usr|Usr Fake|Fake Book|~|Fake.pdf" says that the row has no page at all.
QString text(const std::optional<QString> &v)
{
    return v ? *v : u"~"_s;
}

// The fields come as title, src, local, canonical, page and file, and the expected strings of the
// index cases must keep that order. Composer, sheet and the two priorities are left out here;
// music_index_record compares those.
QString render(const MusicIndexRow &r)
{
    return QStringList{r.title, r.src, r.local, r.canonical, text(r.page), text(r.file)}.join(u'|');
}
QString render(const AudioRow &r)
{
    return QStringList{r.title, text(r.artist), text(r.album), r.file}.join(u'|');
}
// The folder and the file name stay apart, so a match in the folder can be told from one in the
// name: "Gig Book|Ballads.pdf" against "Misc|Gig Book Vol 1.pdf".
QString render(const MusicFileRow &r)
{
    return r.path % u'|' % r.file;
}
QString render(const MidiRow &r)
{
    return QStringList{r.path, r.file, r.title, text(r.composer)}.join(u'|');
}
QString render(const ChordProRow &r)
{
    return QStringList{r.title, r.artist, r.file}.join(u'|');
}
QString render(const JJazzRow &r)
{
    return r.title % u'|' % r.file;
}
// Both titles are shown because one song title may have several videos: "Autumn Leaves" appears
// with three different video titles in the media cases.
QString render(const YouTubeRow &r)
{
    return QStringList{r.title, r.ytitle, r.yt_id}.join(u'|');
}
QString render(const AudioOfTitle &r)
{
    return QStringList{r.title, text(r.artist), r.file}.join(u'|');
}
QString render(const MidiOfTitle &r)
{
    return r.rpath % u'|' % r.file;
}

// The element type picks the render overload. An overload for a new row type has to be declared
// above this template, because ordinary name lookup inside a template sees only what precedes it.
template <class Row> QStringList render_all(const std::vector<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << render(r);
    return out;
}

// Rows and count of any search, rendered.
struct Rendered {
    QStringList rows;
    // The count comes from the search itself and is not the length of `rows`. With a limit of 1
    // the audio search for "autumn leaves" gives one row and a count of 3, and a book with two
    // files gives two rows and a count of 1.
    qint64 count = 0;
};
// Brings the differently typed results to one shape, so that a single test function can compare
// the rows and the count of every kind of search.
template <class Row> Rendered rendered(const Result<Row> &result)
{
    return {render_all(result.rows), result.count};
}

// The media searches by name, with their terms in argument order.
Rendered run_media(const QString &kind, const QStringList &t)
{
    // QStringList::value returns an empty string past the end of the list. A case may therefore
    // give only its leading terms, and an empty list means a search with no terms at all.
    const auto term = [&t](int i) { return t.value(i); };
    if (kind == u"audio")
        return rendered(do_query_audio_files_index(term(0), term(1), term(2)));
    if (kind == u"music")
        return rendered(do_query_music_filename(term(0)));
    if (kind == u"midi")
        return rendered(do_query_midi_filename(term(0), term(1)));
    if (kind == u"chordpro")
        return rendered(do_query_chordpro(term(0), term(1)));
    if (kind == u"jjazz")
        return rendered(do_query_jjazz_filename(term(0)));
    if (kind == u"youtube")
        return rendered(do_query_youtube_index(term(0)));
    // The seven terms are passed by position, in the order in which index_terms builds them. A
    // change of order in one place has to be made in the other too.
    if (kind == u"index")
        return rendered(do_query_music_file_index_with_join(term(0), term(1), term(2), term(3),
                                                            term(4), term(5), term(6)));
    // A misspelt kind ends the whole test program here. No value is returned after this line,
    // which is valid because qFatal does not return.
    qFatal("unknown search %s", qPrintable(kind));
}

// Every name here must have a branch in run_media, or no_terms and any_text would end in its
// qFatal. A new kind of search belongs in both places.
QStringList all_kinds()
{
    return {u"index"_s, u"audio"_s, u"music"_s, u"midi"_s, u"chordpro"_s, u"jjazz"_s, u"youtube"_s};
}

// One case of a table that runs on both back ends; the MariaDB result is written
// down beside the SQLite one.
struct Expect {
    QStringList rows;
    // The full number of matches, which may exceed the rows listed when a limit cuts them or when
    // a book without a file is left out.
    qint64 count;
};
// The constructor fixes the order in which a case is written: name, kind, terms, SQLite result,
// MariaDB result, limit, missing-file setting. The last three have defaults, so a case that
// changes only the limit still has to put std::nullopt in the place of the MariaDB result.
struct DbCase {
    DbCase(QString name_, QString kind_, QStringList terms_, Expect sqlite_,
           std::optional<Expect> mysql_ = std::nullopt, QString limit_ = u"50"_s,
           QString missing_file_ = u"False"_s)
        : name(std::move(name_)), kind(std::move(kind_)), terms(std::move(terms_)),
          sqlite(std::move(sqlite_)), mysql(std::move(mysql_)), limit(std::move(limit_)),
          missing_file(std::move(missing_file_))
    {}
    QString name;
    QString kind;
    QStringList terms;
    Expect sqlite;
    std::optional<Expect> mysql; // the same as SQLite when not given
    // Kept as text and put into the configuration unchanged, so the cases also pass through the
    // reading of the setting.
    QString limit;
    // Only the exact text "True" switches the setting on. The case with "true" expects the same as
    // "False": a count of 1 and no row.
    QString missing_file;
};

// Turns a list of cases into test rows, one per back end and case. The columns are added in the
// same order in which the values are streamed below, and the types must agree, since Qt Test
// checks each value against its column.
void add_db_cases(const QList<DbCase> &cases)
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("missing_file");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<qint64>("count");
    // All SQLite rows first, then all MariaDB rows, so the connection changes once.
    for (const QString &backend : backends()) {
        for (const DbCase &c : cases) {
            // The second result is taken only on MariaDB and only when the case has one. "two
            // words" expects 4 matches on SQLite and 7 on MariaDB, while "one word, not a prefix"
            // has a single result, which both must give.
            const Expect &e = backend == u"mysql" && c.mysql ? *c.mysql : c.sqlite;
            QTest::newRow(qPrintable(backend % u": "_s % c.name))
                << backend << c.kind << c.terms << c.limit << c.missing_file << e.rows << e.count;
        }
    }
}

// Music-index terms in argument order: title, composer, lyricist, album, artist,
// src, canonical.
QStringList index_terms(const QString &title, const QString &composer = {},
                        const QString &lyricist = {}, const QString &album = {},
                        const QString &artist = {}, const QString &src = {},
                        const QString &canonical = {})
{
    // All seven places are filled, with an empty string for a term that is not given, so the
    // position alone tells run_media which field a term belongs to.
    return {title, composer, lyricist, album, artist, src, canonical};
}

// A second library, in a database of its own, for what the order of the rows and
// the count must survive whatever join order or narrowing the statements use:
// titles that tie under MariaDB's case- and trailing-blank-blind collation, each in
// a book of its own; a book listed twice in local2canonical; a title in a book that
// no map names and one in a source without a priority; a mapped book without title
// rows; a book whose local name differs from a title row's only in case.
namespace plan_fixture {

// A name of its own lets both libraries exist on the server at once, although they use the same
// table names. SQLite gets the same separation from a second file.
QString mysql_database()
{
    return u"Tarnwick_search_plans"_s;
}

// Gives a connection to the second library, without filling it. On MariaDB a first connection is
// needed to create the database, and a second one is opened inside it. Null comes back when the
// first connection fails, and the callers test for that.
std::unique_ptr<DbConnection> open(const QString &backend, const QString &sqlite_file)
{
    if (backend != u"mysql")
        return DbConnection::open_sqlite(sqlite_file);
    auto home = db_fixture::open_mysql();
    if (!home)
        return nullptr;
    // The clause IF NOT EXISTS matters because this runs again each time use_plans changes the
    // back end. The tables that create() has filled must survive that.
    home->cursor(false)->execute(u"CREATE DATABASE IF NOT EXISTS "_s % mysql_database() %
                                 u" CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"_s);
    return db_fixture::open_mysql(mysql_database());
}

// Builds the second library from nothing: old tables are dropped, new ones created, rows inserted
// and indexes added last. It can run again on a MariaDB database left from an earlier run.
// initTestCase sets the driver before it calls this.
void create(DbConnection &connection)
{
    const bool mysql = connection.is_mysql();
    DbCursor *c = connection.cursor(false);
    // The statements are written once with %s placeholders and go through fix_query for both back
    // ends. The values are bound and not pasted into the text.
    const auto insert = [c](const QString &sql, const QVariantList &values) {
        c->execute(fb_utils::fix_query(sql), values);
    };
    const QList<search_fixture::TableSpec> specs = search_fixture::table_specs();
    for (const search_fixture::TableSpec &t : specs) {
        c->execute(u"DROP TABLE IF EXISTS "_s % t.name);
        c->execute(search_fixture::create_statement(t, mysql));
    }
    // The transaction holds the inserts only. Creating or dropping a table commits implicitly on
    // MariaDB, so those statements stand before it and the index statements after the commit.
    connection.begin();
    // Sources D and N appear in the rows below but get no priority here. That is what the case
    // "src without a priority" uses: the title row of N is counted, yet it is not among the rows.
    for (const QStringList &row :
         QList<QStringList>{{u"A"_s, u"1"_s}, {u"B"_s, u"2"_s}, {u"C"_s, u"3"_s}})
        insert(u"INSERT INTO src_priority (src, priority) VALUES (%s, %s)"_s, {row[0], row[1]});
    // The priorities rise in the order Alpha, Beta, Gamma, which is also the order in which
    // MariaDB is expected to list the tied titles. Unused Book has a priority and a file but no
    // title rows, so a search for it counts 0.
    for (const QStringList &row : QList<QStringList>{{u"Alpha Book"_s, u"1"_s},
                                                     {u"Beta Book"_s, u"2"_s},
                                                     {u"Gamma Book"_s, u"3"_s},
                                                     {u"Unused Book"_s, u"4"_s}})
        insert(
            u"INSERT INTO canonicals (canonical, page_of_sheet_1, priority) VALUES (%s, 1, %s)"_s,
            {row[0], row[1]});
    // Gamma Book gets no file. Its title row is counted in every search that matches it, but it is
    // listed only when titles without a file are switched on.
    for (const QStringList &row : QList<QStringList>{{u"Alpha Book"_s, u"alpha.pdf"_s},
                                                     {u"Beta Book"_s, u"beta.pdf"_s},
                                                     {u"Unused Book"_s, u"unused.pdf"_s}})
        insert(u"INSERT INTO canonical2file (canonical, file) VALUES (%s, %s)"_s, {row[0], row[1]});
    // "B One" is entered twice on purpose: its single title row then comes out twice and counts
    // twice. The four tied title rows thus give 1 + 1 + 2 + 1 = 5. "a one" in Beta Book must not
    // pick up the titles of "A One", because local names have to match in case.
    for (const QStringList &row : QList<QStringList>{
             {u"Alpha Book"_s, u"A"_s, u"A One"_s},
             {u"Alpha Book"_s, u"A"_s, u"A Two"_s},
             {u"Beta Book"_s, u"B"_s, u"B One"_s},
             {u"Beta Book"_s, u"B"_s, u"B One"_s},
             {u"Gamma Book"_s, u"C"_s, u"C One"_s},
             {u"Beta Book"_s, u"A"_s, u"a one"_s},
             {u"Unused Book"_s, u"D"_s, u"D One"_s},
             {u"Alpha Book"_s, u"N"_s, u"N One"_s},
         })
        insert(u"INSERT INTO local2canonical (canonical, src, local) VALUES (%s, %s, %s)"_s,
               {row[0], row[1], row[2]});
    struct Row {
        QString src, local, title;
        // An empty QVariant is bound as NULL, so a row without a composer has no value there and
        // not an empty text.
        QVariant composer;
    };
    // The first four titles differ only in case or in a trailing blank. "A Lost" is in no
    // local2canonical row, so its title is neither listed nor counted. "N One" is mapped, but its
    // source has no priority, so it is counted without being listed.
    const QList<Row> rows{
        {u"A"_s, u"A One"_s, u"tie song"_s, u"Ann Lee"_s},
        {u"A"_s, u"A Two"_s, u"TIE SONG"_s, {}},
        {u"B"_s, u"B One"_s, u"Tie Song"_s, u"Ann Lee"_s},
        {u"C"_s, u"C One"_s, u"Tie Song "_s, {}},
        {u"A"_s, u"A Lost"_s, u"Lost Ballad"_s, {}},
        {u"N"_s, u"N One"_s, u"Lost Ballad"_s, {}},
        {u"A"_s, u"A One"_s, u"Lost Tune"_s, {}},
    };
    // The comparison is exact, so "Tie Song" and "Tie Song " are separate titles with ids of their
    // own. The seven rows give six distinct titles, "Lost Ballad" being the one that occurs twice.
    QStringList titles;
    for (const Row &r : rows) {
        if (!titles.contains(r.title))
            titles << r.title;
    }
    // QString sorts by code unit, which yields "Lost Ballad", "Lost Tune", "TIE SONG", "Tie Song",
    // "Tie Song ", "tie song". The position in this list becomes the title_id, so the sort has to
    // come before the inserts.
    std::sort(titles.begin(), titles.end());
    for (int i = 0; i < titles.size(); ++i)
        insert(u"INSERT INTO titles_distinct (title, title_id) VALUES (%s, %s)"_s, {titles[i], i});
    // The link to titles_distinct is the position of the title in the sorted list. indexOf finds
    // an entry for every row, since the list was made from these same rows.
    for (const Row &r : rows)
        insert(u"INSERT INTO titles (src, local, title_id, composer, lyricist, sheet) "
               "VALUES (%s, %s, %s, %s, NULL, '1')"_s,
               {r.src, r.local, titles.indexOf(r.title), r.composer});
    connection.commit();
    // Each back end has its own index statements. They run once the rows are in place and
    // committed.
    for (const search_fixture::TableSpec &t : specs) {
        for (const QString &statement : mysql ? t.mysql_indexes : t.sqlite_indexes)
            c->execute(statement);
    }
}

} // namespace plan_fixture

// The rows of the fixture that the music-index cases expect.
const QString AL_usr = u"Autumn Leaves|Usr|Usr Fake|Fake Book|~|Fake.pdf"_s;
// Together with the next row this is one title in one book, reached through two sources with
// different pages. select_unique_canonicals keeps this row and drops the Vlk one.
const QString AL_orv = u"Autumn Leaves|Orv|Orv Real|Real Book|7|Real/RealBook.pdf"_s;
const QString AL_vlk = u"Autumn Leaves|Vlk|Vlk Real|Real Book|22|Real/RealBook.pdf"_s;
const QString ALV = u"Autumn Leaves (Vocal)|Orv|Orv Real|Real Book|27|Real/RealBook.pdf"_s;
// This title has no sheet in the Orv source and therefore no page, which shows as "~".
// music_index_record checks that both are really absent.
const QString IA_orv = u"In Autumn|Orv|Orv Real|Real Book|~|Real/RealBook.pdf"_s;
const QString IA_vlk = u"In Autumn|Vlk|Vlk Real|Real Book|~|Real/RealBook.pdf"_s;
// Holds "leaves" but not "autumn". It is the row that separates MariaDB's result for "autumn
// leaves", where either word is enough, from SQLite's.
const QString FL = u"Falling Leaves|Orv|Orv Real|Real Book|8|Real/RealBook.pdf"_s;
const QString BB = u"Blue Bossa|Orv|Orv Real|Real Book|11|Real/RealBook.pdf"_s;

// A row for the de-duplication tables; `tag` stands in the local name so that a
// result names the rows it kept.
MusicIndexRow dedup_row(const QString &title, const QString &canonical, const QString &src,
                        const QString &src_priority, const QString &canonical_priority,
                        const QString &tag)
{
    // The fields not set here, such as composer, page and file, keep their defaults. The
    // de-duplication needs only the title, the book, the source and the two priorities.
    MusicIndexRow r;
    r.title = title;
    r.canonical = canonical;
    r.src = src;
    r.src_priority = src_priority;
    r.canonical_priority = canonical_priority;
    r.local = tag;
    return r;
}

// Reduces a result to the tags that dedup_row put into the local names, so an expected result can
// be written as a short list such as c, b.
QStringList tags(const std::vector<MusicIndexRow> &rows)
{
    QStringList out;
    for (const MusicIndexRow &r : rows)
        out << r.local;
    return out;
}

} // namespace

using Rows = std::vector<MusicIndexRow>;
// Qt Test keeps column values as QVariant, which needs the type declared to the meta-type system.
// The macro specialises a template in the global namespace, so it stands outside the anonymous
// one.
Q_DECLARE_METATYPE(Rows)

class TestFbSearch : public QObject {
    Q_OBJECT

private:
    // Holds the SQLite files as well as the configuration and data folders. Members are destroyed
    // in reverse order, so the directory is removed only after m_services, declared below it, is
    // gone.
    QTemporaryDir m_dir;
    // Names the library that FB points at: the back end alone for the first library, with "plans:
    // " in front for the second, empty when it is neither. It saves reopening a connection for
    // every test row.
    QString m_current;
    Services m_services;
    // Points into m_services, which owns the object. It is null until initTestCase has run.
    Config *m_conf = nullptr;

    // Points FB at the tables of one back end.
    void use(const QString &backend)
    {
        // The driver is set on every call, even when the connection is already the right one, so
        // that the driver and the connection agree whatever ran before.
        QVERIFY(fb_utils::set_driver(backend));
        if (m_current == backend)
            return;
        // Opens the tables that initTestCase has filled and creates nothing. The connection is
        // then handed over to FB by std::move and must not be used here afterwards.
        auto conn = search_fixture::open(backend, m_dir.filePath(u"Tarnwick.db"_s));
        QVERIFY2(conn, "no database connection");
        Store().fb()->set_database(std::move(conn));
        m_current = backend;
    }

    // Points FB at the second library of one back end.
    void use_plans(const QString &backend)
    {
        QVERIFY(fb_utils::set_driver(backend));
        // The prefix keeps the two libraries of one back end apart. Without it, a change from the
        // first to the second would look like no change and the searches would run on the wrong
        // tables.
        if (m_current == u"plans: "_s % backend)
            return;
        auto conn = plan_fixture::open(backend, m_dir.filePath(u"Plans.db"_s));
        QVERIFY2(conn, "no database connection");
        Store().fb()->set_database(std::move(conn));
        m_current = u"plans: "_s % backend;
    }

    // Writes straight into the live configuration object, so the next search reads the new value.
    // initTestCase checks that Store hands out this same object.
    void setting(const QString &key, const QVariant &value) { m_conf->v.insert(key, value); }

    // The latest statement of the shared cursor, after a marker statement.
    static void mark() { FB::dc()->execute(u"SELECT 1 AS marker"_s); }
    // True as long as the marker is still the latest statement on the shared cursor. A single
    // statement sent through that cursor by a search replaces the text and makes this false.
    static bool marked() { return FB::dc()->statement() == u"SELECT 1 AS marker"_s; }

    // One row of add_db_cases: on the first library, or on the second one.
    void check_index_case(bool second_library)
    {
        // QFETCH reads the current test row by column name, so it works in this shared helper just
        // as in a test function. The names must match the columns of add_db_cases.
        QFETCH(QString, backend);
        QFETCH(QStringList, terms);
        QFETCH(QString, limit);
        QFETCH(QString, missing_file);
        QFETCH(QStringList, rows);
        QFETCH(qint64, count);
        if (second_library)
            use_plans(backend);
        else
            use(backend);
        // Both settings are written for every row, because init() has put them back to their
        // defaults just before. They have to be in place before run_media, which is where the
        // search reads them.
        setting(u"select_limit"_s, limit);
        setting(u"include_titles_missing_file"_s, missing_file);
        const Rendered r = run_media(u"index"_s, terms);
        QCOMPARE(r.rows, rows);
        QCOMPARE(r.count, count);
    }

private slots:
    // Starts the services in the temporary directory and fills both libraries on every back end,
    // once for the whole run. The connections made here end with each turn of the loop; use() and
    // use_plans() open their own later.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_services.start(m_dir.filePath(u"conf"_s), m_dir.filePath(u"data"_s));
        m_conf = &m_services.conf();
        // If Store handed out another object, setting() would write where the searches do not
        // look, and every test of a limit or of the missing-file setting would mean nothing.
        QCOMPARE(Store().conf(), m_conf);
        for (const QString &backend : backends()) {
            // Set before the tables are made, since create() sends its inserts through fix_query
            // for the driver in use.
            QVERIFY(fb_utils::set_driver(backend));
            auto conn = search_fixture::open(backend, m_dir.filePath(u"Tarnwick.db"_s));
            QVERIFY2(conn, "no database connection");
            search_fixture::create(*conn);
            auto plans = plan_fixture::open(backend, m_dir.filePath(u"Plans.db"_s));
            QVERIFY2(plans, "no database connection");
            plan_fixture::create(*plans);
        }
    }

    // The settings as the configuration template gives them, before every case.
    void init()
    {
        // Qt Test calls init() before every single row of a test table, so a limit or a setting
        // changed by one row does not reach the next.
        setting(u"select_limit"_s, u"50"_s);
        setting(u"include_titles_missing_file"_s, false);
    }

    // ------------------------------------------------------------ text and settings

    void make_boolean_data()
    {
        // Each word left after cleaning gets a plus sign, which in MariaDB's boolean mode means
        // that the word must occur. Without the sign a word would be merely optional.
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("two words, blanks collapsed") << u"autumn  leaves"_s << u"+autumn +leaves"_s;
        QTest::newRow("surrounding white space") << u" \tBlue Bossa \n"_s << u"+Blue +Bossa"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blank") << u"   "_s << QString();
        // The hyphen would be an exclusion operator, so it becomes a blank. The word is then
        // listed twice, and the repetition is kept.
        QTest::newRow("hyphen splits the word")
            << u"Bye-Bye Blackbird"_s << u"+Bye +Bye +Blackbird"_s;
        // Operators inside words split them as well: "j@2" becomes the two words "j" and "2".
        QTest::newRow("operators gone")
            << u"+a -b <c >d (e) ~f g* \"h i\" j@2"_s << u"+a +b +c +d +e +f +g +h +i +j +2"_s;
        // Nothing is left but blanks, and the result is an empty string. The look-ups use this to
        // tell that there is nothing to search for.
        QTest::newRow("operators only") << u"+-()*\"@~<>"_s << QString();
        // Neither character is an operator in boolean mode, so each stays part of its word.
        QTest::newRow("apostrophe and percent stay") << u"Don't 100%"_s << u"+Don't +100%"_s;
    }
    void make_boolean()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // The namespace has to be written out: the test function has the same name as the function
        // under test, and inside the class the member would be found first. The same holds for the
        // two settings tests below.
        QCOMPARE(fb_search::make_boolean(in), out);
    }

    void select_limit_data()
    {
        // Stored values are texts of any content. Blanks around a whole positive number are
        // accepted; whatever else is stored falls back to 50.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("limit");
        QTest::newRow("template") << QVariant(u"50"_s) << 50;
        QTest::newRow("other number") << QVariant(u"7"_s) << 7;
        QTest::newRow("blanks around") << QVariant(u" 12 "_s) << 12;
        // Zero does not mean "no rows" or "no limit". It is treated like an unusable value and
        // gives the default of 50.
        QTest::newRow("zero") << QVariant(u"0"_s) << 50;
        QTest::newRow("negative") << QVariant(u"-3"_s) << 50;
        QTest::newRow("empty") << QVariant(QString()) << 50;
        QTest::newRow("word") << QVariant(u"abc"_s) << 50;
        QTest::newRow("fraction") << QVariant(u"2.5"_s) << 50;
        // The whole text must be a number. A leading number is not picked out, so "10 rows" gives
        // 50 and not 10.
        QTest::newRow("number and text") << QVariant(u"10 rows"_s) << 50;
        // The number does not fit a 32-bit int, and it falls back to 50 as well, neither wrapping
        // round nor being cut to the largest value.
        QTest::newRow("too large") << QVariant(u"99999999999"_s) << 50;
    }
    void select_limit()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, limit);
        setting(u"select_limit"_s, stored);
        QCOMPARE(fb_search::select_limit(), limit);
    }

    void missing_file_setting_data()
    {
        // The stored value may be a text or an actual boolean. Among the texts only "True", with
        // exactly this spelling, counts as on; "true", "TRUE" and "1" are off.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("True") << QVariant(u"True"_s) << true;
        QTest::newRow("true") << QVariant(u"true"_s) << false;
        QTest::newRow("TRUE") << QVariant(u"TRUE"_s) << false;
        QTest::newRow("1") << QVariant(u"1"_s) << false;
        QTest::newRow("False") << QVariant(u"False"_s) << false;
        QTest::newRow("read as true") << QVariant(true) << true;
        QTest::newRow("read as false") << QVariant(false) << false;
    }
    void missing_file_setting()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, on);
        setting(u"include_titles_missing_file"_s, stored);
        QCOMPARE(fb_search::include_titles_missing_file(), on);
    }

    // ------------------------------------------------------------ de-duplication

    void dedup_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<Rows>("in");
        QTest::addColumn<QStringList>("kept");
        const auto r = dedup_row;
        const QString t1 = u"Caravan"_s;
        const QString t2 = u"Solar"_s;
        const QString rb = u"Real Book"_s;
        const QString fb = u"Fake Book"_s;

        // These cases hold for all three functions. The second one also shows that the order of
        // the input is kept: "Solar" stays before "Caravan", so nothing is sorted by title.
        for (const QString &f : {u"titles"_s, u"canonicals"_s, u"srcs"_s}) {
            QTest::newRow(qPrintable(f % u": empty"_s)) << f << Rows{} << QStringList{};
            QTest::newRow(qPrintable(f % u": no duplicates"_s))
                << f
                << Rows{r(t2, rb, u"Orv"_s, u"2"_s, u"1"_s, u"a"_s),
                        r(t1, rb, u"Orv"_s, u"2"_s, u"1"_s, u"b"_s)}
                << QStringList{u"a"_s, u"b"_s};
        }
        // Rows a and c share the smallest source priority, 2, and the earlier one is kept. The row
        // with priority 10 loses, although "10" would sort before "2" as text.
        QTest::newRow("titles: tie goes to the earliest")
            << u"titles"_s
            << Rows{r(t1, rb, u"Orv"_s, u"2"_s, u"1"_s, u"a"_s),
                    r(t1, rb, u"Zzz"_s, u"10"_s, u"1"_s, u"b"_s),
                    r(t1, rb, u"Vlk"_s, u"2"_s, u"1"_s, u"c"_s)}
            << QStringList{u"a"_s};
        // Priorities are texts compared as numbers: 9 beats 10. A text comparison would put "10"
        // first and keep row a.
        QTest::newRow("titles: 9 before 10") << u"titles"_s
                                             << Rows{r(t1, rb, u"Zzz"_s, u"10"_s, u"1"_s, u"a"_s),
                                                     r(t1, rb, u"Yyy"_s, u"9"_s, u"1"_s, u"b"_s)}
                                             << QStringList{u"b"_s};
        // Solar keeps row c, with priority 1 against 5, but the row appears where Solar was first
        // seen, ahead of Caravan. Caravan has a tie at 3 and keeps b, so the result is c, b.
        QTest::newRow("titles: groups in order of first occurrence")
            << u"titles"_s
            << Rows{r(t2, rb, u"Orv"_s, u"5"_s, u"1"_s, u"a"_s),
                    r(t1, rb, u"Orv"_s, u"3"_s, u"1"_s, u"b"_s),
                    r(t2, rb, u"Usr"_s, u"1"_s, u"1"_s, u"c"_s),
                    r(t1, rb, u"Vlk"_s, u"3"_s, u"1"_s, u"d"_s)}
            << QStringList{u"c"_s, u"b"_s};
        // The group is the title together with the book. Caravan in Real Book keeps d, with 2
        // against 3; Caravan in Fake Book has a tie at 1 and keeps b; Solar keeps its only row.
        // The groups follow their first occurrence, hence d, b, c.
        QTest::newRow("canonicals: per title and book")
            << u"canonicals"_s
            << Rows{r(t1, rb, u"Vlk"_s, u"3"_s, u"1"_s, u"a"_s),
                    r(t1, fb, u"Usr"_s, u"1"_s, u"2"_s, u"b"_s),
                    r(t2, rb, u"Usr"_s, u"1"_s, u"1"_s, u"c"_s),
                    r(t1, rb, u"Orv"_s, u"2"_s, u"1"_s, u"d"_s),
                    r(t1, fb, u"Orv"_s, u"1"_s, u"2"_s, u"e"_s)}
            << QStringList{u"d"_s, u"b"_s, u"c"_s};
        // Rows are grouped by title first and by book inside it. Row c therefore moves up next to
        // a, ahead of b, which came earlier in the input but belongs to another title.
        QTest::newRow("canonicals: books of a title stay together")
            << u"canonicals"_s
            << Rows{r(t1, fb, u"Orv"_s, u"2"_s, u"1"_s, u"a"_s),
                    r(t2, rb, u"Orv"_s, u"2"_s, u"1"_s, u"b"_s),
                    r(t1, rb, u"Orv"_s, u"2"_s, u"1"_s, u"c"_s)}
            << QStringList{u"a"_s, u"c"_s, u"b"_s};
        // "Real Book" and "real book" count as two books, so both rows stay, even though the
        // second has the better source priority.
        QTest::newRow("canonicals: names compare exactly")
            << u"canonicals"_s
            << Rows{r(t1, rb, u"Orv"_s, u"2"_s, u"1"_s, u"a"_s),
                    r(t1, u"real book"_s, u"Usr"_s, u"1"_s, u"1"_s, u"b"_s)}
            << QStringList{u"a"_s, u"b"_s};
        // Here the group is the title with the source, and the priority of the book decides. Orv
        // has 10, 9 and 9, so b wins as the first of the nines; Vlk has a single row, which stays
        // even with 999.
        QTest::newRow("srcs: smallest canonical priority, as a number")
            << u"srcs"_s
            << Rows{r(t1, rb, u"Orv"_s, u"2"_s, u"10"_s, u"a"_s),
                    r(t1, fb, u"Orv"_s, u"2"_s, u"9"_s, u"b"_s),
                    r(t1, rb, u"Vlk"_s, u"3"_s, u"999"_s, u"c"_s),
                    r(t1, u"Nine"_s, u"Orv"_s, u"2"_s, u"9"_s, u"d"_s)}
            << QStringList{u"b"_s, u"c"_s};
        // In the Orv group 999 beats "x", so an unreadable priority ranks behind even a very large
        // number. In the Vlk group "x" and an empty text are equally unreadable, and the earlier
        // row, c, is kept.
        QTest::newRow("srcs: a priority that is no number ranks last")
            << u"srcs"_s
            << Rows{r(t1, rb, u"Orv"_s, u"2"_s, u"x"_s, u"a"_s),
                    r(t1, fb, u"Orv"_s, u"2"_s, u"999"_s, u"b"_s),
                    r(t1, fb, u"Vlk"_s, u"2"_s, u"x"_s, u"c"_s),
                    r(t1, rb, u"Vlk"_s, u"2"_s, QString(), u"d"_s)}
            << QStringList{u"b"_s, u"c"_s};
    }
    void dedup()
    {
        QFETCH(QString, function);
        QFETCH(Rows, in);
        QFETCH(QStringList, kept);
        // A name other than "titles" or "srcs" selects the function for canonicals, so a misspelt
        // name in the table would test that one.
        const Rows out = function == u"titles" ? select_unique_titles(in)
                         : function == u"srcs" ? select_unique_srcs(in)
                                               : select_unique_canonicals(in);
        QCOMPARE(tags(out), kept);
        // The kept rows are the input rows themselves, every field unchanged.
        for (const MusicIndexRow &row : out) {
            // The tag finds the input row again, which works because tags are unique within each
            // list of rows. The priorities are compared on their own because table_values() does
            // not contain them.
            const auto same = std::find_if(in.begin(), in.end(), [&row](const MusicIndexRow &i) {
                return i.local == row.local;
            });
            QVERIFY(same != in.end());
            QCOMPARE(row.table_values(), same->table_values());
            QCOMPARE(row.src_priority, same->src_priority);
            QCOMPARE(row.canonical_priority, same->canonical_priority);
        }
    }

    // ------------------------------------------------------------ no term, no statement

    void no_terms_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("terms");
        for (const QString &backend : backends()) {
            for (const QString &kind : all_kinds()) {
                // run_media turns the empty list into empty terms, so this covers fields that were
                // left untouched. The next row covers fields that hold nothing but white space.
                QTest::newRow(qPrintable(backend % u": "_s % kind % u" without terms"_s))
                    << backend << kind << QStringList{};
                // Seven values, as many as the index search takes. The searches with fewer fields
                // use only the first ones, so blanks of several sorts reach each of them.
                QTest::newRow(qPrintable(backend % u": "_s % kind % u" with blank terms"_s))
                    << backend << kind
                    << QStringList{u" "_s, u"\t"_s, u"  "_s, QString(), u"\n"_s, u" "_s, u"   "_s};
            }
        }
    }
    void no_terms()
    {
        QFETCH(QString, backend);
        QFETCH(QString, kind);
        QFETCH(QStringList, terms);
        use(backend);
        // The marker must come after use(), which may put another connection in place, and
        // directly before the search. It is then the last statement unless the search sends one.
        mark();
        const Rendered r = run_media(kind, terms);
        QVERIFY(r.rows.isEmpty());
        QCOMPARE(r.count, qint64(0));
        QVERIFY2(marked(), "a statement reached the database");
    }

    void lookups_without_title_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("title");
        // Marks rows that hold for the MIDI look-up alone. That look-up goes by the words of the
        // title, and "(-)" contains none; the audio look-up compares whole titles, so for it the
        // same text is an ordinary title.
        QTest::addColumn<bool>("midi_only");
        for (const QString &backend : backends()) {
            QTest::newRow(qPrintable(backend % u": empty"_s)) << backend << QString() << false;
            QTest::newRow(qPrintable(backend % u": blank"_s)) << backend << u"  \t"_s << false;
        }
        // Nothing is left of it once the operators are blanks.
        QTest::newRow("mysql: operators only") << u"mysql"_s << u"(-)"_s << true;
    }
    void lookups_without_title()
    {
        QFETCH(QString, backend);
        QFETCH(QString, title);
        QFETCH(bool, midi_only);
        use(backend);
        mark();
        QVERIFY(get_midi_from_titles(title).empty());
        if (!midi_only)
            QVERIFY(get_audio_from_titles(title).empty());
        QVERIFY2(marked(), "a statement reached the database");
    }

    // ------------------------------------------------------------ the music index

    void music_index_data()
    {
        // "In Autumn" belongs to the result because the word may stand anywhere in the title. The
        // rows are in title order.
        const QStringList autumn{AL_usr, AL_orv, AL_vlk, ALV, IA_orv, IA_vlk};
        // The result when either word is enough: the six autumn rows and "Falling Leaves", which
        // title order puts before "In Autumn". The count becomes 7.
        const QStringList autumn_or_leaves{AL_usr, AL_orv, AL_vlk, ALV, FL, IA_orv, IA_vlk};
        // One title found in three different books, used for the search by composer.
        const QStringList caravans{u"Caravan|Yyy|Yyy Nine|Nine Book|~|Nine.pdf"_s,
                                   u"Caravan|Orv|Orv Real|Real Book|9|Real/RealBook.pdf"_s,
                                   u"Caravan|Zzz|Zzz Ten|Ten Book|~|Ten.pdf"_s};
        // The book has no file, and the row has no page either. The row shows up only with the
        // setting at "True", but the count is 1 whatever the setting is.
        const QString lonely = u"Lonely Tune|Orv|Orv Nofile|No File Book|~|~"_s;
        // Rows and count are set apart where they differ. "two files of one book" gives two rows
        // for one counted title row. "no priority, no canonical entry" counts 2 and lists none,
        // even with titles without a file switched on.
        QList<DbCase> cases{
            {u"one word, not a prefix"_s, u"index"_s, index_terms(u"autumn"_s), {autumn, 6}},
            {u"word too short"_s, u"index"_s, index_terms(u"autum"_s), {{}, 0}},
            // MariaDB: words without an operator are alternatives.
            {u"two words"_s,
             u"index"_s,
             index_terms(u"autumn leaves"_s),
             {{AL_usr, AL_orv, AL_vlk, ALV}, 4},
             Expect{autumn_or_leaves, 7}},
            {u"two words, other order and case"_s,
             u"index"_s,
             index_terms(u"LEAVES   autumn"_s),
             {{AL_usr, AL_orv, AL_vlk, ALV}, 4},
             Expect{autumn_or_leaves, 7}},
            // MariaDB has no such form: the quotes are no operator (single) or are
            // made blanks (double), and the words are alternatives again.
            {u"quoted"_s,
             u"index"_s,
             index_terms(u"'autumn leaves'"_s),
             {{AL_usr, AL_orv, AL_vlk}, 3},
             Expect{autumn_or_leaves, 7}},
            {u"double-quoted"_s,
             u"index"_s,
             index_terms(u"\"Autumn Leaves\""_s),
             {{AL_usr, AL_orv, AL_vlk}, 3},
             Expect{autumn_or_leaves, 7}},
            {u"blank title, composer given"_s,
             u"index"_s,
             index_terms(u"   "_s, u"kosma"_s),
             {{AL_orv, AL_vlk}, 2}},
            {u"composer between other words"_s,
             u"index"_s,
             index_terms({}, u"ellington"_s),
             {caravans, 3}},
            {u"lyricist"_s, u"index"_s, index_terms({}, {}, u"mercer"_s), {{AL_orv}, 1}},
            // MariaDB compares the src code with the binary collation of titles.src,
            // as typed.
            {u"src only, lower case"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, {}, u"vlk"_s),
             {{AL_vlk, IA_vlk}, 2},
             Expect{{}, 0}},
            {u"src only"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, {}, u"Vlk"_s),
             {{AL_vlk, IA_vlk}, 2}},
            {u"src with a leading blank"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, {}, u" Vlk"_s),
             {{AL_vlk, IA_vlk}, 2},
             Expect{{}, 0}},
            {u"canonical"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, {}, {}, u"fake"_s),
             {{AL_usr}, 1}},
            {u"title, composer, src and canonical"_s,
             u"index"_s,
             index_terms(u"autumn"_s, u"kosma"_s, {}, {}, {}, u"Vlk"_s, u"real"_s),
             {{AL_vlk}, 1}},
            {u"title, lyricist and canonical"_s,
             u"index"_s,
             index_terms(u"leaves"_s, {}, u"mercer"_s, {}, {}, {}, u"'real book'"_s),
             {{AL_orv}, 1}},
            // Audio tags are not title-cased: "autumn leaves" finds Autumn Leaves.
            {u"album"_s,
             u"index"_s,
             index_terms({}, {}, {}, u"standards"_s),
             {{AL_usr, AL_orv, AL_vlk}, 3}},
            {u"album of no recording"_s, u"index"_s, index_terms({}, {}, {}, u"zzyzx"_s), {{}, 0}},
            {u"album of no recording, with a title"_s,
             u"index"_s,
             index_terms(u"autumn"_s, {}, {}, u"zzyzx"_s),
             {{}, 0}},
            {u"artist, tag in capitals"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, u"cannonball"_s),
             {{AL_usr, AL_orv, AL_vlk}, 3}},
            {u"artist of several recordings"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, u"quartet"_s),
             {{AL_usr, AL_orv, AL_vlk, BB}, 4}},
            {u"title and artist"_s,
             u"index"_s,
             index_terms(u"blue"_s, {}, {}, {}, u"henderson"_s),
             {{BB}, 1}},
            {u"title, album and artist"_s,
             u"index"_s,
             index_terms(u"leaves"_s, {}, {}, u"standards"_s, u"miles"_s, {}, u"real"_s),
             {{AL_orv, AL_vlk}, 2}},
            {u"book without a file, setting off"_s, u"index"_s, index_terms(u"lonely"_s), {{}, 1}},
            {u"book without a file, setting True"_s,
             u"index"_s,
             index_terms(u"lonely"_s),
             {{lonely}, 1},
             std::nullopt,
             u"50"_s,
             u"True"_s},
            {u"book without a file, setting true"_s,
             u"index"_s,
             index_terms(u"lonely"_s),
             {{}, 1},
             std::nullopt,
             u"50"_s,
             u"true"_s},
            {u"two files of one book"_s,
             u"index"_s,
             index_terms(u"twofer"_s),
             {{u"Twofer|Orv|Orv Two|Two Files Book|~|Two/A.pdf"_s,
               u"Twofer|Orv|Orv Two|Two Files Book|~|Two/B.pdf"_s},
              1}},
            {u"no priority, no canonical entry"_s,
             u"index"_s,
             index_terms(u"orphan"_s),
             {{}, 2},
             std::nullopt,
             u"50"_s,
             u"True"_s},
            {u"one local name in two sources"_s,
             u"index"_s,
             index_terms(u"harbour"_s),
             {{u"Harbour Song|Amb|Shared Binder|Binder Book|8|Binder.pdf"_s,
               u"Harbour Song|Brk|Shared Binder|Binder Book|35|Binder.pdf"_s},
              2}},
            {u"sheet that is no number"_s,
             u"index"_s,
             index_terms(u"body"_s),
             {{u"Body and Soul|Orv|Orv Real|Real Book|~|Real/RealBook.pdf"_s}, 1}},
            {u"hyphenated title"_s,
             u"index"_s,
             index_terms(u"Bye-Bye"_s),
             {{u"Bye-Bye Blackbird|Orv|Orv Real|Real Book|10|Real/RealBook.pdf"_s}, 1}},
            // A typed operator is a blank on MariaDB: no exclusion, no wildcard.
            {u"leading minus"_s, u"index"_s, index_terms(u"-autumn"_s), {{}, 0}, Expect{autumn, 6}},
            {u"trailing star"_s, u"index"_s, index_terms(u"autumn*"_s), {{}, 0}, Expect{autumn, 6}},
        };
        add_db_cases(cases);
    }
    // False selects the first library, made by search_fixture.
    void music_index() { check_index_case(false); }

    // The second library: the page boundary among tied titles, narrowed searches
    // whose first candidate titles have no row, counts of nothing.
    void music_index_boundaries_data()
    {
        // Builds an expected row in the form that render() gives. The page is fixed to "~" because
        // no row of this library is expected to have one.
        const auto row = [](const QString &title, const QString &src, const QString &local,
                            const QString &canonical, const QString &file) {
            return QStringList{title, src, local, canonical, u"~"_s, file}.join(u'|');
        };
        // In small letters this title comes last among the tied ones by code point, so SQLite
        // lists it at the end. On MariaDB it comes first, through its book.
        const QString tie_a1 =
            row(u"tie song"_s, u"A"_s, u"A One"_s, u"Alpha Book"_s, u"alpha.pdf"_s);
        // Capitals come first by code point, which makes this the only row on SQLite with a limit
        // of 1. MariaDB gives "tie song" from the same book there.
        const QString tie_a2 =
            row(u"TIE SONG"_s, u"A"_s, u"A Two"_s, u"Alpha Book"_s, u"alpha.pdf"_s);
        // Stands twice in the expected lists, because the book's local name is entered twice. The
        // limit counts both: with 3 rows SQLite gives the Alpha row and this one two times.
        const QString tie_b = row(u"Tie Song"_s, u"B"_s, u"B One"_s, u"Beta Book"_s, u"beta.pdf"_s);
        // The blank at the end of the title belongs to the expected text. The book has no file, so
        // the row appears only in the cases that switch such titles on.
        const QString tie_c = row(u"Tie Song "_s, u"C"_s, u"C One"_s, u"Gamma Book"_s, u"~"_s);
        // "Lost Ballad" sorts before this title but yields no row. With a limit of 1 the search
        // still has to reach this one, which fails if the limit is applied to candidate titles
        // before the joins. The count is 2, since the mapped row of source N is counted as well.
        const QString lost =
            row(u"Lost Tune"_s, u"A"_s, u"A One"_s, u"Alpha Book"_s, u"alpha.pdf"_s);
        // SQLite orders the tied titles by code point; MariaDB's collation makes them
        // equal, and the book decides. The book listed twice gives its rows twice.
        const QList<DbCase> cases{
            {u"tied titles, limit 1"_s,
             u"index"_s,
             index_terms(u"tie"_s),
             {{tie_a2}, 5},
             Expect{{tie_a1}, 5},
             u"1"_s},
            {u"tied titles, limit 3"_s,
             u"index"_s,
             index_terms(u"tie"_s),
             {{tie_a2, tie_b, tie_b}, 5},
             Expect{{tie_a1, tie_a2, tie_b}, 5},
             u"3"_s},
            {u"tied titles, books without a file"_s,
             u"index"_s,
             index_terms(u"tie"_s),
             {{tie_a2, tie_b, tie_b, tie_c, tie_a1}, 5},
             Expect{{tie_a1, tie_a2, tie_b, tie_b, tie_c}, 5},
             u"50"_s,
             u"True"_s},
            {u"tied titles by composer, limit 1"_s,
             u"index"_s,
             index_terms({}, u"lee"_s),
             {{tie_b}, 3},
             Expect{{tie_a1}, 3},
             u"1"_s},
            {u"tied titles by src, limit 2"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, {}, u"A"_s),
             {{lost, tie_a2}, 3},
             Expect{{lost, tie_a1}, 3},
             u"2"_s},
            {u"first title in no mapped book, limit 1"_s,
             u"index"_s,
             index_terms(u"lost"_s),
             {{lost}, 2},
             std::nullopt,
             u"1"_s},
            {u"title and book listed twice"_s,
             u"index"_s,
             index_terms(u"tie"_s, {}, {}, {}, {}, {}, u"beta"_s),
             {{tie_b, tie_b}, 2}},
            {u"src of a book listed twice"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, {}, u"B"_s),
             {{tie_b, tie_b}, 2}},
            {u"src without a priority"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, {}, u"N"_s),
             {{}, 1}},
            {u"book without a file"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, {}, {}, u"gamma"_s),
             {{tie_c}, 1},
             std::nullopt,
             u"50"_s,
             u"True"_s},
            {u"book without title rows"_s,
             u"index"_s,
             index_terms({}, {}, {}, {}, {}, {}, u"unused"_s),
             {{}, 0}},
            {u"composer of no title"_s, u"index"_s, index_terms({}, u"nobody"_s), {{}, 0}},
            {u"title of no book, src given"_s,
             u"index"_s,
             index_terms(u"ballad"_s, {}, {}, {}, {}, u"A"_s),
             {{}, 0}},
        };
        add_db_cases(cases);
    }
    // True selects the second library, made by plan_fixture.
    void music_index_boundaries() { check_index_case(true); }

    // Every field of a row, on both back ends.
    void music_index_record_data()
    {
        QTest::addColumn<QString>("backend");
        for (const QString &backend : backends())
            QTest::newRow(qPrintable(backend)) << backend;
    }
    void music_index_record()
    {
        QFETCH(QString, backend);
        use(backend);
        const auto result =
            do_query_music_file_index_with_join({}, {}, u"mercer"_s, {}, {}, {}, {});
        // The size is compared first because front() on an empty vector is undefined; a failed
        // comparison leaves the function before it is reached.
        QCOMPARE(result.rows.size(), size_t(1));
        const MusicIndexRow &r = result.rows.front();
        // The priorities come back as text on both back ends, which is the form that the
        // de-duplication functions read as numbers.
        QCOMPARE(r.src_priority, u"2"_s);
        QCOMPARE(r.canonical_priority, u"1"_s);
        // The values stand in the order of the names that table_fields() gives below. The two
        // lists have to be changed together.
        QCOMPARE(r.table_values(),
                 (QVariantList{u"Autumn Leaves"_s, u"Joseph Kosma"_s, u"Real Book"_s, u"7"_s,
                               u"7"_s, u"Orv"_s, u"Orv Real"_s, u"Real/RealBook.pdf"_s}));
        QCOMPARE(MusicIndexRow::table_fields(),
                 (QStringList{u"title"_s, u"composer"_s, u"canonical"_s, u"page"_s, u"sheet"_s,
                              u"src"_s, u"local"_s, u"file"_s}));

        // No composer, no sheet, no page, no file: no values, not empty texts.
        setting(u"include_titles_missing_file"_s, u"True"_s);
        // The setting has to be on for this search, as the row belongs to a book without a file
        // and would otherwise be left out.
        const auto lonely =
            do_query_music_file_index_with_join(u"lonely"_s, {}, {}, {}, {}, {}, {});
        QCOMPARE(lonely.rows.size(), size_t(1));
        QVERIFY(!lonely.rows.front().composer);
        QVERIFY(!lonely.rows.front().page);
        QVERIFY(!lonely.rows.front().file);
        // A sheet without a page is possible: the sheet is there as "1", while the page has no
        // value.
        QCOMPARE(lonely.rows.front().sheet, std::optional<QString>(u"1"_s));
        // The word "in" matches only as a whole word, and the source narrows the two "In Autumn"
        // rows to the one from Orv.
        const auto in_autumn =
            do_query_music_file_index_with_join(u"in"_s, {}, {}, {}, {}, u"Orv"_s, {});
        QCOMPARE(in_autumn.rows.size(), size_t(1));
        QVERIFY(!in_autumn.rows.front().sheet);
        QVERIFY(!in_autumn.rows.front().page);
    }

    void limit_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("limit");
        // The number of rows expected back, as opposed to the count, which is the same in each
        // case.
        QTest::addColumn<int>("rows");
        for (const QString &backend : backends()) {
            const auto add = [&backend](const char *name, const QString &limit, int rows) {
                QTest::newRow(qPrintable(backend % u": "_s % QLatin1StringView(name)))
                    << backend << limit << rows;
            };
            add("template limit", u"50"_s, 50);
            add("small limit", u"7"_s, 7);
            // Far above the number of matches, so the whole set of 120 comes back and the limit
            // adds nothing.
            add("limit above the matches", u"500"_s, 120);
            add("limit that is no number", u"many"_s, 50);
            add("limit zero", u"0"_s, 50);
        }
    }
    void limit()
    {
        QFETCH(QString, backend);
        QFETCH(QString, limit);
        QFETCH(int, rows);
        use(backend);
        setting(u"select_limit"_s, limit);
        const auto result =
            do_query_music_file_index_with_join(u"filler"_s, {}, {}, {}, {}, {}, {});
        QCOMPARE(int(result.rows.size()), rows);
        // The count covers all matches whatever the limit is: with a limit of 7 there are 7 rows
        // beside the full number.
        QCOMPARE(result.count, qint64(search_fixture::filler_count()));
        // The first rows in title order, each with its own page.
        for (int i = 0; i < rows; ++i) {
            // The number in the title is padded to three digits, so the order as text is also the
            // order as numbers. For i = 0 the row is "Filler 001" with page 101, for i = 119
            // "Filler 120" with page 220.
            const MusicIndexRow &r = result.rows[size_t(i)];
            QCOMPARE(r.title, u"Filler %1"_s.arg(i + 1, 3, 10, QChar(u'0')));
            QCOMPARE(r.page, std::optional<QString>(QString::number(i + 1 + 100)));
        }
    }

    void dedup_of_search_data()
    {
        QTest::addColumn<QString>("backend");
        for (const QString &backend : backends())
            QTest::newRow(qPrintable(backend)) << backend;
    }
    void dedup_of_search()
    {
        QFETCH(QString, backend);
        use(backend);
        const auto result =
            do_query_music_file_index_with_join(u"autumn"_s, {}, {}, {}, {}, {}, {});
        // One row is left per title, the one from the source with the best priority: Usr for
        // "Autumn Leaves" and Orv for "In Autumn".
        QCOMPARE(render_all(select_unique_titles(result.rows)), (QStringList{AL_usr, ALV, IA_orv}));
        // Here "Autumn Leaves" keeps one row for each of its two books. The Vlk rows go, since Orv
        // has the same title in the same book.
        QCOMPARE(render_all(select_unique_canonicals(result.rows)),
                 (QStringList{AL_usr, AL_orv, ALV, IA_orv}));
        // Nothing is dropped, because no title occurs twice within one source in this result.
        QCOMPARE(render_all(select_unique_srcs(result.rows)),
                 (QStringList{AL_usr, AL_orv, AL_vlk, ALV, IA_orv, IA_vlk}));
        // The result that was passed in is still complete, so the three functions can be applied
        // to the same search one after another.
        QCOMPARE(render_all(result.rows),
                 (QStringList{AL_usr, AL_orv, AL_vlk, ALV, IA_orv, IA_vlk}));
    }

    // ------------------------------------------------------------ media searches

    void media_data()
    {
        // The words may be found in more than one place. "Blue/Tune.mid" is here for its folder
        // and "Greensleeves" for its composer, since the MIDI search joins title and composer with
        // "or". Several cases take parts of this list by position, so the order must stay.
        const QStringList blue_midi{
            u"Jazz|Blue Bossa.mid|Blue Bossa|Kenny Dorham"_s, u"Jazz|Blue_Bossa.mid|Blue Bossa|~"_s,
            u"Jazz|Blue Bossa - take 2.mid|Blue Bossa - take 2|~"_s,
            u"Folk|Greensleeves.mid|Greensleeves|Traditional"_s, u"Blue|Tune.mid|Tune|~"_s};
        // The song title is the same in all three rows, so the title of the video decides the
        // order: the bracket sorts before the hyphen, and Cannonball before Eva.
        const QStringList videos{u"Autumn Leaves|Autumn Leaves (Bill Evans)|bill1"_s,
                                 u"Autumn Leaves|Autumn Leaves - Cannonball Adderley|cann1"_s,
                                 u"Autumn Leaves|Autumn Leaves - Eva Cassidy|eva1"_s};
        // The three recordings of this title differ in case. By code point "AUTUMN LEAVES" comes
        // first, then "Autumn Leaves (Live)", then "autumn leaves"; without regard to case the two
        // plain titles move together, ahead of the live one.
        const QString al_cannonball = u"AUTUMN LEAVES|Cannonball|Somethin Else|b/al.flac"_s;
        // Neither artist nor album is tagged, so both show as "~". A search by title has to list
        // the row all the same.
        const QString al_live = u"Autumn Leaves (Live)|~|~|f/all.mp3"_s;
        const QString al_miles = u"autumn leaves|Miles Quartet|Jazz Standards Vol 1|a/al.mp3"_s;
        // The album search for "blue" finds this row through "Kind of Blue" alone. "Blue Bossa" is
        // not found with it, although its title has the word, so each field looks only at its own
        // tag.
        const QString big = u"Blue in Green|Miles Davis|Kind of Blue|d/big.mp3"_s;
        // Fields combine differently by kind: for audio and ChordPro all the given ones must
        // match, for MIDI one is enough. Several words in one field are alternatives on MariaDB,
        // which is why "gig book" gives 3 files on SQLite and 5 there.
        QList<DbCase> cases{
            {u"audio: title and artist must both match"_s,
             u"audio"_s,
             {u"blue"_s, {}, u"quartet"_s},
             {{u"Blue Bossa|Joe Henderson Quartet|Page One|c/bb.mp3"_s}, 1}},
            // SQLite orders titles by code point, MariaDB without regard to case.
            {u"audio: title of two words"_s,
             u"audio"_s,
             {u"autumn leaves"_s},
             {{al_cannonball, al_live, al_miles}, 3},
             Expect{{al_cannonball, al_miles, al_live}, 3}},
            {u"audio: album"_s, u"audio"_s, {{}, u"blue"_s}, {{big}, 1}},
            {u"audio: artist"_s,
             u"audio"_s,
             {{}, {}, u"miles"_s},
             {{big, al_miles}, 2},
             Expect{{al_miles, big}, 2}},
            {u"audio: count above the limit"_s,
             u"audio"_s,
             {u"autumn leaves"_s},
             {{al_cannonball}, 3},
             std::nullopt,
             u"1"_s},
            {u"music files: words in the folder or in the name"_s,
             u"music"_s,
             {u"gig book"_s},
             {{u"Gig Book|Ballads.pdf"_s, u"Gig Book|Standards.pdf"_s,
               u"Misc|Gig Book Vol 1.pdf"_s},
              3},
             Expect{{u".|Real Book.pdf"_s, u"Gig|Book 1.pdf"_s, u"Gig Book|Ballads.pdf"_s,
                     u"Gig Book|Standards.pdf"_s, u"Misc|Gig Book Vol 1.pdf"_s},
                    5}},
            {u"midi: title or composer"_s,
             u"midi"_s,
             {u"blue"_s, u"traditional"_s},
             {blue_midi, 5}},
            {u"midi: count above the limit"_s,
             u"midi"_s,
             {u"blue"_s, u"traditional"_s},
             {blue_midi.mid(0, 2), 5},
             std::nullopt,
             u"2"_s},
            // SQLite: a word before ".mid" is no word of the file name, but the
            // title column holds it.
            {u"midi: two words"_s,
             u"midi"_s,
             {u"blue bossa"_s},
             {blue_midi.mid(0, 3), 3},
             Expect{blue_midi.mid(0, 3) << blue_midi.last(), 4}},
            {u"midi: composer only"_s, u"midi"_s, {{}, u"dorham"_s}, {{blue_midi.first()}, 1}},
            {u"chordpro: title and artist must both match"_s,
             u"chordpro"_s,
             {u"blue"_s, u"sinatra"_s},
             {{u"Blue Moon|Frank Sinatra|Frank Sinatra/BlueMoon.cho"_s,
               u"Blue Skies|Frank Sinatra|Frank Sinatra/BlueSkies.cho"_s},
              2}},
            {u"chordpro: title"_s,
             u"chordpro"_s,
             {u"moon"_s},
             {{u"Blue Moon|Billie Holiday|Billie Holiday/BlueMoon.cho"_s,
               u"Blue Moon|Frank Sinatra|Frank Sinatra/BlueMoon.cho"_s},
              2}},
            {u"jjazz"_s,
             u"jjazz"_s,
             {u"bossa"_s},
             {{u"Blue Bossa|BlueBossa.sng"_s, u"Blue Bossa|Latin/BlueBossa.sng"_s}, 2}},
            {u"youtube: three videos in title order"_s,
             u"youtube"_s,
             {u"'autumn leaves'"_s},
             {videos, 3}},
            {u"youtube: count above the limit"_s,
             u"youtube"_s,
             {u"autumn"_s},
             {videos.mid(0, 2), 3},
             std::nullopt,
             u"2"_s},
            {u"youtube: title without videos"_s, u"youtube"_s, {u"caravan"_s}, {{}, 0}},
        };
        add_db_cases(cases);
    }
    void media()
    {
        QFETCH(QString, backend);
        QFETCH(QString, kind);
        QFETCH(QStringList, terms);
        QFETCH(QString, limit);
        QFETCH(QStringList, rows);
        QFETCH(qint64, count);
        // The missing-file column of the shared table is not read here; init() has left that
        // setting off.
        use(backend);
        setting(u"select_limit"_s, limit);
        const Rendered r = run_media(kind, terms);
        QCOMPARE(r.rows, rows);
        QCOMPARE(r.count, count);
    }

    // ------------------------------------------------------------ look-ups

    void audio_lookup_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("found");
        for (const QString &backend : backends()) {
            const auto add = [&backend](const char *name, const QString &title,
                                        const QStringList &found) {
                QTest::newRow(qPrintable(backend % u": "_s % QLatin1StringView(name)))
                    << backend << title << found;
            };
            // Two recordings are expected although the limit is set to 1 below: the look-up goes
            // by the title, in any case, and is not cut by the setting. The list is written in
            // code-point order, to match the sorted result.
            add("tags in other cases, beyond the limit", u"Autumn Leaves"_s,
                {u"AUTUMN LEAVES|Cannonball|b/al.flac"_s,
                 u"autumn leaves|Miles Quartet|a/al.mp3"_s});
            // The look-up compares whole titles, so a single word of "Autumn Leaves" finds
            // nothing, unlike the audio search.
            add("whole title only", u"Autumn"_s, {});
            add("no artist", u"Autumn Leaves (Live)"_s, {u"Autumn Leaves (Live)|~|f/all.mp3"_s});
        }
    }
    void audio_lookup()
    {
        QFETCH(QString, backend);
        QFETCH(QString, title);
        QFETCH(QStringList, found);
        use(backend);
        // Set to 1 so that a look-up which took notice of the limit would lose one of the two
        // recordings.
        setting(u"select_limit"_s, u"1"_s);
        QStringList got = render_all(get_audio_from_titles(title));
        // No order is asked of the database.
        got.sort();
        QCOMPARE(got, found);
    }

    void midi_lookup_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("found");
        for (const QString &backend : backends()) {
            // The found files are compared without sorting, so their order is part of what is
            // expected: by file name, "Blue Bossa - take 2.mid" comes before "Blue Bossa.mid".
            const auto add = [&backend](const char *name, const QString &title,
                                        const QStringList &found) {
                QTest::newRow(qPrintable(backend % u": "_s % QLatin1StringView(name)))
                    << backend << title << found;
            };
            // Found by the title made from the file name, extension and underscores
            // whatever they were.
            add("every way of naming the file", u"Blue Bossa"_s,
                {u"Jazz|Blue Bossa - take 2.mid"_s, u"Jazz|Blue Bossa.mid"_s,
                 u"Jazz|Blue_Bossa.mid"_s});
            add("one word", u"Greensleeves"_s, {u"Folk|Greensleeves.mid"_s});
            // "Blue" alone would find the Blue Bossa files. The look-up asks for every word on
            // both back ends, whereas the index search on MariaDB accepts one of them.
            add("every word must occur", u"Blue Moon"_s, {});
            add("nothing", u"Solar"_s, {});
        }
    }
    void midi_lookup()
    {
        QFETCH(QString, backend);
        QFETCH(QString, title);
        QFETCH(QStringList, found);
        use(backend);
        // With the limit at 1 the three Blue Bossa files must still all come back.
        setting(u"select_limit"_s, u"1"_s);
        QCOMPARE(render_all(get_midi_from_titles(title)), found);
    }

    // A database that lacks the tables: the searches and look-ups pass the error on.
    void database_errors_reach_the_caller()
    {
        QVERIFY(fb_utils::set_driver(u"sqlite"_s));
        // No table was ever created in this file, so every statement that names one fails. That
        // makes the error path testable without damage to the shared libraries.
        Store().fb()->set_database(DbConnection::open_sqlite(m_dir.filePath(u"empty.db"_s)));
        // FB now points at neither library. Clearing the name makes the next use() open a
        // connection again; otherwise it would find its back end recorded as current and leave the
        // empty database in place.
        m_current.clear();
        QVERIFY_THROWS_EXCEPTION(DbError, do_query_jjazz_filename(u"solar"_s));
        QVERIFY_THROWS_EXCEPTION(
            DbError, do_query_music_file_index_with_join(u"solar"_s, {}, {}, {}, {}, {}, {}));
        QVERIFY_THROWS_EXCEPTION(DbError, get_midi_from_titles(u"Solar"_s));
        QVERIFY_THROWS_EXCEPTION(DbError, get_audio_from_titles(u"Solar"_s));
    }

    // ------------------------------------------------------------ any typed text

    void any_text_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("term");
        // The texts hold what has a meaning somewhere on the way: full-text operators and unpaired
        // quotes, the LIKE wildcards, the placeholders %s and ?, a backslash, and a statement
        // separator. No result is expected for them, only that none raises an error.
        const QStringList texts{u"\""_s,      u"'"_s,          u"'''"_s, u"+-"_s,
                                u"-"_s,       u"+"_s,          u"*"_s,   u"@"_s,
                                u"@2"_s,      u"\"a b\" @3"_s, u"a@b"_s, u"()"_s,
                                u"(autumn"_s, u"~"_s,          u"<>"_s,  u"a\"b"_s,
                                u"%"_s,       u"_"_s,          u"\\"_s,  u"O'Brien"_s,
                                u"%s"_s,      u"?"_s,          u"é É"_s, u"a;DROP TABLE titles"_s};
        for (const QString &backend : backends()) {
            for (const QString &t : texts)
                QTest::newRow(qPrintable(backend % u": "_s % t)) << backend << t;
        }
    }
    void any_text()
    {
        QFETCH(QString, backend);
        QFETCH(QString, term);
        use(backend);
        try {
            // Every kind of search gets the text, so each way of building a statement is covered
            // on both back ends.
            for (const QString &kind : all_kinds()) {
                // The text in every field of the search.
                run_media(kind, QStringList(7, term));
            }
            get_audio_from_titles(term);
            get_midi_from_titles(term);
        } catch (const std::exception &e) {
            // Turns the exception into a failure of this one row, whose name contains the back end
            // and the text that caused it.
            QFAIL(e.what());
        }
        // Still all there.
        QCOMPARE(do_query_music_file_index_with_join(u"autumn"_s, {}, {}, {}, {}, {}, {}).count,
                 qint64(6));
    }

    // MySQL sums the counts that the table builder keeps, per title (for terms on
    // the distinct titles alone) and per src and local book (for book and src terms
    // alone): every count and row stays as the grouping and joining of the title
    // rows gives it on a database without those tables.
    void mysql_kept_counts_keep_every_count()
    {
        if (!backends().contains(u"mysql"_s))
            QSKIP("MariaDB is not part of this run");
        use(u"mysql"_s);
        // The cases cover the terms that the kept counts can answer, alone and together, then
        // terms that find nothing, and at the end combinations that still need the grouping or the
        // join.
        const QList<QStringList> cases{
            index_terms(u"autumn"_s),
            index_terms(u"autumn leaves"_s),
            index_terms(u"\"Autumn Leaves\""_s),
            index_terms(u"caravan"_s),
            index_terms(u"orphan"_s),
            index_terms(u"harbour"_s),
            index_terms(u"filler"_s),
            index_terms(u"nothing matches this"_s),
            index_terms({}, {}, {}, u"Somethin Else"_s),
            index_terms({}, {}, {}, {}, u"Miles"_s),
            index_terms(u"blue"_s, {}, {}, {}, u"Quartet"_s),
            index_terms({}, {}, {}, {}, {}, u"Orv"_s),
            index_terms({}, {}, {}, {}, {}, u"orv"_s),
            index_terms({}, {}, {}, {}, {}, u"Nop"_s),
            index_terms({}, {}, {}, {}, {}, u"Amb"_s),
            index_terms({}, {}, {}, {}, {}, {}, u"Real Book"_s),
            index_terms({}, {}, {}, {}, {}, {}, u"Binder"_s),
            index_terms({}, {}, {}, {}, {}, {}, u"no such book"_s),
            // A book of most title rows: the leading titles of the whole table are
            // the candidates, and the first of them hold none of its rows.
            index_terms({}, {}, {}, {}, {}, {}, u"Other Book"_s),
            index_terms({}, {}, {}, {}, {}, u"Fil"_s, u"Other"_s),
            index_terms({}, {}, {}, {}, {}, u"Vlk"_s, u"Real"_s),
            index_terms({}, {}, {}, {}, {}, u"Brk"_s, u"Binder Book"_s),
            // Neither alone: still grouped or joined.
            index_terms(u"autumn"_s, u"kosma"_s),
            index_terms(u"caravan"_s, {}, {}, {}, {}, u"Orv"_s),
            index_terms({}, u"ellington"_s, {}, {}, {}, u"Orv"_s),
            index_terms({}, u"ellington"_s, {}, {}, {}, {}, u"Book"_s),
        };
        DbCursor *c = FB::dc();
        // Without the two tables the search has to count from the title rows, which gives the
        // figures to compare with.
        const auto drop = [c] {
            c->execute(u"DROP TABLE IF EXISTS title_counts"_s);
            c->execute(u"DROP TABLE IF EXISTS book_counts"_s);
        };
        for (const QString &missing : {u"0"_s, u"1"_s}) {
            // Stored as a boolean, which the setting also accepts; the texts "0" and "1" would
            // both count as off.
            setting(u"include_titles_missing_file"_s, missing == u"1"_s);
            QList<Rendered> joined;
            // The second pass needs this as well, because the first one leaves the tables in
            // place. With them there, the first set of results would already use the kept counts.
            drop();
            for (const QStringList &t : cases)
                joined << run_media(u"index"_s, t);
            // Run only after all the joined results are collected, so the two sets differ in
            // nothing but the presence of the tables.
            for (const QString &statement : build_tables::title_counts_statements())
                c->execute(statement);
            for (qsizetype i = 0; i < cases.size(); ++i) {
                // The results were stored in the order of the cases, so the index pairs each
                // search with its own earlier result.
                const Rendered summed = run_media(u"index"_s, cases[i]);
                QCOMPARE(summed.rows, joined[i].rows);
                QCOMPARE(summed.count, joined[i].count);
            }
        }
        // Takes the tables away again, so that later tests find the database without kept counts.
        drop();
    }

    // The table of the titles' words answers a title term as the full-text match
    // does: the same rows, order and count with it and without it, for titles whose
    // words the full-text index splits otherwise than at every character outside
    // A-Z and 0-9 (apostrophes, "_", accented letters, which the collation equates
    // with plain ones), and for terms that hold such characters themselves, which
    // are matched as before. A row planted in the table shows that it is read, and
    // that it is no longer read once the server's full-text settings differ from
    // those it was made under.
    void mysql_title_matches_answer_as_the_match()
    {
        if (!backends().contains(u"mysql"_s))
            QSKIP("MariaDB is not part of this run");
        use(u"mysql"_s);
        DbCursor *c = FB::dc();
        // Each title has something that word splitting may treat in its own way: an apostrophe, an
        // underscore, an accent, a hyphen, a full stop, or digits next to letters.
        const QStringList added{
            u"Don't Blame Me"_s, u"Café Society"_s, u"Naïve_Song 42"_s, u"Rock-a-Bye Baby"_s,
            u"A B C"_s,          u"Été Indien"_s,   u"Señor Blues"_s,   u"Moon.River"_s,
            u"Corner's Easy"_s,  u"CAFE OLE"_s,     u"Forty2 Street"_s, u"Autumn_Leaves Again"_s,
        };
        // The added titles take the ids from 900 upwards, and clean() deletes by that range. The
        // fixture's own ids must stay below it, or its rows would be deleted too.
        const int first_id = 900;
        const auto run = [c](const QString &statement, const QVariantList &params = {}) {
            c->execute(fb_utils::fix_query(statement), params);
        };
        // Brings the database back to the plain fixture. It runs before the titles are added, so
        // that leftovers cannot collide with them, and once more at the end.
        const auto clean = [&run, first_id] {
            run(u"DROP TABLE IF EXISTS title_matches"_s);
            run(u"DROP TABLE IF EXISTS title_match_words"_s);
            run(u"DROP TABLE IF EXISTS title_counts"_s);
            run(u"DROP TABLE IF EXISTS book_counts"_s);
            run(u"DELETE FROM titles WHERE title_id >= %s"_s, {first_id});
            run(u"DELETE FROM titles_distinct WHERE title_id >= %s"_s, {first_id});
        };
        clean();
        // Each title goes into both tables under one id: "Don't Blame Me" gets 900 and sheet 30,
        // the next one 901 and sheet 31. The source and local name are those of a mapped book, so
        // the titles can appear as rows and not only in counts.
        for (int i = 0; i < added.size(); ++i) {
            run(u"INSERT INTO titles_distinct (title, title_id) VALUES (%s, %s)"_s,
                {added[i], first_id + i});
            run(u"INSERT INTO titles (src, local, title_id, composer, lyricist, sheet) "
                "VALUES ('Orv', 'Orv Real', %s, NULL, NULL, %s)"_s,
                {first_id + i, QString::number(30 + i)});
        }
        // Terms come with and without special characters. "naïve_song" and "corner's" hold some
        // themselves, "cafe" must be compared with an accented title, and "caf" is only the
        // beginning of a word.
        const QList<QStringList> cases{
            index_terms(u"don"_s),
            index_terms(u"don't"_s),
            index_terms(u"Don't Blame"_s),
            index_terms(u"blame"_s),
            index_terms(u"cafe"_s),
            index_terms(u"caf"_s),
            index_terms(u"Society"_s),
            index_terms(u"song"_s),
            index_terms(u"naïve"_s),
            index_terms(u"naïve_song"_s),
            index_terms(u"42"_s),
            index_terms(u"rock bye"_s),
            index_terms(u"a b"_s),
            index_terms(u"ete"_s),
            index_terms(u"ÉTÉ"_s),
            index_terms(u"indien"_s),
            index_terms(u"senor"_s),
            index_terms(u"señor blues"_s),
            index_terms(u"moon"_s),
            index_terms(u"moon river"_s),
            index_terms(u"corner"_s),
            index_terms(u"corner's"_s),
            index_terms(u"\"Corner Easy\""_s),
            index_terms(u"cafe ole"_s),
            index_terms(u"forty2"_s),
            index_terms(u"forty"_s),
            index_terms(u"autumn"_s),
            index_terms(u"AUTUMN\tleaves"_s),
            index_terms(u"autumn_leaves"_s),
            index_terms(u"+autumn -leaves"_s),
            index_terms(u"zzyzx"_s),
            index_terms(u"zzyzx autumn"_s),
            index_terms(u"Autumn Leaves (Vocal)"_s),
            // With terms of other tables: the words narrow among them.
            index_terms(u"autumn"_s, u"kosma"_s),
            index_terms(u"autumn leaves"_s, {}, {}, {}, {}, u"Vlk"_s),
            index_terms(u"blue"_s, {}, {}, {}, {}, {}, u"Real Book"_s),
            index_terms(u"autumn"_s, {}, {}, u"Somethin Else"_s),
        };
        // Runs every case under two limits and both missing-file settings. The limit of 2 shows
        // whether the same rows come first, which equal sets under a large limit would not show.
        // Both settings are put back before the list is returned.
        const auto results = [&cases, this] {
            QList<Rendered> out;
            for (const QString &limit : {u"50"_s, u"2"_s}) {
                setting(u"select_limit"_s, limit);
                for (const QString &missing : {u"0"_s, u"1"_s}) {
                    setting(u"include_titles_missing_file"_s, missing == u"1"_s);
                    for (const QStringList &t : cases)
                        out << run_media(u"index"_s, t);
                }
            }
            setting(u"select_limit"_s, u"50"_s);
            setting(u"include_titles_missing_file"_s, false);
            return out;
        };
        // Has to run before the tables below exist, since these are the answers of the full-text
        // match itself.
        const QList<Rendered> matched = results();
        for (const QString &statement : build_tables::title_counts_statements())
            run(statement);
        // These statements come with parameters of their own, and making them takes the cursor.
        // The function is called once, so the list is complete before the first statement runs.
        for (const build_tables::TitleMatchStatement &s : build_tables::title_match_statements(c))
            run(s.text, s.params);
        const QList<Rendered> listed = results();
        QCOMPARE(listed.size(), matched.size());
        // Both lists come from the same lambda and so have the same order; equal sizes are checked
        // above before one index is used for both.
        for (qsizetype i = 0; i < listed.size(); ++i) {
            QCOMPARE(listed[i].rows, matched[i].rows);
            QCOMPARE(listed[i].count, matched[i].count);
        }

        // Taken while the table is in use, as the figure that the planted row must raise by
        // exactly one.
        const Rendered autumn = run_media(u"index"_s, index_terms(u"autumn"_s));
        // "Blue Bossa" does not contain the word, so the full-text match cannot return it for
        // "autumn". If it turns up, the answer was read from this table.
        run(u"INSERT INTO title_matches (word, title_id, place, n) SELECT 'autumn', title_id, "
            "0, 1 FROM titles_distinct WHERE title = 'Blue Bossa'"_s);
        const Rendered planted = run_media(u"index"_s, index_terms(u"autumn"_s));
        QVERIFY(planted.rows.contains(BB));
        QCOMPARE(planted.count, autumn.count + 1);
        // The comment of the table records the settings it was made under. Once it no longer
        // agrees with the server, the search must go back to the full-text match, so the planted
        // title vanishes and the count drops to its earlier value.
        run(u"ALTER TABLE title_matches COMMENT = 'made under other settings'"_s);
        const Rendered other = run_media(u"index"_s, index_terms(u"autumn"_s));
        QCOMPARE(other.rows, autumn.rows);
        QCOMPARE(other.count, autumn.count);
        clean();
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestFbSearch)
#include "test_fb_search.moc"
