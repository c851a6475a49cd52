// The table builder's full build as a child process of the executable: on the
// converted sample package data (every table it builds, checked against the book
// files, the maps and PDFs the test writes), on MySQL (TW_USES_MYSQL: the private
// server of scripts/test-services) with the same rows as SQLite, on a damaged book
// file, and on a small hand-written Music-Index that holds the edge cases of the
// title walks.

#include "core/tw_gzip.h"
#include "core/tw_text.h"
#include "index/build_tables/title_tables.h"
#include "tests/index/bt_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/files.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;
using bt_fixture::Folders;
using bt_fixture::has_line;
using bt_fixture::Result;

namespace {

// Every table the builder makes here, with its columns but "id".
const QList<std::pair<QString, QStringList>> tables = {
    {u"src_priority"_s, {u"src"_s, u"priority"_s}},
    {u"canonicals"_s, {u"canonical"_s, u"page_of_sheet_1"_s, u"priority"_s}},
    {u"canonical2file"_s, {u"canonical"_s, u"file"_s}},
    {u"local2canonical"_s, {u"canonical"_s, u"src"_s, u"local"_s}},
    {u"sheet_offsets"_s,
     {u"src"_s, u"local"_s, u"sheet_start"_s, u"sheet_offset"_s, u"offset_id"_s}},
    {u"page_count"_s, {u"file"_s, u"page_count"_s}},
    {u"titles_distinct"_s, {u"title"_s, u"title_id"_s}},
    {u"raw_index"_s, {u"src"_s, u"local"_s, u"file"_s, u"line"_s, u"title_id"_s}},
    {u"titles"_s, {u"src"_s, u"local"_s, u"title_id"_s, u"composer"_s, u"lyricist"_s, u"sheet"_s}},
    {u"title2youtube"_s, {u"title_id"_s, u"ytitle"_s, u"yt_id"_s}},
};

// The order of the columns is the order of the fields in each dumped row, and the expected rows in
// the tests are written to match. A name that is not in the list gives an empty list.
QStringList columns_of(const QString &table)
{
    for (const auto &[name, columns] : tables)
        if (name == table)
            return columns;
    return {};
}

// Keyed by table name, so two databases can be compared table by table, or as a whole with one
// comparison. The "id" columns are left out because SQLite leaves them empty while MySQL numbers
// them.
QMap<QString, QStringList> dump_all(DbConnection &conn)
{
    QMap<QString, QStringList> out;
    for (const auto &[name, columns] : tables)
        out.insert(name, bt_fixture::dump(conn, name, columns));
    return out;
}

std::unique_ptr<DbConnection> open_backend(const QString &backend, const Folders &f)
{
    return db_fixture::open(backend, f.db_file());
}

// SQLite gets no option, so these tests rely on it being the builder's default.
QStringList backend_args(const QString &backend)
{
    return backend == u"mysql"_s ? QStringList{u"-d"_s, u"mysql"_s} : QStringList{};
}

// Gives a value the form it has in a dumped row. Whatever is neither a string nor a whole number,
// JSON null among it, becomes "NULL".
QString text(const json &v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<long long>());
    return u"NULL"_s;
}
// A missing key and a null value come out alike, as "NULL". The contains() test is needed because
// operator[] on a const object must not be given an absent key.
QString member(const json &o, const char *name)
{
    return o.contains(name) ? text(o[name]) : u"NULL"_s;
}

// The book files of a Music-Index folder: src code, parsed book, file name.
struct Book {
    QString src;
    QString name;
    json book;
};
std::vector<Book> read_books(const QString &dir)
{
    std::vector<Book> out;
    // The src code is the file name up to its first "-": "Dnt-Alder_Creek_Fakebook.json.gz" gives
    // "Dnt". The book's own name comes from the "local" member inside the file.
    for (const QString &name : QDir(dir).entryList({u"*.json.gz"_s}, QDir::Files, QDir::Name)) {
        const QByteArray bytes = tw_gzip::read_file(dir % u'/' % name);
        out.push_back({name.section(u'-', 0, 0), name, json::parse(bytes.toStdString())});
    }
    return out;
}

// The JSON type keeps members in the order in which they were added, so the file lists them as the
// test wrote them.
void write_book(const QString &dir, const QString &name, const json &book)
{
    const std::string text = book.dump(2);
    tw_gzip::write_file(dir % u'/' % name, QByteArray::fromStdString(text));
}

// A null title is written as JSON null, while a null file or a line of 0 leaves the member out
// altogether. These are different cases for the builder, which warns of a falsey title and of a
// missing 'file' or 'line' separately. The sheet must not be null.
json item(const char *title, const char *sheet, const char *file = "raw.csv", int line = 1)
{
    json o;
    o["title"] = title ? json(title) : json(nullptr);
    o["sheet"] = sheet;
    if (file)
        o["file"] = file;
    if (line > 0)
        o["line"] = line;
    return o;
}

} // namespace

class TestBtTitleTables : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Folders and result of one full build, made by initTestCase and shared. The sample tests read
    // its database, and the MySQL test builds again from the same folders, so no test may change
    // the files in them.
    Folders m_sample;
    Result m_sqlite;

private slots:
    void initTestCase();
    void sample_book_tables();
    void sample_title_tables();
    void mysql_gives_the_same_rows();
    void damaged_book_file_keeps_the_database();
    void special_files_named_in_the_map();
    void edge_cases_data();
    void edge_cases();
};

