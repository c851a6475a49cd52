// The index comparison command, run as a child process of the executable on a
// small database that the test writes in the tables' own schema: a SQLite file,
// and the same tables on the private MariaDB server (TW_USES_MYSQL).

#include "tests/index/tools_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/run_tool.h"

#include <QTest>

#include <span>

using namespace Qt::StringLiterals;
using namespace tools_fixture;
using tw_test::Run;
using tw_test::run_exe;
using tw_test::RunSetup;

namespace {

// Four books indexed by several sources, one by a single source, one whose only row
// has no page; the pages below are sheet + offset.
//   Book Alpha: Orv +2, Vlk +0, Buf +2      Book Beta: Orv +1, Orv (vol. 2) +0,
//   Book Gamma: Orv +0, Vlk +1                          Skr +1 from 1, +3 from 50
//   Book Delta: Orv, no offsets             Solo Book: Usr +0
const QStringList schema = {
    u"CREATE TABLE titles_distinct (title VARCHAR(255), title_id INTEGER PRIMARY KEY)"_s,
    u"CREATE TABLE titles (src VARCHAR(255), local VARCHAR(255), title_id MEDIUMINT(8), "
    "composer VARCHAR(255), lyricist VARCHAR(255), sheet VARCHAR(10), "
    "id MEDIUMINT AUTO_INCREMENT, PRIMARY KEY(id), UNIQUE( title_id, src, local ))"_s,
    u"CREATE TABLE local2canonical (canonical VARCHAR(255), src VARCHAR(255), "
    "local VARCHAR(255), id MEDIUMINT AUTO_INCREMENT, PRIMARY KEY(id))"_s,
    u"CREATE TABLE sheet_offsets (id MEDIUMINT AUTO_INCREMENT, src VARCHAR(255), "
    "local VARCHAR(255), sheet_start SMALLINT, sheet_offset SMALLINT, offset_id MEDIUMINT, "
    "PRIMARY KEY(id))"_s,
    u"CREATE TABLE canonicals (id MEDIUMINT AUTO_INCREMENT, canonical VARCHAR(255), "
    "page_of_sheet_1 VARCHAR(255), priority VARCHAR(255), PRIMARY KEY(id))"_s,
};

// The place in this list is the title id, so the list must stay sorted for the ids to follow title
// order. A title used in title_rows has to be here too, or indexOf gives it the id -1.
const QStringList titles_sorted = {
    u"All The Things"_s,  u"Angel Eyes"_s,  u"Blue Moon"_s,   u"Cherokee"_s,
    u"Darn That Dream"_s, u"Fly Me"_s,      u"Giant Steps"_s, u"Here's That Rainy Day"_s,
    u"Moonlight"_s,       u"Night Train"_s, u"Nowhere"_s,     u"Orphan"_s,
    u"Solo Tune"_s};

// One row of the titles table. The sheet is text because one row holds "x", which is no number.
struct TitleRow {
    const char16_t *title; // nullptr: an id that titles_distinct does not hold
    const char16_t *src;
    const char16_t *local;
    const char16_t *sheet;
};

// With the offsets added, "Cherokee" is on page 22 for Orv (20 + 2) and Vlk (22 + 0) but 27 for
// Buf (25 + 2), a mismatch; "All The Things" is on 12 in all three, a match. "Orphan" has no entry
// in local2canonical_rows and the last row has no title, so neither reaches a report.
const TitleRow title_rows[] = {
    {u"All The Things", u"Orv", u"Alpha Orv", u"10"},
    {u"All The Things", u"Vlk", u"Alpha Vlk", u"12"},
    {u"All The Things", u"Buf", u"Alpha Buf", u"10"},
    {u"Angel Eyes", u"Skr", u"Beta Skr", u"60"},
    {u"Angel Eyes", u"Orv", u"Beta Orv", u"60"},
    {u"Blue Moon", u"Vlk", u"Alpha Vlk", u"14"},
    {u"Blue Moon", u"Orv", u"Alpha Orv", u"10"},
    {u"Cherokee", u"Orv", u"Alpha Orv", u"20"},
    {u"Cherokee", u"Vlk", u"Alpha Vlk", u"22"},
    {u"Cherokee", u"Buf", u"Alpha Buf", u"25"},
    {u"Darn That Dream", u"Orv", u"Beta Orv", u"5"},
    {u"Darn That Dream", u"Skr", u"Beta Skr", u"5"},
    {u"Fly Me", u"Orv", u"Beta Orv 2", u"30"},
    {u"Fly Me", u"Orv", u"Beta Orv", u"30"},
    {u"Giant Steps", u"Orv", u"Alpha Orv", u"x"},
    {u"Giant Steps", u"Vlk", u"Alpha Vlk", u"40"},
    {u"Here's That Rainy Day", u"Skr", u"Beta Skr", u"7"},
    {u"Moonlight", u"Orv", u"Gamma Orv", u"9"},
    {u"Moonlight", u"Vlk", u"Gamma Vlk", u"9"},
    {u"Night Train", u"Vlk", u"Gamma Vlk", u"11"},
    {u"Nowhere", u"Orv", u"Delta Orv", u"5"},
    {u"Orphan", u"Stm", u"Unmapped", u"1"},
    {u"Solo Tune", u"Usr", u"Solo", u"3"},
    {nullptr, u"Orv", u"Alpha Orv", u"1"},
};

// Maps a source and its local book name to the common book name.
struct MapRow {
    const char16_t *canonical;
    const char16_t *src;
    const char16_t *local;
};

// Orv has two local names for "Book Beta", so one source can give two pages for the same title, as
// it does for "Fly Me".
const MapRow local2canonical_rows[] = {
    {u"Book Alpha", u"Orv", u"Alpha Orv"}, {u"Book Alpha", u"Vlk", u"Alpha Vlk"},
    {u"Book Alpha", u"Buf", u"Alpha Buf"}, {u"Book Beta", u"Orv", u"Beta Orv"},
    {u"Book Beta", u"Orv", u"Beta Orv 2"}, {u"Book Beta", u"Skr", u"Beta Skr"},
    {u"Book Gamma", u"Orv", u"Gamma Orv"}, {u"Book Gamma", u"Vlk", u"Gamma Vlk"},
    {u"Book Delta", u"Orv", u"Delta Orv"}, {u"Solo Book", u"Usr", u"Solo"},
};

// The offset holds from sheet number start up to the next start of the same source and local name.
struct OffsetRow {
    const char16_t *src;
    const char16_t *local;
    int start;
    int offset;
};

// For "Beta Skr", sheet 7 gives page 8 with the offset 1, while sheet 60 is past 50 and gives 63
// with the offset 3. "Delta Orv" has no row here, which is why "Nowhere" gets no page.
const OffsetRow offset_rows[] = {
    {u"Orv", u"Alpha Orv", 1, 2}, {u"Vlk", u"Alpha Vlk", 1, 0},  {u"Buf", u"Alpha Buf", 1, 2},
    {u"Orv", u"Beta Orv", 1, 1},  {u"Orv", u"Beta Orv 2", 1, 0}, {u"Skr", u"Beta Skr", 1, 1},
    {u"Skr", u"Beta Skr", 50, 3}, {u"Orv", u"Gamma Orv", 1, 0},  {u"Vlk", u"Gamma Vlk", 1, 1},
    {u"Usr", u"Solo", 1, 0},
};

// The rows of one database; titles_distinct numbers the titles in list order.
struct Tables {
    // The titles are a copy, but the spans below only point to their arrays, which must outlive
    // this object; the arrays used here live as long as the program.
    QStringList titles;
    std::span<const TitleRow> rows;
    std::span<const MapRow> maps;
    std::span<const OffsetRow> offsets;
};

// The title list is copied during start-up, in the order of definition within the file, so
// titles_sorted has to stay above this line.
const Tables fixture_tables{titles_sorted, title_rows, local2canonical_rows, offset_rows};

// Builds all five tables anew and fills them from the given rows. The canonicals go only into the
// table of that name, which the -l listing shows; the books in the reports come from the maps. The
// two can therefore differ, as in userdatadir_names_the_database.
void fill_database(DbConnection &conn, const QStringList &canonicals,
                   const Tables &tables = fixture_tables)
{
    DbConnection *db = &conn;
    // The MariaDB server keeps its tables from one run to the next, and CREATE TABLE would fail on
    // those that are still there.
    run_sql(*db, {u"DROP TABLE IF EXISTS titles_distinct"_s, u"DROP TABLE IF EXISTS titles"_s,
                  u"DROP TABLE IF EXISTS local2canonical"_s,
                  u"DROP TABLE IF EXISTS sheet_offsets"_s, u"DROP TABLE IF EXISTS canonicals"_s});
    run_sql(*db, schema);
    DbCursor *c = db->cursor(false);
    for (qsizetype i = 0; i < tables.titles.size(); ++i)
        c->execute(u"INSERT INTO titles_distinct (title, title_id) VALUES (?, ?)"_s,
                   {tables.titles[i], static_cast<int>(i)});
    for (const TitleRow &r : tables.rows) {
        const QString title = r.title ? QString::fromUtf16(r.title) : QString();
        // The ids run from 0 to the length of the list less one, so 99 belongs to no title and
        // leaves a row that joins with nothing.
        const int id = r.title ? static_cast<int>(tables.titles.indexOf(title)) : 99;
        c->execute(u"INSERT INTO titles (src, local, title_id, composer, lyricist, sheet) "
                   "VALUES (?, ?, ?, ?, ?, ?)"_s,
                   {QString::fromUtf16(r.src), QString::fromUtf16(r.local), id, QString(),
                    QString(), QString::fromUtf16(r.sheet)});
    }
    for (const MapRow &r : tables.maps)
        c->execute(u"INSERT INTO local2canonical (canonical, src, local) VALUES (?, ?, ?)"_s,
                   {QString::fromUtf16(r.canonical), QString::fromUtf16(r.src),
                    QString::fromUtf16(r.local)});
    // Numbers the offset rows through all sources and books, without starting again for each book.
    int offset_id = 0;
    for (const OffsetRow &r : tables.offsets)
        c->execute(u"INSERT INTO sheet_offsets (src, local, sheet_start, sheet_offset, offset_id) "
                   "VALUES (?, ?, ?, ?, ?)"_s,
                   {QString::fromUtf16(r.src), QString::fromUtf16(r.local), r.start, r.offset,
                    offset_id++});
    for (const QString &canonical : canonicals)
        c->execute(u"INSERT INTO canonicals (canonical, page_of_sheet_1, priority) "
                   "VALUES (?, ?, ?)"_s,
                   {canonical, u"1"_s, u"5"_s});
}

// Closes the connection before returning, so that the child process which reads the file later
// does not meet one that is still open here.
void fill_database(const QString &file, const QStringList &canonicals,
                   const Tables &tables = fixture_tables)
{
    std::unique_ptr<DbConnection> db = DbConnection::open_sqlite(file);
    fill_database(*db, canonicals, tables);
    db->close();
}

// Deliberately usable as an unsorted list: "Book Gamma" stands before "Book Delta", while the
// listing is expected in name order.
const QStringList fixture_canonicals = {u"Book Alpha"_s, u"Book Beta"_s, u"Book Gamma"_s,
                                        u"Book Delta"_s, u"Solo Book"_s};

// The two rows whose sheet gives no page: a sheet that is no number, and a book
// without offsets.
const QString skipped =
    u"get_page_from_sheet() returned None, sheet: 'x', title: 'Giant Steps', src: 'Orv', "
    "local: 'Alpha Orv', skipping.\n"
    "get_page_from_sheet() returned None, sheet: '5', title: 'Nowhere', src: 'Orv', "
    "local: 'Delta Orv', skipping.\n"_s;

// Six titles agree and five do not: "Angel Eyes", "Blue Moon", "Cherokee", "Fly Me" and
// "Moonlight". A title with one page left, such as "Giant Steps" after its "x" row is skipped,
// counts as a match but also as partly covered. Counts rise down each list; "Book Beta" precedes
// "Book Alpha" in the first because "Angel Eyes" comes before "Blue Moon".
const QString summary_report = uR"(Matches: 6, Mis-Matches: 5
Page mismatches by canonical:
Mismatches occur because sheet offset misalignment or errors in incoming index data.
     1 Book Gamma
     2 Book Beta
     2 Book Alpha

Partial coverage by canonical:
Partial coverage occurs because of differences in spelling of titles or missing titles.
     1 Book Gamma
     2 Book Alpha
     2 Book Beta
)"_s;

