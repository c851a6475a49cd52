#include "search/fb_search_mysql.h"

#include "core/fb_utils.h"
#include "index/build_tables/title_tables.h"

#include <QSet>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using fb_utils::SqlCondition;

namespace fb_search::mysql_forms {

namespace {

// The most candidate titles that the row statement is narrowed to; a search that
// needs more pages of titles than these runs the plain statement instead.
constexpr qsizetype candidate_limit = 256;

const QString book_join_on_titles =
    u"local2canonical.local = titles.local AND local2canonical.src = titles.src"_s;

bool given(const QString &term)
{
    return !term.trimmed().isEmpty();
}

SqlCondition match(const QString &column, const QString &term)
{
    return {u"(MATCH("_s % column % u") AGAINST(%s IN BOOLEAN MODE))"_s,
            {strip_boolean_operators(term)}};
}

// Index titles equal, under the column's collation, to the title tag of a matching
// recording.
SqlCondition audio_titles(const QString &column, const QString &term)
{
    const SqlCondition inner = match(u"audio_files."_s % column, term);
    return {u"(titles_distinct.title IN (SELECT audio_files.title FROM audio_files WHERE "_s %
                inner.fragment % u"))"_s,
            inner.params};
}

std::vector<DbRow> select_rows(const QString &statement, const QVariantList &params)
{
    DbCursor *cursor = FB::dc();
    cursor->execute(fb_utils::fix_query(statement), params);
    return cursor->fetchall();
}

// The same titles by their ids, read once: the recordings' full-text match would
// otherwise run again for the count, the candidates and each try of the rows. The
// ids are numbers that the table gave, written into the statement.
SqlCondition audio_title_ids(const QString &column, const QString &term)
{
    const SqlCondition titles = audio_titles(column, term);
    QStringList ids;
    for (const DbRow &row : select_rows(u"SELECT titles_distinct.title_id AS title_id FROM "
                                        "titles_distinct WHERE "_s %
                                            titles.fragment,
                                        titles.params))
        ids << QString::number(row.value(u"title_id"_s).toLongLong());
    if (ids.isEmpty())
        return {u"(0 = 1)"_s, {}};
    return {u"(titles_distinct.title_id IN ("_s % ids.join(u", "_s) % u"))"_s, {}};
}

SqlCondition all_of(const std::vector<SqlCondition> &conditions)
{
    return fb_utils::join_conditions(conditions, u" AND "_s);
}

SqlCondition both(const SqlCondition &a, const SqlCondition &b)
{
    return all_of({a, b});
}

// Which tables the table builder kept beside the searched ones (a database built
// before it kept them is searched by matching, grouping and joining), read once per
// search.
struct KeptCounts {
    bool titles = false;  // title_counts
    bool books = false;   // book_counts
    bool matches = false; // title_matches and title_match_words, under these settings
};

KeptCounts kept_counts()
{
    KeptCounts kept;
    bool matches = false, words = false;
    for (const DbRow &row :
         select_rows(u"SELECT table_name AS name, CASE WHEN table_comment = "_s %
                         build_tables::title_match_settings_sql() %
                         u" THEN 1 ELSE 0 END AS current FROM information_schema.tables "
                         "WHERE table_schema = DATABASE() AND table_name IN ('title_counts', "
                         "'book_counts', 'title_matches', 'title_match_words')"_s,
                     {})) {
        const QString name = row.value(u"name"_s).toString();
        kept.titles = kept.titles || name == u"title_counts"_s;
        kept.books = kept.books || name == u"book_counts"_s;
        matches = matches || (name == u"title_matches"_s && row.value(u"current"_s).toInt() == 1);
        words = words || name == u"title_match_words"_s;
    }
    kept.matches = matches && words;
    return kept;
}

// The words as the parameters of "word IN (...)".
SqlCondition words_in(const QString &before, const QStringList &words, const QString &after)
{
    QStringList marks(words.size(), u"%s"_s);
    QVariantList params;
    for (const QString &word : words)
        params << word;
    return {before % u"word IN ("_s % marks.join(u", "_s) % u")"_s % after, params};
}

// The words of a title term that title_matches answers: the term, its boolean
// operators made blanks, holds nothing but ASCII letters, digits and blanks, and
// every word is one of title_match_words. The match of such a term finds the
// titles that hold any of its words, which are the union of the words' rows there.
// Any other term (another character could join or part words otherwise than the
// table's words do) is matched by the full-text index.
std::optional<QStringList> listed_words(const QString &term)
{
    const QString text = strip_boolean_operators(term);
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar ch = i < text.size() ? text.at(i) : u' ';
        const char16_t u = ch.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r') {
            if (start >= 0) {
                const QString word = text.mid(start, i - start).toLower();
                if (!words.contains(word))
                    words << word;
                start = -1;
            }
        } else if (u < 128 && ch.isLetterOrNumber()) {
            if (start < 0)
                start = i;
        } else {
            return std::nullopt;
        }
    }
    if (words.isEmpty())
        return std::nullopt;
    const SqlCondition listed =
        words_in(u"SELECT COUNT(*) AS n FROM title_match_words WHERE "_s, words, QString());
    const std::vector<DbRow> rows = select_rows(listed.fragment, listed.params);
    if (rows.empty() || rows.front().value(u"n"_s).toLongLong() != words.size())
        return std::nullopt;
    return words;
}