void TestBtTitleTables::initTestCase()
{
    // If a check in here fails, Qt runs none of the tests, so they can take a finished SQLite
    // build for granted.
    QVERIFY(m_dir.isValid());
    m_sample = bt_fixture::make_folders(m_dir.filePath(u"sample"_s));
    // The map names real PDFs, one twice, one missing, one that is no PDF, and
    // holds a line without a file and one with a field too many.
    bt_fixture::write_pdf(m_sample.music % u"/Fakebooks/Harbour Lights Fake Book.pdf"_s, 3);
    bt_fixture::write_pdf(m_sample.music % u"/Fakebooks/Crescent_Bay_Standards.pdf"_s, 5);
    bt_fixture::write_pdf(m_sample.music % u"/Nordic/Visbok för Jazz.pdf"_s, 2);
    tw_test::write_bytes(m_sample.music % u"/Broken.pdf"_s, "no pdf at all");
    tw_test::write_bytes(
        m_sample.conf % u"/Canonical2File.txt"_s,
        u"Harbour Lights Fake Book | Fakebooks/Harbour Lights Fake Book.pdf\n"
        "Crescent Bay Standards|Fakebooks/Crescent_Bay_Standards.pdf\n"
        "Meridian Real Book |\n"
        "\n"
        "Lantern Street Songbook | Lantern Street Songbook.pdf\n"
        "  Visbok för Jazz | Nordic/Visbok för Jazz.pdf  \n"
        "My Gig Binder | Gigs/My Gig Binder.pdf | extra\n"
        "Tidewater Fake Book | Broken.pdf\n"
        "Harbour Lights Fake Book | Fakebooks/Harbour Lights Fake Book.pdf\n"_s.toUtf8());
    // The conversion has to come before the build, because it makes the Music-Index book files
    // that the build reads. An empty string means that it reported nothing.
    QCOMPARE(m_sample.convert(), QString());
    m_sqlite = m_sample.build({u"--all"_s});
    QVERIFY2(m_sqlite.status == 0, qPrintable(m_sqlite.err));
}