// Used in the initial value of verbose_report, so it must be defined before it.
const QString separator = QString(80, u'=');

// In each line s is the sheet and p the page after the offset. The sources stand in name order,
// and within "Book Beta" the title with the lower pages comes first, not the one first in the
// alphabet. The blanks at the ends of the table lines belong to the output: the second column is
// padded to 30 characters and followed by a blank. An editor that strips them breaks the
// comparison.
const QString verbose_report = separator + uR"(
Book Alpha
)"_s + separator + uR"(
   Blue Moon
      (s  10)    (p  12)   Orv   Alpha Orv
      (s  14)    (p  14)   Vlk   Alpha Vlk

   Cherokee
      (s  25)    (p  27)   Buf   Alpha Buf
      (s  20)    (p  22)   Orv   Alpha Orv
      (s  22)    (p  22)   Vlk   Alpha Vlk

                                        Title  Missing in index from          
     ----------------------------------------  ------------------------------ 
                                    Blue Moon  Buf                            
                                  Giant Steps  Buf, Orv                       
)"_s + separator + uR"(
Book Beta
)"_s + separator + uR"(
   Fly Me
      (s  30)    (p  31)   Orv   Beta Orv
      (s  30)    (p  30)   Orv   Beta Orv 2

   Angel Eyes
      (s  60)    (p  61)   Orv   Beta Orv
      (s  60)    (p  63)   Skr   Beta Skr

                                        Title  Missing in index from          
     ----------------------------------------  ------------------------------ 
                                       Fly Me  Skr                            
                        Here's That Rainy Day  Orv                            
)"_s + separator + uR"(
Book Gamma
)"_s + separator + uR"(
   Moonlight
      (s   9)    (p   9)   Orv   Gamma Orv
      (s   9)    (p  10)   Vlk   Gamma Vlk

                                        Title  Missing in index from          
     ----------------------------------------  ------------------------------ 
                                  Night Train  Orv                            
)"_s;

