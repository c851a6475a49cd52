/*
 * Compares the page numbers that different index sources give for the same title, and reports
 * where they disagree or where a source lacks a title. main reads the options, starts the
 * services, opens the database and hands the cursor either to the canonical listing or to a
 * Comparison. The comparison reads all joined title rows in title order, cuts them into runs of
 * one title, turns sheets into pages and collects the findings per canonical in member maps. The
 * reports are printed from those maps afterwards. The order matters: the partial-coverage summary
 * uses counts that are made only while the canonicals are printed.
 */
#include "index/diff_index.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_services.h"
#include "core/tw_text.h"
#include "index/build_tables/build_tables.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace diff_index {

namespace {

// Columns are as wide as a reader sees them, in characters.
QString right(const QString &text, int width)
{
    return tw_text::right_justified(text, width);
}

QString left(const QString &text, int width)
{
    return tw_text::left_justified(text, width);
}

// Canonical names in code-point order, the order in which SQLite gives the titles.
template <class V> using ByCanonical = std::map<QString, V, tw_text::CodePointLess>;

QString count_line(int count, const QString &canonical)
{
    return u"  "_s % right(QString::number(count), 4) % u' ' % canonical;
}

// A map that keeps its keys in the order in which each first got a value; the
// reports list canonicals and srcs in that order.
template <class V> class FirstSeen {
public:
    // Adds a default value for a new key. The returned reference points into the vector, so it
    // holds only until the next new key is added to the same map.
    V &operator[](const QString &key)
    {
        auto it = m_index.constFind(key);
        if (it != m_index.constEnd())
            return m_items[static_cast<size_t>(it.value())].second;
        // The size before the append is the position the new item gets, so the index must be
        // written first.
        m_index.insert(key, static_cast<qsizetype>(m_items.size()));
        m_items.emplace_back(key, V{});
        return m_items.back().second;
    }
    // Looks up without adding an entry; null means the key never got a value.
    const V *find(const QString &key) const
    {
        auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr
                                        : &m_items[static_cast<size_t>(it.value())].second;
    }
    const std::vector<std::pair<QString, V>> &items() const { return m_items; }

private:
    // Positions in m_items. They stay right because items are only appended, never removed or
    // reordered.
    QHash<QString, qsizetype> m_index;
    std::vector<std::pair<QString, V>> m_items;
};

// One title row that has a page, with the page kept as text for the report and turned into a
// number only for the comparison.
struct Element {
    QString page;
    QString sheet;
    QString src;
    QString local;
};

// One title under one canonical, with the srcs that gave a page for it. A src whose rows were all
// skipped for want of a page is not in the set.
struct Coverage {
    QString title;
    QSet<QString> srcs;
};

// One title whose pages differ. first_sheet is the sheet of its first element in query order and
// serves only to sort the report.
struct MismatchDetail {
    QString title;
    QString first_sheet;
    std::vector<Element> elements;
};

// Running total of the distances from the mean page. An entry is created only when a distance is
// added to it, so number is at least 1 wherever the average is worked out.
struct Difference {
    double sum = 0;
    int number = 0;
};

struct Row {
    QString title;
    QString src;
    QString local;
    QString sheet;
    QString canonical;
};

// A NULL column becomes a null string; any other value is turned into text, whatever its column
// type.
QString text_of(const DbRow &row, const QString &name)
{
    const QVariant v = row.value(name);
    return v.isNull() ? QString() : v.toString();
}

// The findings of one comparison run.
class Comparison {
public:
    Comparison(bool summary, bool verbose, bool page_summary)
        : m_summary(summary), m_verbose(verbose), m_page_summary(page_summary)
    {}

    // Without a canonical, the rows of all canonicals are compared. The findings add up in the
    // members and are not cleared at the start, so one object serves one run.
    void run(DbCursor &dc, const std::optional<QString> &canonical);

private:
    void compare_title(const std::vector<Row> &rows);
    void print_heading(const QString &canonical, bool &printed) const;
    void print_canonical(const QString &canonical);

    bool m_summary;
    bool m_verbose;
    bool m_page_summary;