void TestBtTitleTables::sample_book_tables()
{
    const QString &err = m_sqlite.err;
    QVERIFY2(!err.contains(u"ERROR"_s), qPrintable(err));
    // The media steps run too (their own tests check their rows).
    QVERIFY(err.contains(u"\nBuilding midi_files\n"_s));
    for (const QString &heading :
         {u"src_priority"_s, u"sheet_offsets"_s, u"local2canonical"_s, u"canonicals"_s,
          u"canonical2file"_s, u"titles_distinct"_s, u"titles"_s, u"titles2youtube"_s})
        QVERIFY2(err.contains(u"\nBuilding "_s % heading % u'\n'), qPrintable(heading));
    // Page counts get no heading of their own, although the table is filled in the same run.
    QVERIFY(!err.contains(u"Building page_count"_s));
    QVERIFY(has_line(err, u"   Buf Buffalo"_s));
    QVERIFY(has_line(err, u"      WARNING: Unexpected field count 3 on line 7 of "_s %
                              m_sample.conf % u"/Canonical2File.txt, line skipped"_s));
    QVERIFY(err.contains(u"      WARNING: No page count for "_s % m_sample.music %
                         u"/Lantern Street Songbook.pdf: "_s));
    QVERIFY(
        err.contains(u"      WARNING: No page count for "_s % m_sample.music % u"/Broken.pdf: "_s));

    auto conn = DbConnection::open_sqlite(m_sample.db_file());
    DbCursor *c = conn->cursor(false);
    // Returns each row as one string with " | " between the fields, and writes NULL out as a word
    // so that it differs from an empty text.
    const auto column = [&](const QString &sql) {
        c->execute(sql);
        QStringList out;
        for (const DbRow &row : c->fetchall()) {
            QStringList fields;
            for (const QVariant &v : row.values())
                fields << (v.isValid() ? v.toString() : u"NULL"_s);
            out << fields.join(u" | "_s);
        }
        return out;
    };

    // The default source_priority, in its order; SQLite leaves every id empty.
    QCOMPARE(column(u"SELECT src, priority FROM src_priority ORDER BY rowid"_s),
             (QStringList{u"Usr | 1"_s, u"Orv | 2"_s, u"Vlk | 3"_s, u"Ext | 4"_s, u"Dnt | 5"_s,
                          u"Skr | 6"_s, u"Brm | 7"_s, u"Buf | 8"_s, u"Stm | 9"_s}));
    // The tests on this database order by rowid where they want the order of insertion, since the
    // id column gives them nothing to sort by.
    QCOMPARE(column(u"SELECT COUNT(*) FROM src_priority WHERE id IS NOT NULL"_s),
             QStringList{u"0"_s});

    // 25 data lines; the indented "#" line is a comment, "-" is "999".
    const QStringList canonicals =
        column(u"SELECT canonical, page_of_sheet_1, priority FROM canonicals ORDER BY rowid"_s);
    // The first and last rows pin both ends of the list, so a comment taken for data or a lost
    // last line would show. A negative page of sheet 1 is stored as it stands.
    QCOMPARE(canonicals.size(), 25);
    QCOMPARE(canonicals.first(), u"Harbour Lights Fake Book | 5 | 1"_s);
    QVERIFY(canonicals.contains(u"Saltmarsh Ballad Collection | 3 | 999"_s));
    QCOMPARE(canonicals.last(), u"Recital Pieces | -1 | 999"_s);
    QVERIFY(!column(u"SELECT canonical FROM canonicals"_s).join(u' ').contains(u'#'));

    // The map has nine lines and gives six rows: the line without a file, the empty line and the
    // line with three fields drop out. A missing or broken PDF still has its row here and is left
    // out only of page_count. Repeated lines are kept.
    QCOMPARE(column(u"SELECT canonical, file FROM canonical2file ORDER BY rowid"_s),
             (QStringList{u"Harbour Lights Fake Book | Fakebooks/Harbour Lights Fake Book.pdf"_s,
                          u"Crescent Bay Standards | Fakebooks/Crescent_Bay_Standards.pdf"_s,
                          u"Lantern Street Songbook | Lantern Street Songbook.pdf"_s,
                          u"Visbok för Jazz | Nordic/Visbok för Jazz.pdf"_s,
                          u"Tidewater Fake Book | Broken.pdf"_s,
                          u"Harbour Lights Fake Book | Fakebooks/Harbour Lights Fake Book.pdf"_s}));
    // The PDF named twice counts twice; the missing one and the broken one not at all.
    QCOMPARE(column(u"SELECT file, page_count FROM page_count ORDER BY rowid"_s),
             (QStringList{u"Fakebooks/Crescent_Bay_Standards.pdf | 5"_s,
                          u"Fakebooks/Harbour Lights Fake Book.pdf | 3"_s,
                          u"Fakebooks/Harbour Lights Fake Book.pdf | 3"_s,
                          u"Nordic/Visbok för Jazz.pdf | 2"_s}));

    // Every line of every source's Local2Canon, the sources all being in the index.
    QCOMPARE(column(u"SELECT COUNT(*) FROM local2canonical"_s), QStringList{u"28"_s});
    // Two local names may lead to one canonical, as Nordlys and Nordlys_Extra do. The rows keep
    // the order of the lines in the map.
    QCOMPARE(
        column(u"SELECT src, local, canonical FROM local2canonical WHERE src = 'Skr' "
               "ORDER BY rowid"_s),
        (QStringList{u"Skr | Fjord Jazz Songbook | Fjord Jazz Songbook"_s,
                     u"Skr | Nordlys | Nordlys Visbok"_s, u"Skr | Nordlys_Extra | Nordlys Visbok"_s,
                     u"Skr | Visbok för Jazz | Visbok för Jazz"_s}));

    // offset_id counts over the whole file, across a continued line; negative
    // offsets stand; a book without pairs gives no row.
    QCOMPARE(
        column(u"SELECT local, sheet_start, sheet_offset, offset_id FROM sheet_offsets "
               "WHERE src = 'Buf' ORDER BY offset_id"_s),
        (QStringList{u"Harbour Lights Fakebook | 1 | 2 | 0"_s,
                     u"Tidewater Fake Book | 1 | 10 | 1"_s, u"Tidewater Fake Book | 12 | 11 | 2"_s,
                     u"Tidewater Fake Book | 14 | 12 | 3"_s, u"Nightowl Vol 1 | 1 | 8 | 4"_s}));
    // Ordered by offset_id, so the place in the list must equal the last field: entry 3 ends in 3
    // and entry 11 in 11. Twelve rows numbered from 0 leave no gap.
    const QStringList user = column(u"SELECT local, sheet_start, sheet_offset, offset_id "
                                    "FROM sheet_offsets WHERE src = 'Usr' ORDER BY offset_id"_s);
    QCOMPARE(user.size(), 12);
    QCOMPARE(user[3], u"Recital Pieces | 3 | -2 | 3"_s);
    QCOMPARE(user[11], u"Recital Pieces | 22 | 6 | 11"_s);
    QCOMPARE(column(u"SELECT COUNT(*) FROM sheet_offsets"_s), QStringList{u"43"_s});
}