const QString page_report =
    uR"(Summary of differences in page numbers for given title by canonical and src for canonicals with mismatches:
Book Beta
   Orv: titles with mismatches: 3, avg difference: 0.67
   Skr: titles with mismatches: 1, avg difference: 1.00

Book Alpha
   Orv: titles with mismatches: 2, avg difference: 1.33
   Vlk: titles with mismatches: 2, avg difference: 1.33
   Buf: titles with mismatches: 1, avg difference: 3.33

Book Gamma
   Orv: titles with mismatches: 1, avg difference: 0.50
   Vlk: titles with mismatches: 1, avg difference: 0.50

)"_s;

// Two books whose names sort differently by UTF-16 units and by code points:
// U+FF0A is one unit, U+1F3B7 two, the first of which (U+D83C) is below U+FF0A.
// Every page is its sheet. The averages of the pages are exact ties at two decimals.
//   "Alpha" in both books, "Beta" in the first, a title with U+1F3B7 in the second.
const char16_t *const fullwidth_book = u"Zed \uFF0A";
const char16_t *const emoji_book = u"Zed \U0001F3B7";

// In the first book "Alpha" has the pages 1, 1, 1 and 2, mean 1.25, and "Beta" has 1, 2 and 3,
// mean 2. Buf is off by 0.25 and 1, on average 0.625; Vlk by 0.25 and 0, on average 0.125. Both
// values are exact in binary, so they are real ties when rounded to two decimals.
const TitleRow code_point_title_rows[] = {
    {u"Alpha", u"Orv", u"F Orv", u"1"}, {u"Alpha", u"Vlk", u"F Vlk", u"1"},
    {u"Alpha", u"Buf", u"F Buf", u"1"}, {u"Alpha", u"Skr", u"F Skr", u"2"},
    {u"Alpha", u"Orv", u"E Orv", u"1"}, {u"Alpha", u"Vlk", u"E Vlk", u"2"},
    {u"Beta", u"Orv", u"F Orv", u"1"},  {u"Beta", u"Vlk", u"F Vlk", u"2"},
    {u"Beta", u"Buf", u"F Buf", u"3"},  {u"Gamma \U0001F3B7", u"Orv", u"E Orv", u"7"},
};