    // Each canonical met in the rows, even one for which no row had a page; print_canonical passes
    // over those.
    QSet<QString> m_canonicals;
    QMap<QString, std::vector<Coverage>> m_coverage;
    FirstSeen<int> m_mismatch_count;
    QMap<QString, std::vector<MismatchDetail>> m_mismatch_detail;
    // Filled by print_canonical, so it is empty until the canonicals have been printed.
    ByCanonical<int> m_partial_count;
    FirstSeen<FirstSeen<Difference>> m_differences;
    int m_matches = 0;
    int m_mismatches = 0;
};

void Comparison::run(DbCursor &dc, const std::optional<QString> &canonical)
{
    // Title ids and srcs break the ties of the title order, so that the rows of one
    // title stay together even where the back end compares titles without case,
    // and every run of the same data lists them alike.
    QString query = u"SELECT titles_distinct.title AS title, titles.src AS src, "
                    "titles.local AS local, titles.sheet AS sheet, "
                    "local2canonical.canonical AS canonical "
                    "FROM titles "
                    "JOIN titles_distinct ON titles_distinct.title_id = titles.title_id "
                    "JOIN local2canonical ON local2canonical.src = titles.src "
                    "AND local2canonical.local = titles.local "_s;
    QVariantList params;
    if (canonical) {
        query += u"WHERE local2canonical.canonical = %s "_s;
        params << *canonical;
    }
    query += u"ORDER BY titles_distinct.title, titles_distinct.title_id, titles.src, "
             "titles.local, titles.sheet"_s;
    // Every row is read before the first page look-up, which reuses the cursor.
    dc.execute(fb_utils::fix_query(query), params);
    std::vector<Row> rows;
    for (const DbRow &r : dc.fetchall())
        rows.push_back({text_of(r, u"title"_s), text_of(r, u"src"_s), text_of(r, u"local"_s),
                        text_of(r, u"sheet"_s), text_of(r, u"canonical"_s)});

    // Cuts the rows into runs of one title. With titles A, A, B the first pass takes rows 0 and 1
    // (end = 2), the second row 2 (end = 3). The test is exact, so titles that differ only in case
    // are compared apart. No rows means no passes.
    for (size_t i = 0; i < rows.size();) {
        size_t end = i + 1;
        while (end < rows.size() && rows[end].title == rows[i].title)
            ++end;
        compare_title(std::vector<Row>(rows.begin() + static_cast<std::ptrdiff_t>(i),
                                       rows.begin() + static_cast<std::ptrdiff_t>(end)));
        i = end;
    }

    if (m_summary) {
        tw_io::out_line(u"Matches: "_s % QString::number(m_matches) % u", Mis-Matches: "_s %
                        QString::number(m_mismatches));
        tw_io::out_line(u"Page mismatches by canonical:"_s);
        tw_io::out_line(u"Mismatches occur because sheet offset misalignment or errors in incoming "
                        "index data."_s);
        // Sorts a copy, lowest count first. Canonicals with equal counts stay in first-seen order:
        // A 3, B 1, C 1 is listed as B, C, A.
        std::vector<std::pair<QString, int>> counts = m_mismatch_count.items();
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto &a, const auto &b) { return a.second < b.second; });
        for (const auto &[name, count] : counts)
            tw_io::out_line(count_line(count, name));
        tw_io::out_line(QString());
    }

    // A QSet has no fixed order, so the names are sorted to make the output the same from run to
    // run.
    QStringList sorted(m_canonicals.begin(), m_canonicals.end());
    std::sort(sorted.begin(), sorted.end(), tw_text::CodePointLess{});
    // Runs whatever the options are, because this loop also makes the partial-coverage counts that
    // the summary below prints.
    for (const QString &name : sorted)
        print_canonical(name);

    if (m_summary) {
        tw_io::out_line(u"Partial coverage by canonical:"_s);
        tw_io::out_line(u"Partial coverage occurs because of differences in spelling of titles or "
                        "missing titles."_s);
        // The map holds the canonicals sorted; a stable sort keeps that order among
        // equal counts.
        std::vector<std::pair<QString, int>> counts(m_partial_count.begin(), m_partial_count.end());
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto &a, const auto &b) { return a.second < b.second; });
        for (const auto &[name, count] : counts)
            tw_io::out_line(count_line(count, name));
    }

    if (m_page_summary) {
        tw_io::out_line(
            u"Summary of differences in page numbers for given title by canonical and src "
            "for canonicals with mismatches:"_s);
        for (const auto &[name, by_src] : m_differences.items()) {
            tw_io::out_line(name);
            for (const auto &[src, diff] : by_src.items())
                tw_io::out_line(u"   "_s % src % u": titles with mismatches: "_s %
                                QString::number(diff.number) % u", avg difference: "_s %
                                tw_text::fixed_decimals(diff.sum / diff.number, 2));
            tw_io::out_line(QString());
        }
    }
}

