/*
 * Builds text reports on the contents of a music index database and sends them over the signal bus
 * as rows for a table. The entry point shows the Reports tab, looks the report up by key in a
 * fixed table of functions and runs it on a database cursor. The report functions share a pattern:
 * they start with a heading, add a line for each result and, when the result is empty, say so.
 * Rows stay plain structs until the end, when they become variants and the headings become bold
 * items. An exception from a report turns into a message and a single row in place of the report.
 */
#include "search/fb_menu_stats.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "search/search_signals.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QStandardItem>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace fb_menu_stats {

namespace {

using Rows = std::vector<ReportRow>;

const QString none_found = u"    None found"_s;

// The flag set here is what later makes do_menu_stats send the name as a bold item instead of a
// text.
ReportRow heading(const QString &text)
{
    return {text, {}, true};
}

ReportRow plain(const QString &name, const QString &value = {})
{
    return {name, value, false};
}

// A cell of a result: a count as its decimal digits, a text as it is, NULL as the
// empty text.
QString cell(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

// Reads the whole result before it returns, so a report can use the same cursor for its next
// statement.
std::vector<DbRow> select(DbCursor *cursor, const QString &statement)
{
    cursor->execute(statement);
    return cursor->fetchall();
}

qint64 count_of(DbCursor *cursor, const QString &statement)
{
    const std::vector<DbRow> rows = select(cursor, statement);
    // A result without rows counts as 0; otherwise the first column of the first row is the count.
    return rows.empty() ? 0 : rows.front().value(0).toLongLong();
}

// The join of the title counts: a title counts under each canonical-to-file row of
// its book's canonical name.
const QString titles_with_files =
    u"FROM titles "
    "JOIN titles_distinct ON titles_distinct.title_id = titles.title_id "
    "JOIN local2canonical ON local2canonical.src = titles.src "
    "AND local2canonical.local = titles.local "
    "JOIN canonical2file ON canonical2file.canonical = local2canonical.canonical "_s;

// The title counts of each pair of canonical name and src, with no order.
const QString canon_src_counts =
    u"SELECT local2canonical.canonical, local2canonical.src, COUNT(*) AS title_count "
    "FROM local2canonical "
    "JOIN titles ON titles.src = local2canonical.src AND titles.local = local2canonical.local "
    "GROUP BY local2canonical.canonical, local2canonical.src "_s;

// The second argument is the number of rows the report wrote before its results, heading and notes
// together. If the size still equals it, nothing was found. A report that gains or loses a note
// line must change the number it passes.
void add_none_found(Rows &rows, qsizetype before)
{
    if (std::ssize(rows) == before)
        rows.push_back(plain(none_found));
}

Rows db_stats(DbCursor *cursor)
{
    // An entry fills either the table or the statement. An empty table name is the sign to use the
    // statement.
    struct Entry {
        QString label;
        QString table;     // counted whole, when given
        QString statement; // otherwise
    };
    // The order here is the order of the lines in the report. Indexed files are counted by
    // canonical name, so a book indexed by several srcs counts once, and a book without titles
    // does not count. The subquery carries an alias because MySQL refuses a derived table without
    // one.
    const std::vector<Entry> database_tables{
        {u"All Music Files"_s, u"music_files"_s, {}},
        {u"Indexed Music Files"_s,
         {},
         u"SELECT COUNT(*) FROM (SELECT local2canonical.canonical FROM titles "
         "JOIN local2canonical ON local2canonical.src = titles.src "
         "AND local2canonical.local = titles.local "
         "GROUP BY local2canonical.canonical) AS indexed_books"_s},
        {u"Titles in Indexed Music Files"_s, u"titles"_s, {}},
        {u"Distinct Titles in Indexed Music Files"_s, u"titles_distinct"_s, {}},
        {u"Titles in Indexed Music Files With Composer"_s,
         {},
         u"SELECT COUNT(*) FROM titles WHERE composer IS NOT NULL"_s},
        {u"Titles in Indexed Music Files With Lyricist"_s,
         {},
         u"SELECT COUNT(*) FROM titles WHERE lyricist IS NOT NULL"_s},
        {u"Titles in Audio Files"_s, u"audio_files"_s, {}},
        {u"Titles in Audio Files With Artist"_s,
         {},
         u"SELECT COUNT(*) FROM audio_files WHERE artist IS NOT NULL"_s},
        {u"Titles in Audio Files With Album"_s,
         {},
         u"SELECT COUNT(*) FROM audio_files WHERE album IS NOT NULL"_s},
        {u"Titles in Midi Files"_s, {}, u"SELECT COUNT(*) FROM midi_files"_s},
        {u"Titles in ChordPro Files"_s, {}, u"SELECT COUNT(*) FROM chordpro_files"_s},
        {u"Titles in JJazzLab Files"_s, {}, u"SELECT COUNT(*) FROM jjazz_files"_s},
        {u"Titles in YouTube Files"_s, {}, u"SELECT COUNT(*) FROM title2youtube"_s},
        {u"Distinct Titles in Indexed Music Files Matching Titles in YouTube Files"_s,
         {},
         u"SELECT COUNT(*) FROM title2youtube "
         "JOIN titles_distinct ON titles_distinct.title_id = title2youtube.title_id"_s},
        {u"Distinct Titles in Indexed Music Files Matching Titles in Audio Files"_s,
         {},
         u"SELECT COUNT(*) FROM titles_distinct "
         "JOIN audio_files ON audio_files.title = titles_distinct.title"_s},
        {u"Rows in canonical2file table"_s, {}, u"SELECT COUNT(*) FROM canonical2file"_s},
        {u"Rows in canonicals table"_s, {}, u"SELECT COUNT(*) FROM canonicals"_s},
        {u"Rows in local2canonical table"_s, {}, u"SELECT COUNT(*) FROM local2canonical"_s},
        {u"Rows in raw_index table"_s, {}, u"SELECT COUNT(*) FROM raw_index"_s},
        {u"Rows in sheet_offsets table"_s, {}, u"SELECT COUNT(*) FROM sheet_offsets"_s},
        {u"Rows in src_priority table"_s, {}, u"SELECT COUNT(*) FROM src_priority"_s},
    };
    Rows rows{heading(u"Overall Statistics:"_s)};
    for (const Entry &e : database_tables) {
        // Each entry runs as a statement of its own, so one table that cannot be read ends the
        // whole report with an exception.
        const QString statement =
            e.table.isEmpty() ? e.statement : u"SELECT COUNT(*) FROM "_s % e.table;
        rows.push_back(plain(u"   "_s % e.label, QString::number(count_of(cursor, statement))));
    }
    return rows;
}

Rows title_count_canon_src(DbCursor *cursor)
{
    Rows rows{heading(u"Title Count by Src and Canonical for Indexed Music Files:"_s)};
    // The canonical name is selected first but shown last: a result row of name "Book", src "abc"
    // and count 12 becomes the name "   (abc)   Book" with the value "12". Books with no row in
    // canonical2file drop out, as the joins are inner ones.
    const auto found = select(cursor, u"SELECT local2canonical.canonical, titles.src, COUNT(*) "_s %
                                          titles_with_files %
                                          u"GROUP BY local2canonical.canonical, titles.src "
                                          "ORDER BY local2canonical.canonical, titles.src"_s);
    for (const DbRow &r : found)
        rows.push_back(plain(u"   ("_s % cell(r[1]) % u")   "_s % cell(r[0]), cell(r[2])));
    add_none_found(rows, 1);
    return rows;
}

Rows title_count_src(DbCursor *cursor)
{
    Rows rows{heading(u"Title Count by Src for Indexed Music Files:"_s)};
    // Uses the same joins as the count by src and canonical, so the figures of the two reports
    // agree: the counts of one src there add up to its line here.
    const auto found = select(cursor, u"SELECT titles.src, COUNT(*) "_s % titles_with_files %
                                          u"GROUP BY titles.src ORDER BY titles.src"_s);
    for (const DbRow &r : found)
        rows.push_back(plain(u"   "_s % cell(r[0]), cell(r[1])));
    add_none_found(rows, 1);
    return rows;
}

Rows title_coverage_by_canonical(DbCursor *cursor)
{
    Rows rows{
        heading(u"Title Coverage (title-count/page-count) by Src and Canonical for Indexed "
                "Music Files:"_s),
        plain(u"    Coverage can exceed 100% because of multiple titles per page."_s),
        plain(u"    Coverage can be less than 100% because of front and back matter, photos, "
              "etc."_s),
        plain(u"    Coverage can be in the mid-range because of partial src coverage."_s),
    };
    // The count and the page count come as integers and the percentage is worked
    // out here: a division in SQL rounds differently on the two back ends, and an
    // ungrouped page count is refused by a strict MySQL.
    const auto found =
        select(cursor, u"SELECT local2canonical.canonical, titles.src, COUNT(*), "
                       "MAX(page_count.page_count) "_s %
                           titles_with_files %
                           u"JOIN page_count ON page_count.file = canonical2file.file "
                           "JOIN src_priority ON src_priority.src = titles.src "
                           "GROUP BY local2canonical.canonical, titles.src "
                           "ORDER BY local2canonical.canonical, titles.src"_s);
    for (const DbRow &r : found) {
        // A NULL page count reads as 0 here and so leaves the value empty, which also keeps a zero
        // divisor away from coverage_percent. With 150 titles on 120 pages the line shows 125%.
        const qint64 pages = r[3].toLongLong();
        // A book without pages has no coverage to show.
        const QString value =
            pages > 0 ? QString::number(coverage_percent(r[2].toLongLong(), pages)) % u'%'
                      : QString();
        rows.push_back(plain(u"        ("_s % cell(r[1]) % u")  "_s % cell(r[0]), value));
    }
    // Four rows stand before the results: the heading and the three notes.
    add_none_found(rows, 4);
    return rows;
}

// A canonical name and its srcs with their counts, gathered in the order given.
struct CanonSrcs {
    QString canonical;
    // Each entry is finished text, such as "abc: 12", ready to be joined with commas.
    QStringList srcs;
};

// Groups rows of name, src and count by name, and keeps both names and srcs in order of first
// appearance, so the ORDER BY of the caller's statement decides the outcome. Rows (A, x, 5), (B,
// y, 3), (A, z, 2) give A with "x: 5" and "z: 2", then B with "y: 3".
std::vector<CanonSrcs> gather(const std::vector<DbRow> &found)
{
    std::vector<CanonSrcs> out;
    // Maps a name to its position in the output. A position stays valid when the vector grows,
    // where a pointer or reference to an element would not.
    QHash<QString, size_t> index;
    for (const DbRow &r : found) {
        const QString canonical = cell(r[0]);
        auto at = index.constFind(canonical);
        if (at == index.constEnd()) {
            // The size is taken before the push below, so it is the position the new entry will
            // get.
            at = index.insert(canonical, out.size());
            out.push_back({canonical, {}});
        }
        out[*at].srcs << (cell(r[1]) % u": "_s % cell(r[2]));
    }
    return out;
}

// Expects rows to hold only the heading, since the check for an empty result compares against 1.
void add_coverage_rows(Rows &rows, const std::vector<CanonSrcs> &names)
{
    for (const CanonSrcs &n : names)
        rows.push_back(plain(u"   "_s % n.canonical, n.srcs.join(u", "_s)));
    add_none_found(rows, 1);
}

Rows canon_coverage_alpha(DbCursor *cursor)
{
    Rows rows{heading(u"Coverage of Canonical Books Ordered by Canonical Name:"_s)};
    // Ordering by name and then src puts a book's rows together and its srcs in order, which
    // gather then keeps.
    add_coverage_rows(
        rows, gather(select(cursor, canon_src_counts % u"ORDER BY local2canonical.canonical, "
                                                       "local2canonical.src"_s)));
    return rows;
}

Rows canon_coverage_count(DbCursor *cursor)
{
    Rows rows{heading(u"Coverage of Canonical Books Ordered Index Source Count:"_s)};
    // Descending counts mean that gather lists each book's largest src first and the books
    // themselves by their largest count. The sort below builds on that order.
    std::vector<CanonSrcs> names =
        gather(select(cursor, canon_src_counts % u"ORDER BY title_count DESC"_s));
    // The sort must be stable: books with the same number of srcs keep the order by largest count
    // from the statement. A book with three srcs comes before one with two, however many titles
    // the latter has.
    std::stable_sort(names.begin(), names.end(), [](const CanonSrcs &a, const CanonSrcs &b) {
        return a.srcs.size() > b.srcs.size();
    });
    add_coverage_rows(rows, names);
    return rows;
}

Rows canon_missing_in_c2f(DbCursor *cursor)
{
    Rows rows{heading(u"Canonical Names in Canonical Missing in Canonical2File:"_s),
              plain(u"Review to identify files in your library not yet linked to canonicals."_s)};
    // The left join keeps canonicals that have no partner and gives them a NULL file, and the
    // WHERE clause leaves just those. A partner row whose own file is NULL is listed too.
    const auto found = select(cursor, u"SELECT canonicals.canonical FROM canonicals "
                                      "LEFT JOIN canonical2file "
                                      "ON canonical2file.canonical = canonicals.canonical "
                                      "WHERE canonical2file.file IS NULL"_s);
    for (const DbRow &r : found)
        rows.push_back(plain(u"   "_s % cell(r[0])));
    // Two rows stand before the results, the heading and the note.
    add_none_found(rows, 2);
    return rows;
}

Rows c2f_missing_in_canon(DbCursor *cursor)
{
    Rows rows{heading(u"Canonical Names in Canonical2File Missing in Canonical:"_s)};
    // The same join the other way round. There is no grouping, so a name with several rows in
    // canonical2file is listed once for each of them.
    const auto found = select(cursor, u"SELECT canonical2file.canonical FROM canonical2file "
                                      "LEFT JOIN canonicals "
                                      "ON canonicals.canonical = canonical2file.canonical "
                                      "WHERE canonicals.canonical IS NULL"_s);
    for (const DbRow &r : found)
        rows.push_back(plain(u"   "_s % cell(r[0])));
    add_none_found(rows, 1);
    return rows;
}

Rows canon_missing_in_l2c(DbCursor *cursor)
{
    Rows rows{heading(u"Canonical Names in Local2Canonical Missing in Canonical:"_s)};
    const auto found =
        select(cursor, u"SELECT local2canonical.canonical, local2canonical.src, "
                       "local2canonical.local FROM local2canonical "
                       "LEFT JOIN canonicals ON canonicals.canonical = local2canonical.canonical "
                       "WHERE canonicals.canonical IS NULL"_s);
    // The padding lines up src and local name for short values: "ab" becomes "ab" and one blank.
    // Longer values are not cut, they only push the rest to the right.
    for (const DbRow &r : found)
        rows.push_back(plain(u"   "_s % cell(r[0]), cell(r[1]).leftJustified(3) % u"   "_s %
                                                        cell(r[2]).leftJustified(20)));
    add_none_found(rows, 1);
    return rows;
}

// An existing regular file (links followed) that this process may read.
bool readable_file(const QString &path)
{
    // The isFile test keeps out directories, which access alone would accept. access judges by the
    // real user id of the process, and encodeName turns the path into the bytes the file system
    // uses.
    return QFileInfo(path).isFile() && ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

Rows c2f_missing_in_music(DbCursor *cursor)
{
    Rows rows{heading(u"Files in Canonical2File Missing in Music Library:"_s)};
    const auto found = select(cursor, u"SELECT file FROM canonical2file"_s);
    const Config *conf = Store().conf();
    // Without a configuration the root is the empty text, and the stored names are joined to that.
    const QString root = conf ? conf->val_text(u"music_file_root"_s) : QString();
    for (const DbRow &r : found) {
        const QString stored = cell(r[0]);
        // Each row costs a look at the file system, so the time this report takes grows with the
        // table and the speed of the disk. A file that exists but cannot be read is listed like a
        // missing one.
        if (!readable_file(Config::join_path(root, stored)))
            rows.push_back(plain(u"   "_s % stored));
    }
    add_none_found(rows, 1);
    return rows;
}

Rows canon_names(DbCursor *cursor)
{
    Rows rows{heading(u"Canonical Book Names:"_s)};
    const auto found = select(cursor, u"SELECT canonical FROM canonicals ORDER BY canonical"_s);
    for (const DbRow &r : found)
        rows.push_back(plain(cell(r[0])));
    // Names in this report are not indented, so it writes its own unindented line for an empty
    // result instead of calling add_none_found.
    if (rows.size() == 1)
        rows.push_back(plain(u"None found"_s));
    return rows;
}

Rows top_forty(DbCursor *cursor)
{
    Rows rows{heading(u"Top 100 Titles in Music Index Ordered by Frequency:"_s)};
    // Grouping is by the title's text, so different ids with the same text would be counted
    // together. Titles with equal counts come in whatever order the database returns them, also at
    // the cut made by the limit.
    const auto found =
        select(cursor, u"SELECT titles_distinct.title, COUNT(*) AS title_count FROM titles "
                       "JOIN titles_distinct ON titles_distinct.title_id = titles.title_id "
                       "GROUP BY titles_distinct.title ORDER BY title_count DESC LIMIT 102"_s);
    for (const DbRow &r : found)
        rows.push_back(plain(u"    "_s % cell(r[0]), cell(r[1])));
    add_none_found(rows, 1);
    return rows;
}

// Pairs the key a caller passes with the function that builds the report.
struct Report {
    const char16_t *key;
    Rows (*run)(DbCursor *);
};

// In the order "all" runs them.
const std::vector<Report> &reports()
{
    // This table is the one place where keys are bound to functions: an entry added here also
    // appears in report_keys and in the "all" run.
    static const std::vector<Report> table{
        {u"database", db_stats},
        {u"title-count-canon-src", title_count_canon_src},
        {u"title-count-src", title_count_src},
        {u"title-coverage-by-canonical", title_coverage_by_canonical},
        {u"canon-coverage-alpha", canon_coverage_alpha},
        {u"canon-coverage-count", canon_coverage_count},
        {u"canon-missing-c2f", canon_missing_in_c2f},
        {u"c2f-missing-canon", c2f_missing_in_canon},
        {u"canon-missing-l2c", canon_missing_in_l2c},
        {u"canon-missing-music", c2f_missing_in_music},
        {u"canonical-names", canon_names},
        {u"top-forty", top_forty},
    };
    return table;
}

QString error_text(const std::exception &e)
{
    QString text = QString::fromUtf8(e.what());
    // Only database errors carry a statement. It is appended when there is one, so that the
    // message shows which query failed.
    if (const auto *db = dynamic_cast<const DbError *>(&e); db && !db->statement().isEmpty())
        text += u" (statement: "_s % db->statement() % u')';
    return text;
}

} // namespace

QStringList report_keys()
{
    // "all" has no entry in the table; report_rows handles it itself, so it is added by hand.
    QStringList keys{u"all"_s};
    for (const Report &r : reports())
        keys << QString::fromUtf16(r.key);
    return keys;
}

// For a single key the loop returns at the match, and an unknown key falls out of the loop with no
// rows. For "all" an exception from one report leaves the function, and the rows gathered before
// it are lost with it.
std::vector<ReportRow> report_rows(const QString &report, DbCursor *cursor)
{
    Rows rows;
    for (const Report &r : reports()) {
        if (report == u"all"_s) {
            // The blank row goes between reports: before the first one rows is still empty, so the
            // list does not start with a blank.
            if (!rows.empty())
                rows.push_back(plain({}));
            const Rows one = r.run(cursor);
            rows.insert(rows.end(), one.begin(), one.end());
        } else if (report == QString::fromUtf16(r.key)) {
            return r.run(cursor);
        }
    }
    return rows;
}

// The caller owns the returned item. The font family comes from the application's font, so a
// QGuiApplication must exist; only size and weight are set here.
QStandardItem *getTitle(const QString &text)
{
    auto *item = new QStandardItem(text);
    QFont font = QGuiApplication::font();
    font.setPointSize(10);
    font.setBold(true);
    item->setFont(font);
    return item;
}

// Rounds to the nearest whole percent and takes exact halves to the even neighbour, in integers
// alone. 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38, and 2 of 3 gives 67. pages must
// not be zero, and the rounding assumes that neither number is negative.
qint64 coverage_percent(qint64 titles, qint64 pages)
{
    const qint64 numerator = titles * 100;
    qint64 quotient = numerator / pages;
    // Comparing twice the remainder with the divisor tests for a half without fractions: for 3 of
    // 8 the remainder of 300 / 8 is 4, and 2 * 4 equals 8, an exact half.
    const qint64 twice_rest = 2 * (numerator % pages);
    if (twice_rest > pages || (twice_rest == pages && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

void do_menu_stats(const QString &report)
{
    // The tab is brought up before the report runs, so it shows in the failure case as well.
    store_hooks::selectTab(MT::Reports);
    store_hooks::setTabVisible(MT::Reports, true);

    Rows rows;
    try {
        // The cursor is fetched inside the try, so an exception raised while getting it is
        // reported like a failing query.
        rows = report_rows(report, FB::dc());
    } catch (const std::exception &e) {
        // A report that fails (a table the database lacks, a lost connection) is
        // no reason to end the application: the user is told, and the table says
        // which report went wrong.
        const QString error = error_text(e);
        // The box text contains markup of its own, so the report name and the error are escaped; a
        // "<" in a statement would otherwise be read as a tag. The console line and the table row
        // use the raw text.
        const QString box = u"The report \""_s % report.toHtmlEscaped() %
                            u"\" could not be made:<br>"_s % error.toHtmlEscaped();
        // A false result from msgWarn sends the message to standard error instead.
        if (!store_hooks::msgWarn(box))
            tw_io::print_line(stderr,
                              u"The report \""_s % report % u"\" could not be made: "_s % error);
        rows = {plain(u"Report \""_s % report % u"\" failed: "_s % error)};
    }

    // The table copies each heading cell, so the cells need live only through the
    // emission, which delivers at once.
    std::vector<std::unique_ptr<QStandardItem>> headings;
    // Each payload element is one row of two cells, name and value. An empty report still sends an
    // empty payload.
    QVariantList payload;
    for (const ReportRow &r : rows) {
        QVariant name = r.name;
        if (r.heading) {
            // The vector owns the item and the payload holds a bare pointer to it. Growth of the
            // vector moves the owners but not the items, so pointers already stored stay valid.
            headings.emplace_back(getTitle(r.name));
            name = QVariant::fromValue(headings.back().get());
        }
        // The row is wrapped in a QVariant because appending a bare list to a QVariantList would
        // splice its cells in one by one and lose the row.
        payload << QVariant(QVariantList{name, r.value});
    }
    SigMan *bus = Store().sigman();
    // This throw lies outside the try above, so it reaches the caller instead of becoming a row in
    // the table.
    if (!bus)
        throw TracedError(u"The reports need the bus, and the Store holds none"_s);
    // The payload is wrapped once more for the same reason as the rows: the slot gets one argument
    // holding the whole list, not one argument per row.
    bus->emit_signal(QString::fromUtf16(search_signals::sig_update_reports_table),
                     {QVariant(payload)});
}

} // namespace fb_menu_stats