const MapRow code_point_maps[] = {
    {fullwidth_book, u"Orv", u"F Orv"}, {fullwidth_book, u"Vlk", u"F Vlk"},
    {fullwidth_book, u"Buf", u"F Buf"}, {fullwidth_book, u"Skr", u"F Skr"},
    {emoji_book, u"Orv", u"E Orv"},     {emoji_book, u"Vlk", u"E Vlk"},
};

// An offset of zero still needs its row: a book without offsets gives no page at all, as "Book
// Delta" shows.
const OffsetRow code_point_offsets[] = {
    {u"Orv", u"F Orv", 1, 0}, {u"Vlk", u"F Vlk", 1, 0}, {u"Buf", u"F Buf", 1, 0},
    {u"Skr", u"F Skr", 1, 0}, {u"Orv", u"E Orv", 1, 0}, {u"Vlk", u"E Vlk", 1, 0},
};

// The titles are in code-point order, so their ids follow that order as well.
const Tables code_point_tables{{u"Alpha"_s, u"Beta"_s, u"Gamma \U0001F3B7"_s},
                               code_point_title_rows,
                               code_point_maps,
                               code_point_offsets};

const QString fullwidth_pages = uR"(Zed )"_s + QString::fromUtf16(u"\uFF0A") + uR"(
   Buf: titles with mismatches: 2, avg difference: 0.62
   Orv: titles with mismatches: 2, avg difference: 0.62
   Skr: titles with mismatches: 1, avg difference: 0.75
   Vlk: titles with mismatches: 2, avg difference: 0.12

)"_s;