void TestBtTitleTables::sample_title_tables()
{
    // What the tables must hold, worked out from the book files themselves.
    const std::vector<Book> books = read_books(m_sample.data % u"/Music-Index"_s);
    // Guards against a comparison of nothing with nothing, should the folder hold no book files.
    QVERIFY(books.size() > 20);
    QSet<QString> distinct;
    int items = 0;
    for (const Book &b : books) {
        for (const json &i : b.book["contents"]) {
            ++items;
            // Only a non-empty string gets a title id. Entries with a null or empty title still
            // count as items, because they have their rows in raw_index and titles.
            if (i["title"].is_string() && !i["title"].get<std::string>().empty())
                distinct.insert(text(i["title"]));
        }
    }
    // The ids are the places in this sorted list, counted from 0. The set has no order of its own,
    // so the sorting alone decides them.
    const QStringList order = tw_text::sorted_by_code_point(distinct.values());
    QHash<QString, int> id;
    for (qsizetype k = 0; k < order.size(); ++k)
        id.insert(order[k], static_cast<int>(k));
    // A title that has no id gives "NULL", which is what the tables hold for an entry without a
    // usable title.
    const auto id_text = [&](const json &title) {
        return title.is_string() && id.contains(text(title)) ? QString::number(id[text(title)])
                                                             : u"NULL"_s;
    };

    QStringList raw_rows, title_rows;
    // Keys of the title rows already expected: src, book and title id, with a separator that keeps
    // the three parts apart.
    QSet<QString> seen;
    for (const Book &b : books) {
        const QString local = text(b.book["local"]);
        for (const json &i : b.book["contents"]) {
            raw_rows << QStringList{b.src, local, member(i, "file"), member(i, "line"),
                                    id_text(i["title"])}
                            .join(u" | "_s);
            const QString key = b.src % u'\x1f' % local % u'\x1f' % id_text(i["title"]);
            // The first entry of a title in a book is the one that counts; later ones add no row,
            // whatever their sheet or composer. Entries without a title are not merged and each
            // keep a row.
            if (id_text(i["title"]) != u"NULL"_s && seen.contains(key))
                continue;
            seen.insert(key);
            QString composer = member(i, "composer");
            if (composer != u"NULL"_s)
                composer = composer.trimmed().remove(u',');
            QString lyricist = member(i, "lyricist");
            if (lyricist != u"NULL"_s)
                lyricist = lyricist.trimmed();
            // A sheet of "-" is stored as NULL. Any other text goes in unchanged, even when it is
            // no number.
            const QString sheet = member(i, "sheet") == u"-"_s ? u"NULL"_s : member(i, "sheet");
            title_rows << QStringList{b.src, local, id_text(i["title"]), composer, lyricist, sheet}
                              .join(u" | "_s);
        }
    }
    // The dumped rows are compared as lists, so the expected ones have to be in the dump's sorted
    // order, not in that of the book files.
    std::sort(raw_rows.begin(), raw_rows.end());
    std::sort(title_rows.begin(), title_rows.end());

    auto conn = DbConnection::open_sqlite(m_sample.db_file());
    DbCursor *c = conn->cursor(false);
    c->execute(u"SELECT title, title_id FROM titles_distinct ORDER BY title_id"_s);
    const std::vector<DbRow> rows = c->fetchall();
    // Must come before the loop: a difference ends the test here, so order[k] cannot run past its
    // end.
    QCOMPARE(rows.size(), size_t(order.size()));
    for (size_t k = 0; k < rows.size(); ++k) {
        QCOMPARE(rows[k].value(0).toString(), order[qsizetype(k)]);
        QCOMPARE(rows[k].value(1).toInt(), int(k));
    }
    // A quotation mark sorts before "A", an accented capital after every ASCII letter.
    QCOMPARE(order.first(), u"'Round Midnight"_s);
    QCOMPARE(order.last(), u"Águas De Março"_s);

    const QStringList raw = bt_fixture::dump(*conn, u"raw_index"_s, columns_of(u"raw_index"_s));
    // raw_index has one row for each entry of each book, with repeated titles and entries without
    // a title included, so its size is the plain item count.
    QCOMPARE(raw.size(), items);
    QCOMPARE(raw, raw_rows);
    const QStringList titles = bt_fixture::dump(*conn, u"titles"_s, columns_of(u"titles"_s));
    QCOMPARE(titles, title_rows);
    // A title twice in one book is one row; commas and blanks leave the composer.
    QVERIFY(titles.size() < raw.size());
    QVERIFY(titles.join(u'\n').contains(u" | Foster Stephen | Foster, Stephen | "_s));

    const QString &err = m_sqlite.err;
    QVERIFY(has_line(
        err, u"      WARNING: falsey title on line 8 of Dnt-Alder_Creek_Fakebook.json.gz"_s));
    QVERIFY(has_line(err, u"      WARNING: Missing sheet number for Orv, Crescent Bay Standards, "
                          "prior sheet: None, prior title: Stardust"_s));

    // title2youtube: the links of every entry found, none of the others.
    const QByteArray yt = tw_gzip::read_file(m_sample.data % u"/YouTube-Index/Titles.json.gz"_s);
    const json index = json::parse(yt.toStdString());
    QStringList links;
    int found = 0;
    QString missing;
    for (const json &entry : index["contents"]) {
        // The lookup is exact, so a title that differs in case is not found. An entry that is
        // found but has no links raises the count and adds no row.
        if (!id.contains(text(entry["title"]))) {
            missing = text(entry["title"]);
            continue;
        }
        ++found;
        for (const json &link : entry["links"])
            links << QStringList{QString::number(id[text(entry["title"])]), text(link["ytitle"]),
                                 text(link["id"])}
                         .join(u" | "_s);
    }
    std::sort(links.begin(), links.end());
    QCOMPARE(bt_fixture::dump(*conn, u"title2youtube"_s, columns_of(u"title2youtube"_s)), links);
    // The counts are of entries, not links, and each entry is either found or not, so the third
    // number is the difference of the other two.
    const int entries = int(index["contents"].size());
    QVERIFY(has_line(err, u"   Titles processed from "_s % m_sample.data %
                              u"/YouTube-Index/Titles.json.gz: "_s % QString::number(entries)));
    QVERIFY(has_line(err, u"    Found in titles_distinct: "_s % QString::number(found)));
    QVERIFY(
        has_line(err, u"    Not found in titles_distinct: "_s % QString::number(entries - found)));
    // "--all" lists no title that it does not find.
    QVERIFY(!missing.isEmpty());
    QVERIFY(!has_line(err, missing));
}