// Takes the rows of a single title. They are grouped by canonical first, since one title can stand
// in several books, and pages are compared only within one book.
void Comparison::compare_title(const std::vector<Row> &rows)
{
    const FB *fb = Store().fb();
    ByCanonical<std::vector<Element>> groups;
    for (const Row &row : rows) {
        m_canonicals.insert(row.canonical);
        const std::optional<QString> page = fb->get_page_from_sheet(row.sheet, row.src, row.local);
        if (!page) {
            tw_io::err_line(u"get_page_from_sheet() returned None, sheet: '"_s % row.sheet %
                            u"', title: '"_s % row.title % u"', src: '"_s % row.src %
                            u"', local: '"_s % row.local % u"', skipping."_s);
            // The skipped row counts neither as a match nor as coverage. If it was the src's only
            // row for this title, the src is later reported as missing the title.
            continue;
        }
        groups[row.canonical].push_back({*page, row.sheet, row.src, row.local});
    }

    // A group exists only once an element was put in it, so front() and the division by the number
    // of pages below always have something to work on.
    for (const auto &[canonical, elements] : groups) {
        Coverage entry{rows.front().title, {}};
        for (const Element &e : elements)
            entry.srcs.insert(e.src);
        m_coverage[canonical].push_back(entry);

        std::vector<double> pages;
        // Compared as numbers, so "7" and "07" are equal. Text that is not a number becomes 0.
        for (const Element &e : elements)
            pages.push_back(e.page.toDouble());
        // A title with a single row is equal to itself and so counts as a match.
        const bool all_equal = std::all_of(pages.begin(), pages.end(),
                                           [&pages](double p) { return p == pages.front(); });
        if (all_equal) {
            ++m_matches;
            continue;
        }
        ++m_mismatches;
        // Each src is measured against the mean of all rows, as no source is taken to be the right
        // one. Pages 10, 10 and 13 give a mean of 11, so the three rows add 1, 1 and 2 to their
        // srcs.
        double mean = 0;
        for (const double p : pages)
            mean += p;
        mean /= static_cast<double>(pages.size());
        // This reference stays good through the loop because only the inner map grows there, not
        // m_differences.
        FirstSeen<Difference> &by_src = m_differences[canonical];
        for (size_t i = 0; i < elements.size(); ++i) {
            // Fetched anew for each element, since a new src can move the entries already stored.
            Difference &d = by_src[elements[i].src];
            d.sum += std::fabs(mean - pages[i]);
            d.number += 1;
        }
        // Goes up by one for the title, however many of its rows disagree.
        m_mismatch_count[canonical] += 1;
        m_mismatch_detail[canonical].push_back(
            {rows.front().title, elements.front().sheet, elements});
    }
}

// Prints the heading on the first call only. The caller keeps the flag, so a canonical with
// nothing to show gets no heading, and one with both mismatches and gaps gets a single one.
void Comparison::print_heading(const QString &canonical, bool &printed) const
{
    if (printed)
        return;
    printed = true;
    tw_io::out_line(QString(80, u'='));
    tw_io::out_line(canonical);
    tw_io::out_line(QString(80, u'='));
}