// "Alpha" has the pages 1 and 2 here, mean 1.5, so both sources are off by 0.5. The title with one
// source has no mismatch and does not count.
const QString emoji_pages = uR"(Zed )"_s + QString::fromUtf16(u"\U0001F3B7") + uR"(
   Orv: titles with mismatches: 1, avg difference: 0.50
   Vlk: titles with mismatches: 1, avg difference: 0.50

)"_s;

// Kept apart from the books because the heading is printed once, whether one book or both follow.
const QString pages_heading =
    u"Summary of differences in page numbers for given title by canonical and src for "
    "canonicals with mismatches:\n"_s;

} // namespace

// The two SQLite databases are written once in initTestCase and then only read by the child
// processes, so the tests can share them and run in any order. Tests that need another database or
// configuration make their own directories.
class TestDiffIndex : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reports_data();
    void reports();
    void code_point_readings_data();
    void code_point_readings();
    void failures_data();
    void failures();
    void userdatadir_names_the_database();
    void missing_database_is_not_created();
    void mysql_gives_the_same_reports();

private:
    std::unique_ptr<Dirs> m_dirs;
    // A user data directory holding the database of the two books above.
    QTemporaryDir m_code_points;
    // The command name comes first, then the shared configuration and the user data directory; the
    // options of a test are appended.
    QStringList base_args() const
    {
        return {u"diff_index"_s, u"-c"_s, m_dirs->conf, u"-u"_s, m_dirs->data};
    }
};

void TestDiffIndex::initTestCase()
{
    use_source_package_data();
    m_dirs = std::make_unique<Dirs>();
    QVERIFY(QFileInfo::exists(m_dirs->config_file()));
    fill_database(m_dirs->sqlite_file(), fixture_canonicals);
    // The name of the file is fixed: given a user data directory with -u, the command looks for
    // Tarnwick.db in it.
    fill_database(m_code_points.filePath(u"Tarnwick.db"_s),
                  {QString::fromUtf16(fullwidth_book), QString::fromUtf16(emoji_book)},
                  code_point_tables);
}

void TestDiffIndex::reports_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("-a -s") << QStringList{u"-a"_s, u"-s"_s} << summary_report << skipped;
    QTest::newRow("-a -v") << QStringList{u"-a"_s, u"-v"_s} << verbose_report << skipped;
    QTest::newRow("-a -p") << QStringList{u"-a"_s, u"-p"_s} << page_report << skipped;
    // The lines about skipped rows appear even when no report is asked for, as they come from
    // reading the rows and not from printing.
    QTest::newRow("-a alone prints nothing") << QStringList{u"--all"_s} << QString() << skipped;
    // The summary is printed in two parts with the details between them. It is cut at its first
    // blank line: section 0 is the mismatch list, the rest the partial coverage, and the separator
    // that section() removes is put back by hand. "-svp" also covers short options given together.
    QTest::newRow("-a -s -v -p: summary, detail, partial summary, pages")
        << QStringList{u"-a"_s, u"-svp"_s}
        << summary_report.section(u"\n\n"_s, 0, 0) + u"\n\n"_s + verbose_report +
               summary_report.section(u"\n\n"_s, 1) + page_report
        << skipped;
    // "Moonlight" is the mismatch and "Night Train" the match. The error text is empty because the
    // two rows without a page belong to other books.
    QTest::newRow("-n one book") << QStringList{u"--canon"_s, u"Book Gamma"_s, u"--summary"_s}
                                 << uR"(Matches: 1, Mis-Matches: 1