void TestBtTitleTables::mysql_gives_the_same_rows()
{
    // Builds from the same folders as m_sqlite but into the MySQL server, so any difference in the
    // rows comes from the backend and not from the input.
    const Result r = m_sample.build({u"--all"_s, u"-d"_s, u"mysql"_s});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(!r.err.contains(u"ERROR"_s) && !r.err.contains(u"refused"_s), qPrintable(r.err));
    auto mysql = db_fixture::open_mysql();
    QVERIFY(mysql);
    auto sqlite = DbConnection::open_sqlite(m_sample.db_file());
    const QMap<QString, QStringList> a = dump_all(*sqlite);
    const QMap<QString, QStringList> b = dump_all(*mysql);
    for (auto it = a.begin(); it != a.end(); ++it) {
        // Two empty tables would be equal too, so each SQLite table must have rows before the
        // comparison means anything.
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
        QCOMPARE(b.value(it.key()), it.value());
    }
    // MySQL numbers every row.
    DbCursor *c = mysql->cursor(false);
    c->execute(u"SELECT COUNT(*) FROM titles WHERE id IS NULL"_s);
    QCOMPARE(c->fetchone()->value(0).toInt(), 0);

    // The joined book rows of each title, which MySQL keeps for its counts: the
    // same numbers as the join itself on the SQLite build.
    const auto rows = [](DbCursor *cursor, const QString &sql) {
        cursor->execute(sql);
        QStringList out;
        for (const DbRow &row : cursor->fetchall())
            out << row.value(0).toString() % u':' % row.value(1).toString();
        return out;
    };
    // Counts, for each title id, its rows in titles whose book is mapped to a canonical. A book is
    // matched by src and local name together, because two sources may use the same name. Rows
    // without a title id are left out.
    const QStringList joined =
        rows(sqlite->cursor(false),
             u"SELECT titles.title_id, COUNT(*) FROM titles JOIN local2canonical "
             "ON local2canonical.local = titles.local AND local2canonical.src = titles.src "
             "WHERE titles.title_id IS NOT NULL GROUP BY titles.title_id ORDER BY 1"_s);
    QVERIFY(!joined.isEmpty());
    QCOMPARE(rows(c, u"SELECT title_id, n FROM title_counts ORDER BY 1"_s), joined);

    // The titles' words, each with the titles that the full-text match of that word
    // finds and their kept counts, made under the server's present settings.
    QStringList words;
    for (const QString &title : rows(c, u"SELECT title, 0 FROM titles_distinct"_s)) {
        // Only ASCII letters and digits make up a word, so an accented letter splits one: "Águas
        // De Março" gives guas, de, mar and o.
        static const QRegularExpression ascii_runs(u"[A-Za-z0-9]+"_s);
        for (const QRegularExpressionMatch &m : ascii_runs.globalMatch(title.chopped(2)))
            words << m.captured().toLower();
    }
    // A word counts once however many titles hold it, and the sorted list is then compared
    // directly with the ordered query.
    words.removeDuplicates();
    std::sort(words.begin(), words.end());
    QVERIFY(words.size() > 64); // more than one batch of the builder's statements
    QStringList listed;
    for (const QString &row : rows(c, u"SELECT word, 0 FROM title_match_words ORDER BY 1"_s))
        listed << row.chopped(2);
    QCOMPARE(listed, words);
    for (const QString &word : words) {
        // The LEFT JOIN keeps a title that matches but has no mapped book, with a count of 0. The
        // word can stand in the SQL text as it is, because it holds nothing but ASCII letters and
        // digits and so cannot end the literal.
        const QString matched =
            u"SELECT titles_distinct.title_id, COALESCE(title_counts.n, 0) FROM titles_distinct "
            "LEFT JOIN title_counts ON title_counts.title_id = titles_distinct.title_id "
            "WHERE MATCH(titles_distinct.title) AGAINST('"_s %
            word % u"' IN BOOLEAN MODE) ORDER BY 1"_s;
        QCOMPARE(rows(c, u"SELECT title_id, n FROM title_matches WHERE word = '"_s % word %
                             u"' ORDER BY 1"_s),
                 rows(c, matched));
    }
    // The query gives 1 only when the comment stored on title_matches equals the text that the
    // settings expression yields on the server now.
    c->execute(u"SELECT table_comment = "_s % build_tables::title_match_settings_sql() %
               u" FROM information_schema.tables WHERE table_schema = DATABASE() "
               "AND table_name = 'title_matches'"_s);
    QCOMPARE(c->fetchone()->value(0).toInt(), 1);
}