// The conditions of a search, by the table whose columns they test, and all of them
// in the order of the plain statement.
struct Conditions {
    SqlCondition all;
    SqlCondition distinct_titles;    // on titles_distinct
    SqlCondition title_rows;         // on titles
    SqlCondition books;              // on local2canonical
    bool person_terms = false;       // a composer or lyricist term among title_rows
    SqlCondition src_on_book_counts; // the src term on book_counts.src
    // The title term's words, when title_matches answers it; and whether that term
    // is then all of distinct_titles.
    QStringList title_words;
    bool titles_by_words_alone = false;
};

Conditions conditions_of(const IndexTerms &t, const KeptCounts &kept)
{
    std::vector<SqlCondition> all, distinct_titles, title_rows, books;
    const auto add = [&all](std::vector<SqlCondition> &group, const SqlCondition &c) {
        all.push_back(c);
        group.push_back(c);
    };
    Conditions out;
    if (given(t.title)) {
        const std::optional<QStringList> words =
            kept.matches ? listed_words(t.title) : std::nullopt;
        if (words) {
            out.title_words = *words;
            add(distinct_titles,
                words_in(
                    u"(titles_distinct.title_id IN (SELECT title_id FROM title_matches WHERE "_s,
                    *words, u"))"_s));
        } else {
            add(distinct_titles, match(u"titles_distinct.title"_s, t.title));
        }
    }
    if (given(t.composer))
        add(title_rows, match(u"titles.composer"_s, t.composer));
    if (given(t.lyricist))
        add(title_rows, match(u"titles.lyricist"_s, t.lyricist));
    // The src code is compared as typed, blanks included.
    if (given(t.src))
        add(title_rows, {u"(titles.src = %s)"_s, {t.src}});
    if (given(t.canonical))
        add(books, match(u"local2canonical.canonical"_s, t.canonical));
    if (given(t.album))
        add(distinct_titles, audio_title_ids(u"album"_s, t.album));
    if (given(t.artist))
        add(distinct_titles, audio_title_ids(u"artist"_s, t.artist));
    out.titles_by_words_alone = !out.title_words.isEmpty() && distinct_titles.size() == 1;
    out.all = all_of(all);
    out.distinct_titles = all_of(distinct_titles);
    out.title_rows = all_of(title_rows);
    out.books = all_of(books);
    out.person_terms = given(t.composer) || given(t.lyricist);
    // The column has the collation of titles.src, so the term compares alike.
    if (given(t.src))
        out.src_on_book_counts = {u"(book_counts.src = %s)"_s, {t.src}};
    return out;
}