Page mismatches by canonical:
Mismatches occur because sheet offset misalignment or errors in incoming index data.
     1 Book Gamma

Partial coverage by canonical:
Partial coverage occurs because of differences in spelling of titles or missing titles.
     1 Book Gamma
)"_s << QString();
    // An unknown book is no error: the status is 0 and the headings are printed with nothing below
    // them.
    QTest::newRow("-n a book that no row has")
        << QStringList{u"-n"_s, u"No Such Book"_s, u"-s"_s, u"-p"_s}
        << uR"(Matches: 0, Mis-Matches: 0
Page mismatches by canonical:
Mismatches occur because sheet offset misalignment or errors in incoming index data.

Partial coverage by canonical:
Partial coverage occurs because of differences in spelling of titles or missing titles.
Summary of differences in page numbers for given title by canonical and src for canonicals with mismatches:
)"_s << QString();
    // With a single source there is nothing to disagree with and no source to miss, so -v adds no
    // section.
    QTest::newRow("-n a single-source book: matches only")
        << QStringList{u"-n"_s, u"Solo Book"_s, u"-s"_s, u"-v"_s} << uR"(Matches: 1, Mis-Matches: 0
Page mismatches by canonical:
Mismatches occur because sheet offset misalignment or errors in incoming index data.

Partial coverage by canonical:
Partial coverage occurs because of differences in spelling of titles or missing titles.
)"_s << QString();
    QTest::newRow("-a wins over -n")
        << QStringList{u"-n"_s, u"Solo Book"_s, u"-a"_s, u"-p"_s} << page_report << skipped;
    // LIKE folds ASCII case: "a" finds "Alpha" and "Gamma"; "Solo Book" has none.
    QTest::newRow("-l") << QStringList{u"-l"_s, u"a"_s}
                        << u"'Book Alpha'\n'Book Beta'\n'Book Delta'\n'Book Gamma'\n"_s
                        << QString();
    // The listing replaces the reports. The error text is empty too, so the rows without a page
    // were not even looked at.
    QTest::newRow("-l with -a lists only")
        << QStringList{u"-a"_s, u"-s"_s, u"--list"_s, u"Be"_s} << u"'Book Beta'\n"_s << QString();
    // In LIKE the underscore stands for any one character, so "_e" fits the "Be" of "Beta" and the
    // "De" of "Delta".
    QTest::newRow("-l wildcard _")
        << QStringList{u"-l"_s, u"Book _e"_s} << u"'Book Beta'\n'Book Delta'\n"_s << QString();
    // Pasted into the statement this text would make the condition true for every book; bound as a
    // value it is just a text that no book name contains.
    QTest::newRow("-l text in quotes reaches SQL as a value")
        << QStringList{u"-l"_s, u"' OR '1'='1"_s} << QString() << QString();
}

void TestDiffIndex::reports()
{
    QFETCH(QStringList, options);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = run_exe(base_args() + options);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, err);
}