// Prints the mismatches and then the coverage gaps of one canonical. Without the verbose option it
// prints nothing, but still counts the gaps.
void Comparison::print_canonical(const QString &canonical)
{
    const auto coverage = m_coverage.constFind(canonical);
    if (coverage == m_coverage.constEnd())
        return;
    bool heading = false;

    // Uses find because the index operator would add an entry with count 0.
    if (m_verbose && m_mismatch_count.find(canonical)) {
        print_heading(canonical, heading);
        std::vector<MismatchDetail> details = m_mismatch_detail.value(canonical);
        // By the number of the first sheet; a sheet that is no whole number (never
        // one with a page, as it stands) goes after the numbered ones.
        auto key = [](const MismatchDetail &d) {
            bool ok = false;
            const qint64 n = d.first_sheet.trimmed().toLongLong(&ok);
            // False sorts before true, so unnumbered sheets come last. Sheets "12", "x" and "5"
            // give (false, 12), (true, 0) and (false, 5), and are listed as 5, 12, x.
            return std::pair<bool, qint64>(!ok, ok ? n : 0);
        };
        std::stable_sort(
            details.begin(), details.end(),
            [&key](const MismatchDetail &a, const MismatchDetail &b) { return key(a) < key(b); });
        for (const MismatchDetail &d : details) {
            tw_io::out_line(u"   "_s % d.title);
            std::vector<Element> elements = d.elements;
            // The rows came ordered by title id before src, so a title with several ids can have
            // its srcs mixed. Rows of the same src keep their query order.
            std::stable_sort(elements.begin(), elements.end(),
                             [](const Element &a, const Element &b) { return a.src < b.src; });
            for (const Element &e : elements)
                tw_io::out_line(u"      (s "_s % right(e.sheet, 3) % u")    (p "_s %
                                right(e.page, 3) % u")   "_s % e.src % u"   "_s % e.local);
            tw_io::out_line(QString());
        }
    }

    // The yardstick is the union of the srcs over all titles of this canonical. With title 1 in
    // {A, B} and title 2 in {A}, title 2 is reported as missing from B. A src without a page for
    // any title of the book is not expected and not reported.
    QSet<QString> all_srcs;
    for (const Coverage &entry : coverage.value())
        all_srcs.unite(entry.srcs);
    bool column_heads = false;
    for (const Coverage &entry : coverage.value()) {
        if (entry.srcs == all_srcs)
            continue;
        // Counted before the verbose test, so that the summary has its numbers without the
        // detailed listing.
        m_partial_count[canonical] += 1;
        if (!m_verbose)
            continue;
        print_heading(canonical, heading);
        if (!column_heads) {
            column_heads = true;
            tw_io::out_line(u"     "_s % right(u"Title"_s, 40) % u"  "_s %
                            left(u"Missing in index from"_s, 30) % u' ');
            tw_io::out_line(u"     "_s % QString(40, u'-') % u"  "_s % QString(30, u'-') % u' ');
        }
        QStringList missing;
        for (const QString &src : all_srcs) {
            if (!entry.srcs.contains(src))
                missing << src;
        }
        // The set gives the srcs in no fixed order, so they are sorted for a steady report.
        missing.sort();
        tw_io::out_line(u"     "_s % right(entry.title, 40) % u"  "_s %
                        left(missing.join(u", "_s), 30) % u' ');
    }
}

void list_canonicals(DbCursor &dc, const QString &text)
{
    // The text is a LIKE pattern between two "%": "%" and "_" in it are wildcards.
    dc.execute(
        fb_utils::fix_query(
            u"SELECT canonical FROM canonicals WHERE canonical LIKE %s ORDER BY canonical"_s),
        {QVariant(u"%"_s % text % u"%"_s)});
    for (const DbRow &row : dc.fetchall())
        tw_io::out_line(u"'"_s % text_of(row, u"canonical"_s) % u"'"_s);
}

// The caller owns the connection. For SQLite, a path that is missing or is not a regular file
// throws, and main does not catch it.
std::unique_ptr<DbConnection> open_database(const Config &conf, bool mysql)
{
    if (mysql)
        return conf.open_mysql();
    // This command only reads: it never leaves an empty database file behind where
    // none was built.
    const QString file = Config::join_path(conf.userdatadir, conf.sqlite_database);
    if (!QFileInfo(file).isFile())
        throw TracedError(u"The database file '"_s % file %
                          u"' does not exist; build the tables first"_s);
    return DbConnection::open_sqlite(file);
}

} // namespace