// The plain row statement of the search, ordered and limited.
std::vector<DbRow> plain_rows(const SqlCondition &where, int limit, bool missing_file)
{
    const QString file_join = missing_file ? u"LEFT OUTER JOIN"_s : u"INNER JOIN"_s;
    QVariantList params = where.params;
    params << limit;
    return select_rows(
        u"SELECT titles_distinct.title AS title, titles.composer AS composer, "
        "titles.sheet AS sheet, titles.src AS src, titles.local AS local, "
        "local2canonical.canonical AS canonical, canonical2file.file AS file, "
        "src_priority.priority AS src_priority, canonicals.priority AS canonical_priority "
        "FROM titles_distinct "
        "INNER JOIN titles ON titles.title_id = titles_distinct.title_id "
        "INNER JOIN src_priority ON src_priority.src = titles.src "
        "INNER JOIN local2canonical ON "_s %
            book_join_on_titles %
            u" INNER JOIN canonicals ON canonicals.canonical = local2canonical.canonical "_s %
            file_join %
            u" canonical2file ON canonical2file.canonical = canonicals.canonical "
            "WHERE "_s %
            where.fragment %
            u" ORDER BY titles_distinct.title, local2canonical.canonical, titles.src, "
            "titles.local, canonical2file.file LIMIT %s"_s,
        params);
}

// The count of the plain join. Each local book is looked up once for all its
// matching title rows rather than once per row: the title rows are counted per src
// and local book (under the binary collation of those columns, which the join with
// local2canonical compares in as well), and each group counts once for every book
// row it joins. Which table leads is fixed where the optimizer, misled by the
// full-text estimate of one row, would walk every distinct title.
qint64 count(const Conditions &c, const KeptCounts &kept)
{
    const SqlCondition title_side = both(c.distinct_titles, c.title_rows);
    const auto grouped = [&c, &title_side](const QString &from) {
        QString statement = u"SELECT CAST(COALESCE(SUM(grouped.n), 0) AS SIGNED) AS match_count "
                            "FROM (SELECT titles.src AS src, titles.local AS local, "
                            "COUNT(*) AS n FROM "_s %
                            from;
        if (!title_side.is_empty())
            statement += u" WHERE "_s % title_side.fragment;
        statement += u" GROUP BY titles.src, titles.local) AS grouped "
                     "INNER JOIN local2canonical ON local2canonical.local = grouped.local "
                     "AND local2canonical.src = grouped.src"_s;
        QVariantList params = title_side.params;
        if (!c.books.is_empty()) {
            statement += u" WHERE "_s % c.books.fragment;
            params += c.books.params;
        }
        return std::pair{statement, params};
    };

    std::pair<QString, QVariantList> statement;
    if (!c.distinct_titles.is_empty() && c.title_rows.is_empty() && c.books.is_empty() &&
        kept.titles) {
        // Terms on the distinct titles alone: each matching title adds the joined
        // rows that the table builder counted for it.
        statement = {u"SELECT CAST(COALESCE(SUM(title_counts.n), 0) AS SIGNED) AS match_count "
                     "FROM titles_distinct INNER JOIN title_counts "
                     "ON title_counts.title_id = titles_distinct.title_id WHERE "_s %
                         c.distinct_titles.fragment,
                     c.distinct_titles.params};
    } else if (!c.distinct_titles.is_empty()) {
        statement = grouped(u"titles_distinct INNER JOIN titles "
                            "ON titles.title_id = titles_distinct.title_id"_s);
    } else if (c.distinct_titles.is_empty() && !c.person_terms && kept.books) {
        // Terms on the book and the src alone: each matching pair of a book row and
        // a src and local book adds that book's title rows, as the table builder
        // counted them.
        const SqlCondition where = both(c.books, c.src_on_book_counts);
        statement = {u"SELECT CAST(COALESCE(SUM(book_counts.n), 0) AS SIGNED) AS match_count "
                     "FROM book_counts INNER JOIN local2canonical "
                     "ON local2canonical.local = book_counts.local "
                     "AND local2canonical.src = book_counts.src WHERE "_s %
                         where.fragment,
                     where.params};
    } else if (!c.books.is_empty()) {
        // The few matching books lead, and their title rows come by their src and
        // local book.
        const SqlCondition where = both(c.books, c.title_rows);
        statement = {u"SELECT COUNT(*) AS match_count FROM local2canonical "
                     "STRAIGHT_JOIN titles ON "_s %
                         book_join_on_titles %
                         u" STRAIGHT_JOIN titles_distinct "
                         "ON titles.title_id = titles_distinct.title_id WHERE "_s %
                         where.fragment,
                     where.params};
    } else {
        statement = grouped(u"titles STRAIGHT_JOIN titles_distinct "
                            "ON titles.title_id = titles_distinct.title_id"_s);
    }
    const std::vector<DbRow> rows = select_rows(statement.first, statement.second);
    return rows.empty() ? 0 : rows.front().value(u"match_count"_s).toLongLong();
}