// Canonical names in code-point order (the order of SQLite's titles and of the
// title ids), columns counted in characters, and averages rounded as printf rounds.
void TestDiffIndex::code_point_readings_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("out");

    const QString fullwidth = QString::fromUtf16(fullwidth_book);
    const QString emoji = QString::fromUtf16(emoji_book);
    // Both books have one partial title: the tie keeps the order of the names.
    const QString equal_counts = u"Matches: 1, Mis-Matches: 3\n"
                                 "Page mismatches by canonical:\n"
                                 "Mismatches occur because sheet offset misalignment or errors "
                                 "in incoming index data.\n"_s %
                                 u"     1 "_s % emoji % u"\n"_s % u"     2 "_s % fullwidth %
                                 u"\n\n"
                                 "Partial coverage by canonical:\n"
                                 "Partial coverage occurs because of differences in spelling "
                                 "of titles or missing titles.\n"_s %
                                 u"     1 "_s % fullwidth % u"\n"_s % u"     1 "_s % emoji %
                                 u"\n"_s;
    // The three mismatches are "Alpha" in each book and "Beta" in the first: a title is judged
    // once per book. The one match is the title that only Orv has. Each book lacks one source for
    // one title, which makes the tie in the second list.
    QTest::newRow("order of equal counts") << QStringList{u"-a"_s, u"-s"_s} << equal_counts;
    // "Alpha" is the first title with mismatches in both books: the book of the
    // smaller name is met first.
    QTest::newRow("order of the books of one title")
        << QStringList{u"-a"_s, u"-p"_s} << pages_heading + fullwidth_pages + emoji_pages;
    QTest::newRow("0.625 and 0.125 round to even")
        << QStringList{u"-n"_s, fullwidth, u"-p"_s} << pages_heading + fullwidth_pages;
    // "Gamma", a blank and U+1F3B7 are seven characters: 33 blanks make the 40.
    const QString emoji_verbose = QString(80, u'=') % u"\n"_s % emoji % u"\n"_s %
                                  QString(80, u'=') % uR"(
   Alpha
      (s   1)    (p   1)   Orv   E Orv
      (s   2)    (p   2)   Vlk   E Vlk

                                        Title  Missing in index from          
     ----------------------------------------  ------------------------------ 
)"_s % QString(5 + 33, u' ') % u"Gamma \U0001F3B7  Vlk"_s %
                                  QString(27, u' ') % u" \n"_s;
    // Counted in UTF-16 units the title would be eight wide and get one blank less. After it,
    // "Vlk" and 27 blanks fill the 30 characters of the second column, and one more blank ends the
    // line.
    QTest::newRow("width of a title with U+1F3B7")
        << QStringList{u"-n"_s, emoji, u"-v"_s} << emoji_verbose;
    const QString fullwidth_verbose =
        QString(80, u'=') % u"\n"_s % fullwidth % u"\n"_s % QString(80, u'=') % uR"(
   Alpha
      (s   1)    (p   1)   Buf   F Buf
      (s   1)    (p   1)   Orv   F Orv
      (s   2)    (p   2)   Skr   F Skr
      (s   1)    (p   1)   Vlk   F Vlk

   Beta
      (s   3)    (p   3)   Buf   F Buf
      (s   1)    (p   1)   Orv   F Orv
      (s   2)    (p   2)   Vlk   F Vlk

                                        Title  Missing in index from          
     ----------------------------------------  ------------------------------ 
                                         Beta  Skr                            
)"_s;
    // Ordered by UTF-16 units the two books would change places, since 0xD83C is less than 0xFF0A.
    QTest::newRow("order of the verbose sections")
        << QStringList{u"-a"_s, u"-v"_s} << fullwidth_verbose + emoji_verbose;
}

void TestDiffIndex::code_point_readings()
{
    QFETCH(QStringList, options);
    QFETCH(QString, out);
    // base_args() does not fit here because it names the other user data directory; the
    // configuration is the same.
    const Run r =
        run_exe(QStringList{u"diff_index"_s, u"-c"_s, m_dirs->conf, u"-u"_s, m_code_points.path()} +
                options);
    // Checked before the status, so that a failing run shows its message and not just a number.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, out);
}

void TestDiffIndex::failures_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("neither -a nor -n") << QStringList{u"-s"_s} << 1 << QString()
                                       << u"You must supply --all or --canon canonical\n"_s;
    // An empty book name counts as none given and ends with the same message.
    QTest::newRow("empty -n") << QStringList{u"-n"_s, QString(), u"-v"_s} << 1 << QString()
                              << u"You must supply --all or --canon canonical\n"_s;
    // This message is expected on standard output, while the one about a missing selection goes to
    // standard error; the status is 1 in both cases.
    QTest::newRow("unsupported database")
        << QStringList{u"-d"_s, u"oracle"_s, u"-a"_s} << 1
        << u"ERROR: Specified database 'oracle' not supported.\n"_s << QString();
}