void TestBtTitleTables::damaged_book_file_keeps_the_database()
{
    // Uses folders of its own, because the test spoils files that the other tests need whole.
    const Folders f = bt_fixture::make_folders(m_dir.filePath(u"damaged"_s));
    QCOMPARE(f.convert(), QString());
    Result r = f.build({u"--all"_s});
    QCOMPARE(r.status, 0);
    QMap<QString, QStringList> before;
    {
        auto conn = DbConnection::open_sqlite(f.db_file());
        // Taken in a scope of its own, so that this connection is closed before the builder works
        // on the same file again.
        before = dump_all(*conn);
    }
    // A change that an unfinished run would show, then a book file that is no gzip.
    QFile l2c(f.data % u"/Index-Sources/User/Local2Canon.txt"_s);
    QVERIFY(l2c.open(QIODevice::Append));
    // Adds one mapping that a finished build would turn into a new local2canonical row. Without
    // it, a database that had been partly rewritten could still equal the old one.
    l2c.write("Another Binder | My Gig Binder\n");
    // Closing writes the buffered line to disk, where the child process will read it.
    l2c.close();
    const QString broken = f.data % u"/Music-Index/Usr-My_Gig_Binder.json.gz"_s;
    // Makes sure that the next line damages a file the converter wrote. With a wrong name it would
    // only add a new file, and the test would prove less.
    QVERIFY(QFile::exists(broken));
    tw_test::write_bytes(broken, "this is no gzip stream");

    r = f.build({u"--all"_s});
    QCOMPARE(r.status, 1);
    // The error must give the full path of the damaged file, so that a user can tell which one to
    // replace.
    QVERIFY2(r.err.contains(broken), qPrintable(r.err));
    auto conn = DbConnection::open_sqlite(f.db_file());
    // Every table must hold exactly the rows of the first build: the failed run may leave neither
    // the added mapping nor an emptied table behind.
    QCOMPARE(dump_all(*conn), before);
}

// A pipe named in the map would block the page count until some writer came, and
// /dev/zero would be read until memory ran out: both are skipped with a warning.
void TestBtTitleTables::special_files_named_in_the_map()
{
    const Folders f = bt_fixture::make_folders(m_dir.filePath(u"special"_s));
    // An ordinary PDF in the same map shows that the build goes on after the two special files.
    bt_fixture::write_pdf(f.music % u"/Real.pdf"_s, 2);
    const QString pipe = f.music % u"/Pipe.pdf"_s;
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(tw_test::try_write_bytes(f.conf % u"/Canonical2File.txt"_s, "Real Book | Real.pdf\n"
                                                                        "Pipe Book | Pipe.pdf\n"
                                                                        "Zero Book | /dev/zero\n"));

    // The command is spelled out instead of going through Folders::build, because prlimit takes
    // the program and its arguments as arguments of its own. The limit of 2147483648 bytes is 2
    // GiB of address space.
    const QStringList build{
        QStringLiteral(TW_EXE), u"build_tables"_s, u"-c"_s, f.conf, u"-u"_s, f.data, u"--all"_s};
#if !defined(__SANITIZE_ADDRESS__)
    // Should /dev/zero be read after all, the run fails for want of memory instead of
    // taking the machine's (the sanitizer's shadow memory needs no such limit).
    const tw_test::Run r =
        tw_test::run_program(u"prlimit"_s, QStringList{u"--as=2147483648"_s} + build,
                             tw_test::RunSetup().env(u"TARNWICK_PACKAGE_DATA"_s, f.pkg));
#else
    const tw_test::Run r = tw_test::run_program(
        build.first(), build.mid(1), tw_test::RunSetup().env(u"TARNWICK_PACKAGE_DATA"_s, f.pkg));
#endif
    // Tested before the exit status, so that a hang is reported as one and not as a failed build.
    QVERIFY2(!r.timed_out, "the build hung on a special file named in the map");
    const QString err = r.err;
    QVERIFY2(r.status == 0, qPrintable(err));
    // A relative name in the map is looked up below the music folder, while an absolute one such
    // as /dev/zero is used as it stands. The warnings show both in full.
    for (const QString &path : {pipe, u"/dev/zero"_s})
        QVERIFY2(has_line(err, u"      WARNING: No page count for "_s % path %
                                   u": Cannot open PDF file '"_s % path %
                                   u"': it is not a regular file"_s),
                 qPrintable(err));
    auto conn = DbConnection::open_sqlite(f.db_file());
    QCOMPARE(bt_fixture::dump(*conn, u"page_count"_s, columns_of(u"page_count"_s)),
             QStringList{u"Real.pdf | 2"_s});
}

void TestBtTitleTables::edge_cases_data()
{
    db_fixture::backend_rows();
}