struct Candidate {
    QVariant title_id;
    QVariant title;
    qint64 rows = -1; // the title's joined rows as title_matches keeps them; -1: unknown
};

// The distinct titles that may have rows in the result, in the order of the result,
// at most `candidate_limit` of them. Every title of a result row is among them when
// fewer came; the book-side terms only narrow, so some may have no row.
std::vector<Candidate> candidates(const Conditions &c, bool every_title)
{
    std::vector<Candidate> out;
    std::vector<SqlCondition> where{c.distinct_titles};
    if (!every_title && (!c.title_rows.is_empty() || !c.books.is_empty())) {
        const SqlCondition inner = both(c.title_rows, c.books);
        const QString from = c.books.is_empty()
                                 ? u"titles"_s
                                 : u"titles INNER JOIN local2canonical ON "_s % book_join_on_titles;
        where.push_back({u"(titles_distinct.title_id IN (SELECT titles.title_id FROM "_s % from %
                             u" WHERE "_s % inner.fragment % u"))"_s,
                         inner.params});
    }
    const SqlCondition all = all_of(where);
    QVariantList params = all.params;
    params << candidate_limit;
    for (const DbRow &row :
         select_rows(u"SELECT titles_distinct.title_id AS title_id, titles_distinct.title AS title "
                     "FROM titles_distinct"_s %
                         (all.is_empty() ? QString() : u" WHERE "_s % all.fragment) %
                         u" ORDER BY titles_distinct.title LIMIT %s"_s,
                     params))
        out.push_back({row.value(u"title_id"_s), row.value(u"title"_s)});
    return out;
}

// The count and the candidates of a search by the title's listed words alone, from
// one read of the words' rows: each matching title once, with its kept count and
// its place in the order of the titles.
void by_words(const Conditions &c, qint64 &count, std::vector<Candidate> &found, QSet<qint64> &seen)
{
    const SqlCondition words =
        words_in(u"SELECT title_id, place, n FROM title_matches WHERE "_s, c.title_words, {});
    struct Title {
        qint64 id, place, n;
    };
    std::vector<Title> titles;
    seen.clear();
    for (const DbRow &row : select_rows(words.fragment, words.params)) {
        const qint64 id = row.value(u"title_id"_s).toLongLong();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        titles.push_back({id, row.value(u"place"_s).toLongLong(), row.value(u"n"_s).toLongLong()});
    }
    count = 0;
    for (const Title &t : titles)
        count += t.n;
    const size_t kept = std::min(titles.size(), size_t(candidate_limit));
    std::partial_sort(titles.begin(), titles.begin() + qsizetype(kept), titles.end(),
                      [](const Title &a, const Title &b) { return a.place < b.place; });
    found.clear();
    for (size_t i = 0; i < kept; ++i)
        found.push_back({titles[i].id, QVariant(), titles[i].n});
}

// Whether the terms are on the books (and the src) alone and their matching books
// hold a tenth or more of all title rows. Most titles then have rows among them, so
// the leading titles of the whole table serve as candidates (a wider list, which
// the row statement narrows as it narrows every list) without reading the title
// ids of every matching row first.
bool books_hold_much(const Conditions &c, const KeptCounts &kept, qint64 count)
{
    if (!c.distinct_titles.is_empty() || c.person_terms || c.books.is_empty() || !kept.books)
        return false;
    const std::vector<DbRow> rows =
        select_rows(u"SELECT CAST(COALESCE(SUM(n), 0) AS SIGNED) AS total FROM book_counts"_s, {});
    const qint64 total = rows.empty() ? 0 : rows.front().value(u"total"_s).toLongLong();
    return total > 0 && count * 10 >= total;
}