void TestDiffIndex::failures()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = run_exe(base_args() + options);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, err);
}

// Without -u the standard user data directory is used; with it, the folder it names.
void TestDiffIndex::userdatadir_names_the_database()
{
    QTemporaryDir xdg;
    const QString standard = xdg.path() % u"/tarnwick_qt"_s;
    QVERIFY(QDir().mkpath(standard));
    // Only the canonicals differ from the shared database, and the listing shows those, so one
    // book name tells which file was read.
    fill_database(standard % u"/Tarnwick.db"_s, {u"Book From Standard Place"_s});
    QVERIFY(QFileInfo::exists(standard % u"/Tarnwick.db"_s));
    // The variable is set for the child process, which then takes this directory for the user's
    // standard data location.
    const RunSetup env = RunSetup().env(u"XDG_DATA_HOME"_s, xdg.path());

    const QStringList list{u"-l"_s, u"Book"_s};
    Run r = run_exe(QStringList{u"diff_index"_s, u"-c"_s, m_dirs->conf} + list, env);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, u"'Book From Standard Place'\n"_s);

    // The environment still points to the other database, so the result shows that --userdatadir
    // takes precedence over it.
    r = run_exe(
        QStringList{u"diff_index"_s, u"-c"_s, m_dirs->conf, u"--userdatadir"_s, m_dirs->data} +
            list,
        env);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, u"'Book Alpha'\n'Book Beta'\n'Book Delta'\n'Book Gamma'\n'Solo Book'\n"_s);
}

// The command only reads: a user data directory without a database gets none.
void TestDiffIndex::missing_database_is_not_created()
{
    QTemporaryDir empty;
    const Run r =
        run_exe({u"diff_index"_s, u"-c"_s, m_dirs->conf, u"-u"_s, empty.path(), u"-a"_s, u"-s"_s});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.startsWith(u"ERROR in main() type: "_s), qPrintable(r.err));
    // The message has to name the file that was looked for, which shows that the failure comes
    // from the database and not from the options.
    QVERIFY2(r.err.contains(empty.path() % u"/Tarnwick.db"_s), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    // SQLite by default creates a missing file when it opens it for writing, so a mere failed
    // query could still leave an empty database behind.
    QVERIFY(!QFileInfo::exists(empty.path() % u"/Tarnwick.db"_s));
}

// The same tables on MySQL, read with "-d mysql" and the login of the configuration;
// the titles and books differ in more than letter case, so the server's ordering
// gives the same reports.
void TestDiffIndex::mysql_gives_the_same_reports()
{
    std::unique_ptr<DbConnection> db = db_fixture::open_mysql();
    // Without a server the test fails rather than being skipped, and the null pointer is not used
    // further on.
    QVERIFY2(db, "the private MariaDB server is not running");
    fill_database(*db, fixture_canonicals);
    db->close();

    // A directory of its own, because the login is written into its configuration and the other
    // tests share m_dirs.
    Dirs dirs;
    QString text = read_text(dirs.config_file());
    // Replaces the placeholder lines of the new configuration. If their text ever changes,
    // replace() finds nothing and raises no error, and the command would run without this login.
    text.replace(u"database_user = ***"_s, u"database_user = "_s % db_fixture::mysql_user());
    text.replace(u"database_password = ***"_s,
                 u"database_password = "_s % db_fixture::mysql_password());
    write_text(dirs.config_file(), text);
    const QStringList args{u"diff_index"_s, u"-d"_s, u"mysql"_s, u"-c"_s, dirs.conf};

    // The options are given one by one here and in one group in reports_data, and the expected
    // output is the same.
    Run r = run_exe(args + QStringList{u"-a"_s, u"-s"_s, u"-v"_s, u"-p"_s});
    QCOMPARE(r.err, skipped);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, summary_report.section(u"\n\n"_s, 0, 0) + u"\n\n"_s + verbose_report +
                        summary_report.section(u"\n\n"_s, 1) + page_report);
    r = run_exe(args + QStringList{u"-l"_s, u"a"_s});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, u"'Book Alpha'\n'Book Beta'\n'Book Delta'\n'Book Gamma'\n"_s);
}

QTEST_GUILESS_MAIN(TestDiffIndex)
#include "test_diff_index.moc"