// Returns 0 when the work is done or help was asked for, 2 for a bad command line, and 1 for an
// unsupported database, a configuration that fails its check, or no choice of what to process.
int main(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Compare the index sources through the database"_s);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption database({u"d"_s, u"database"_s},
                                      u"Use database sqlite or mysql, default sqlite"_s,
                                      u"database"_s, u"sqlite"_s);
    const QCommandLineOption confdir({u"c"_s, u"confdir"_s}, u"Use alternate config directory"_s,
                                     u"confdir"_s);
    const QCommandLineOption userdatadir({u"u"_s, u"userdatadir"_s},
                                         u"Use alternate user-data directory"_s, u"userdatadir"_s);
    const QCommandLineOption verbose({u"v"_s, u"verbose"_s}, u"Show verbose messages"_s);
    const QCommandLineOption all({u"a"_s, u"all"_s}, u"Process all canonicals"_s);
    const QCommandLineOption canon({u"n"_s, u"canon"_s}, u"Process one canonical"_s, u"canon"_s);
    const QCommandLineOption list({u"l"_s, u"list"_s}, u"List canonicals containing arg"_s,
                                  u"list"_s);
    const QCommandLineOption summary({u"s"_s, u"summary"_s},
                                     u"Show summary of mismatch and coverage"_s);
    const QCommandLineOption page_summary({u"p"_s, u"page_summary"_s},
                                          u"Show summary of differences in page numbers"_s);
    parser.addOptions(
        {database, confdir, userdatadir, verbose, all, canon, list, summary, page_summary});

    QStringList argv = args;
    // Qt takes the first entry as the program name, so the list must not be empty.
    if (argv.isEmpty())
        argv << u"diff_index"_s;
    // parse() only reports failure, while process() would print its own message and end the
    // program. This way the function picks the output and the exit code itself.
    const bool parsed = parser.parse(argv);
    // Tested before stray arguments, so a help request wins over them.
    if (parsed && parser.isSet(help)) {
        tw_io::out_line(parser.helpText().trimmed());
        return 0;
    }
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString reason =
            parsed ? u"Unexpected argument: "_s % parser.positionalArguments().join(u' ')
                   : parser.errorText();
        tw_io::err_line(parser.helpText().trimmed());
        tw_io::err_line(u"diff_index: error: "_s % reason);
        return 2;
    }

    // 1. Constants and the back end.
    Services services;
    const Const &constants = services.constants();
    const QString db_name = parser.value(database);
    if (!fb_utils::set_driver(db_name)) {
        tw_io::out_line(u"ERROR: Specified database '"_s % db_name % u"' not supported."_s);
        return 1;
    }
    const bool mysql = db_name == u"mysql"_s;

    // 2. The configuration, read and checked as the table builder reads it.
    QString conf_dir = parser.value(confdir);
    // An option given with an empty value is treated like one not given.
    if (conf_dir.isEmpty())
        conf_dir = constants.Confdir;
    QString data_dir = parser.value(userdatadir);
    if (data_dir.isEmpty())
        data_dir = constants.Datadir;
    Config *conf = &build_tables::start_services(services, conf_dir, data_dir, mysql);
    if (!build_tables::read_configuration(*conf))
        return 1;
    FB *fb = &services.fb();

    // 3. The database; the page look-up runs on the named-column cursor "dc".
    fb->set_database(open_database(*conf, mysql));
    DbCursor *dc = FB::dc();

    // 4. The list, or the comparison.
    int status = 0;
    // A non-empty list text takes precedence over the all and canon options.
    const QString list_text = parser.value(list);
    if (!list_text.isEmpty()) {
        list_canonicals(*dc, list_text);
    } else if (parser.isSet(all) || !parser.value(canon).isEmpty()) {
        Comparison comparison(parser.isSet(summary), parser.isSet(verbose),
                              parser.isSet(page_summary));
        std::optional<QString> one;
        // With the all option a named canonical is ignored, and the empty optional stands for all
        // of them.
        if (!parser.isSet(all))
            one = parser.value(canon);
        comparison.run(*dc, one);
    } else {
        tw_io::err_line(u"You must supply --all or --canon canonical"_s);
        // Only sets the status instead of returning, so that the database opened above is still
        // closed.
        status = 1;
    }

    // 5. Done.
    fb->close_database();
    return status;
}

} // namespace diff_index