// The ids of every distinct title equal to the candidate's under the column's
// collation.
QVariantList titles_equal_to(const Candidate &candidate)
{
    const bool text = candidate.title.isValid();
    QVariantList out;
    for (const DbRow &row :
         select_rows(text ? u"SELECT title_id FROM titles_distinct WHERE title <=> %s"_s
                          : u"SELECT title_id FROM titles_distinct WHERE title <=> "
                            "(SELECT title FROM titles_distinct WHERE title_id = %s)"_s,
                     {text ? candidate.title : candidate.title_id}))
        out << row.value(u"title_id"_s);
    return out;
}

SqlCondition title_id_in(const QVariantList &ids)
{
    QStringList marks(ids.size(), u"%s"_s);
    return {u"(titles_distinct.title_id IN ("_s % marks.join(u", "_s) % u"))"_s, ids};
}

} // namespace

// The rows come first from the leading distinct titles only. The first order key is
// the distinct title, so when the rows of the first k candidate titles, together
// with every title equal to the k-th, number at least `limit`, they hold the first
// `limit` rows of the whole search; otherwise k grows. Each try costs the look-ups
// of those titles' rows alone, not of every matching row.
IndexRows music_index(const IndexTerms &terms, int limit, bool missing_file)
{
    IndexRows out;
    if (!given(terms.title) && !given(terms.composer) && !given(terms.lyricist) &&
        !given(terms.src) && !given(terms.canonical) && !given(terms.album) && !given(terms.artist))
        return out;
    const KeptCounts kept = kept_counts();
    const Conditions c = conditions_of(terms, kept);
    std::vector<Candidate> found;
    // Searched by the title's words alone, every matching title is known here: the
    // titles equal to the k-th are kept to those, and the row statement needs no
    // other condition than the listed titles.
    std::optional<QSet<qint64>> matching;
    if (c.titles_by_words_alone && c.title_rows.is_empty() && c.books.is_empty()) {
        matching.emplace();
        by_words(c, out.count, found, *matching);
    } else {
        out.count = count(c, kept);
        found = candidates(c, books_hold_much(c, kept, out.count));
    }
    const qsizetype n = qsizetype(found.size());
    const bool all_found = n < candidate_limit;
    // Most titles have a row or more; an eighth of the page is a first guess that
    // a second try rarely has to correct.
    qsizetype k = std::max<qsizetype>(1, (limit + 7) / 8);
    // A composer or lyricist term leaves a title few rows (those of its matching
    // title rows), and each try matches that term again over the whole table: the
    // first try takes as many titles as the page has rows, so that one try mostly
    // fills it.
    if (c.person_terms)
        k = std::max(k, std::min<qsizetype>(n, limit));
    // Where the candidates' joined book rows are known, the first try takes no more
    // titles than those rows need to fill the page (the row statement's other joins
    // may leave fewer, which the next try corrects, or more, for a book of several
    // files).
    if (n > 0 && found.front().rows >= 0) {
        qint64 rows = 0;
        qsizetype enough = 0;
        while (enough < n && rows < limit)
            rows += found[size_t(enough++)].rows;
        k = std::min(k, std::max<qsizetype>(1, enough));
    }
    while (n > 0) {
        const bool complete = all_found && k >= n;
        if (!complete && k >= n) {
            out.rows = plain_rows(c.all, limit, missing_file);
            break;
        }
        k = std::min(k, n);
        QVariantList ids;
        QSet<qint64> seen;
        for (qsizetype i = 0; i < k; ++i) {
            ids << found[size_t(i)].title_id;
            seen.insert(found[size_t(i)].title_id.toLongLong());
        }
        if (!complete) {
            for (const QVariant &id : titles_equal_to(found[size_t(k - 1)])) {
                if (!seen.contains(id.toLongLong()) &&
                    (!matching || matching->contains(id.toLongLong())))
                    ids << id;
            }
        }
        out.rows = plain_rows(matching ? title_id_in(ids) : both(c.all, title_id_in(ids)), limit,
                              missing_file);
        if (complete || qsizetype(out.rows.size()) >= limit)
            break;
        k *= 4;
    }
    return out;
}

} // namespace fb_search::mysql_forms