// A hand-written Music-Index: titles that sort by code point, a title twice in a
// book, books that differ only in case, missing and odd sheets, no title, no file
// and line, a src code that no source has, maps with the formats' corner cases.
void TestBtTitleTables::edge_cases()
{
    QFETCH(QString, backend);
    // Each backend gets its own folder, as the test rewrites files there. The converter is not
    // run, so Music-Index holds only the books written below.
    const Folders f = bt_fixture::make_folders(m_dir.filePath(u"edge-"_s % backend));
    const QString mi = f.data % u"/Music-Index"_s;
    json a;
    a["local"] = "Book A";
    a["source"] = "User";
    a["contents"] = json::array({item("Zebra", "-"), item("apple", "12a"), item("Zebra", "5"),
                                 item(nullptr, "3"), item("Apple", " 7 "),
                                 item("\"Quoted\"", "", nullptr, 0), item("10 Cents", "8"),
                                 item("\xEF\xBC\xA1"
                                      "BC",
                                      "9"),
                                 item("\xF0\x9F\x8E\xB5 Song", "10")});
    // Index 4 is the fifth item, "Apple" on sheet " 7 ". The composer must come out as "Smith John
    // Jr" and the lyricist as "Doe", while the sheet keeps its blanks.
    a["contents"][4]["composer"] = " Smith, John, Jr ";
    a["contents"][4]["lyricist"] = "  Doe  ";
    write_book(mi, u"Usr-Book_A.json.gz"_s, a);
    json upper;
    // The file names also differ only in case, so the test needs a file system that tells them
    // apart; otherwise this book would overwrite the first one.
    upper["local"] = "BOOK A";
    upper["contents"] = json::array({item("Zebra", "1")});
    write_book(mi, u"Usr-BOOK_A.json.gz"_s, upper);
    json other;
    other["local"] = "Other";
    other["contents"] = json::array({item("Zebra", "2")});
    // A book with an unknown src code is still indexed: its rows stand in titles and raw_index,
    // and only the maps, which belong to a configured source, are skipped with a warning.
    write_book(mi, u"Zzz-Other.json.gz"_s, other);
    json orv;
    orv["local"] = "Harbour Lights Vol 1";
    orv["contents"] = json::array({item("Apple", "1")});
    write_book(mi, u"Orv-Harbour_Lights_Vol_1.json.gz"_s, orv);

    const QString user = f.data % u"/Index-Sources/User/"_s;
    // Of these four lines two give rows. "#Hash Book" is a name, as this format has no comments,
    // and the run of blanks in "Book    A" shrinks to one. The line with three fields is skipped
    // with a warning, and the one without a canonical gives no row.
    tw_test::write_bytes(user % u"Local2Canon.txt"_s, "#Hash Book | My Gig Binder\n"
                                                      "Book    A | Recital Pieces\n"
                                                      "Bad | line | x\n"
                                                      "Empty |\n");
    // The comment goes on over the "Still" line, which therefore gives no row. The pair (5, x) is
    // dropped and uses no number, so the offset ids run 0 for (1, 2), 1 for (9, -3), 2 for (12, 4)
    // on the continued line, and 3 for BOOK A.
    tw_test::write_bytes(user % u"Sheet-Offsets.txt"_s, "# a comment that goes on \\\n"
                                                        "Still | (1, 1)\n"
                                                        "Book    A | (1, 2) (5, x) (9, -3) \\\n"
                                                        "   (12, 4)\n"
                                                        "Nothing |\n"
                                                        "BOOK A | (1, 0)\n");
    // A source that is in the index but has no offsets file must cost a warning, not the build.
    QVERIFY(QFile::remove(f.data % u"/Index-Sources/Orvalle/Sheet-Offsets.txt"_s));
    json yt;
    // Two of the four titles are in the index: "Quoted" with two links and apple with none.
    // "APPLE" is not found, because the match minds the case.
    yt["contents"] = json::array(
        {{{"title", "\"Quoted\""},
          {"links", {{{"ytitle", "Q one"}, {"id", "q1"}}, {{"ytitle", "Q two"}, {"id", "q2"}}}}},
         {{"title", "apple"}, {"links", json::array()}},
         {{"title", "Missing Song"}, {"links", {{{"ytitle", "M"}, {"id", "m1"}}}}},
         {{"title", "APPLE"}, {"links", {{{"ytitle", "A"}, {"id", "a1"}}}}}});
    write_book(f.data % u"/YouTube-Index"_s, u"Titles.json.gz"_s, yt);

    Result r = f.build(backend_args(backend) + QStringList{u"--all"_s});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QString &err = r.err;
    // The prior sheet and title in a warning are those of the entry before. The first entry has
    // none and shows the starting values -1 and prior-title; the sixth follows "Apple" on sheet "
    // 7 ", which is given as 7. An offset warning names the physical line on which the joined line
    // begins.
    const QStringList expected_warnings = {
        u"      WARNING: falsey title on line 4 of Usr-Book_A.json.gz"_s,
        u"      WARNING: 'file' not found on line 6 of Usr-Book_A.json.gz"_s,
        u"      WARNING: 'line' not found on line 6 of Usr-Book_A.json.gz"_s,
        u"      WARNING: Missing sheet number for Usr, Book A, prior sheet: -1, prior title: prior-title"_s,
        u"      WARNING: Page number contains non-numerics: <12a>, for Usr, Book A, apple"_s,
        u"      WARNING: Missing sheet number for Usr, Book A, prior sheet: 7, prior title: Apple"_s,
        u"      WARNING: The src code 'Zzz' of the Music-Index folder names no configured index "
        "source, skipped"_s,
        u"      WARNING: Unexpected field count 3 on line 3 of "_s % user %
            u"Local2Canon.txt, line skipped"_s,
        u"      WARNING: Offset pair (5, x) on line 3 of "_s % user %
            u"Sheet-Offsets.txt is not two whole numbers, pair skipped"_s,
        u"      WARNING: Sheet-Offsets file "_s % f.data %
            u"/Index-Sources/Orvalle/Sheet-Offsets.txt of Orvalle not found, skipped"_s,
        u"    Found in titles_distinct: 2"_s,
        u"    Not found in titles_distinct: 2"_s,
    };
    for (const QString &line : expected_warnings)
        QVERIFY2(has_line(err, line), qPrintable(line % u"\n---\n"_s % err));
    // A full build gives only the number of titles it did not find; their names are listed by the
    // single flag tested further down.
    QVERIFY(!has_line(err, u"Missing Song"_s));

    auto conn = open_backend(backend, f);
    QVERIFY(conn);
    const auto rows = [&](const QString &table) {
        return bt_fixture::dump(*conn, table, columns_of(table));
    };
    // In id order: code points, so the fullwidth letter comes before the note,
    // which UTF-16 units would put first.
    DbCursor *c = conn->cursor(false);
    // "Apple" and "apple" must stay two titles on both backends. U+FF21 comes before U+1F3B5 by
    // code point, but in UTF-16 the note starts with the unit D83C, which is smaller than FF21.
    c->execute(u"SELECT title, title_id FROM titles_distinct ORDER BY title_id"_s);
    QStringList distinct;
    for (const DbRow &row : c->fetchall())
        distinct << row.value(0).toString() % u" | "_s % row.value(1).toString();
    QCOMPARE(distinct,
             (QStringList{u"\"Quoted\" | 0"_s, u"10 Cents | 1"_s, u"Apple | 2"_s, u"Zebra | 3"_s,
                          u"apple | 4"_s, u"\uFF21BC | 5"_s, u"\U0001F3B5 Song | 6"_s}));
    // Twelve entries give eleven rows, as the second "Zebra" of Book A is dropped and the first,
    // without a sheet, stays. An empty sheet is stored as an empty text and only "-" as NULL.
    // Books that differ in case keep separate rows.
    QCOMPARE(
        rows(u"titles"_s),
        (QStringList{
            u"Orv | Harbour Lights Vol 1 | 2 | NULL | NULL | 1"_s,
            u"Usr | BOOK A | 3 | NULL | NULL | 1"_s, u"Usr | Book A | 0 | NULL | NULL | "_s,
            u"Usr | Book A | 1 | NULL | NULL | 8"_s,
            u"Usr | Book A | 2 | Smith John Jr | Doe |  7 "_s,
            u"Usr | Book A | 3 | NULL | NULL | NULL"_s, u"Usr | Book A | 4 | NULL | NULL | 12a"_s,
            u"Usr | Book A | 5 | NULL | NULL | 9"_s, u"Usr | Book A | 6 | NULL | NULL | 10"_s,
            u"Usr | Book A | NULL | NULL | NULL | 3"_s, u"Zzz | Other | 3 | NULL | NULL | 2"_s}));
    const QStringList raw = rows(u"raw_index"_s);
    QCOMPARE(raw.size(), 12);
    // The entry without file and line has NULL for both but keeps its title id, while the entry
    // without a title has its file and line and a NULL id.
    QVERIFY(raw.contains(u"Usr | Book A | NULL | NULL | 0"_s));
    QVERIFY(raw.contains(u"Usr | Book A | raw.csv | 1 | NULL"_s));
    const QStringList l2c = rows(u"local2canonical"_s);
    QVERIFY(l2c.contains(u"My Gig Binder | Usr | #Hash Book"_s));
    QVERIFY(l2c.contains(u"Recital Pieces | Usr | Book A"_s));
    // This line comes from the package's own Orvalle map, which the test leaves alone. It is taken
    // in because an Orv book is in the index.
    QVERIFY(l2c.contains(u"Harbour Lights Fake Book | Orv | Harbour Lights Vol 1"_s));
    QCOMPARE(l2c.filter(u"| Usr |"_s).size(), 2);
    QCOMPARE(l2c.filter(u"Zzz"_s).size(), 0);
    QCOMPARE(rows(u"sheet_offsets"_s),
             (QStringList{u"Usr | BOOK A | 1 | 0 | 3"_s, u"Usr | Book A | 1 | 2 | 0"_s,
                          u"Usr | Book A | 12 | 4 | 2"_s, u"Usr | Book A | 9 | -3 | 1"_s}));
    // Both links belong to title id 0, "Quoted". The entry for apple is found but has no links, so
    // it gives no row.
    QCOMPARE(rows(u"title2youtube"_s), (QStringList{u"0 | Q one | q1"_s, u"0 | Q two | q2"_s}));

    // The single flag lists what it does not find.
    r = f.build(backend_args(backend) + QStringList{u"--title2youtube"_s});
    QCOMPARE(r.status, 0);
    QVERIFY2(has_line(r.err, u"Missing Song"_s) && has_line(r.err, u"APPLE"_s), qPrintable(r.err));
    // The title apple was found, if without links, so it must not be among the names listed as
    // missing.
    QVERIFY(!has_line(r.err, u"apple"_s));

    // titles_distinct alone numbers afresh and rebuilds what holds its ids.
    json first;
    first["local"] = "First";
    // "!" sorts before the quotation mark, so this one title moves each existing id up by one.
    // Rows left over from the earlier build would then point to the wrong titles.
    first["contents"] = json::array({item("!", "1")});
    write_book(mi, u"Usr-First.json.gz"_s, first);
    r = f.build(backend_args(backend) + QStringList{u"--titles_distinct"_s});
    QCOMPARE(r.status, 0);
    // Both tables store title ids, so they have to be rebuilt in the same run even though the flag
    // names only titles_distinct.
    QVERIFY(r.err.contains(u"\nBuilding titles\n"_s) &&
            r.err.contains(u"\nBuilding titles2youtube\n"_s));
    QVERIFY(!has_line(r.err, u"Missing Song"_s));
    // "Apple" had id 2 before and has 3 now, and the links of "Quoted" go from 0 to 1. Old ids in
    // either table would fail here.
    QVERIFY(rows(u"titles"_s).contains(u"Usr | Book A | 3 | Smith John Jr | Doe |  7 "_s));
    QCOMPARE(rows(u"title2youtube"_s), (QStringList{u"1 | Q one | q1"_s, u"1 | Q two | q2"_s}));
}

QTEST_MAIN(TestBtTitleTables)
#include "test_title_tables.moc"
