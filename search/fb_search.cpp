#include "search/fb_search.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_errors.h"
#include "search/fb_search_mysql.h"

#include <QHash>
#include <QRegularExpression>

#include <limits>

using namespace Qt::StringLiterals;
using fb_utils::SqlCondition;

namespace fb_search {

namespace {

constexpr int default_select_limit = 50;

bool mysql_backend()
{
    return fb_utils::driver_flags().mysql;
}

// The process's utilities, the Store member "fb": a search runs where the services
// are started.
FB &utilities()
{
    FB *fb = Store().fb();
    if (!fb)
        throw TracedError(u"The searches need the process's services, which are not started"_s);
    return *fb;
}

// A field that holds nothing but white space restricts nothing, on either back end.
bool given(const QString &term)
{
    return !term.trimmed().isEmpty();
}

std::optional<QString> optional_text(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

QVariant cell(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// The condition of one term on one column: the whole-word matcher on SQLite, a
// boolean-mode full-text match on MySQL. Only called for a given term.
SqlCondition term_condition(bool mysql, const QString &column, const QString &term,
                            bool full = true)
{
    if (mysql)
        return {u"(MATCH("_s % column % u") AGAINST(%s IN BOOLEAN MODE))"_s,
                {strip_boolean_operators(term)}};
    return utilities().get_fulltext(column, term, full);
}

// The condition of a term on a column, among the others; a term that is not given
// (empty or blank) adds none.
void add_term(std::vector<SqlCondition> &conditions, bool mysql, const QString &column,
              const QString &term, bool full = true)
{
    if (given(term))
        conditions.push_back(term_condition(mysql, column, term, full));
}

// One term matched on several columns: each column gets the whole term, and any
// column may match.
SqlCondition columns_condition(bool mysql, const QStringList &columns, const QString &term,
                               bool full = true)
{
    std::vector<SqlCondition> parts;
    for (const QString &column : columns)
        parts.push_back(term_condition(mysql, column, term, full));
    return fb_utils::join_conditions(parts, u" OR "_s);
}

// Runs one statement (written with "%s") and reads all its rows, so that nothing
// else touches the cursor while a result is half read.
std::vector<DbRow> select_rows(const QString &statement, const QVariantList &params)
{
    DbCursor *cursor = FB::dc();
    cursor->execute(fb_utils::fix_query(statement), params);
    return cursor->fetchall();
}

// On SQLite the table builder keeps the blank-separated words of every composer and
// lyricist with the title row they come from (title_words; col 0 the composer, 1
// the lyricist). A search word that holds neither "%" nor "_" matches a column
// through the LIKE form exactly when the column holds it as one of those words, so
// the rows that hold all the words are the only candidates: the condition leads
// with them and then tests them as before. A database built before the table
// existed is searched the old way.
bool has_title_words()
{
    const std::vector<DbRow> rows =
        select_rows(u"SELECT 1 AS found FROM sqlite_master WHERE type = 'table' "
                    "AND name = 'title_words'"_s,
                    {});
    return !rows.empty();
}

// `fewest`, when given, is lowered to the number of rows of the rarest word that
// leads the condition.
SqlCondition with_word_filter(const SqlCondition &condition, int col, const QString &term,
                              qint64 *fewest = nullptr)
{
    const QString text = term.trimmed();
    // The quoted form (and a term that begins like one) and the whole-word matcher
    // compare otherwise.
    if (text.startsWith(u'\'') || text.startsWith(u'"') || FB::fullword_available())
        return condition;
    static const QRegularExpression blanks(u"\\s+"_s);
    QStringList filters;
    QVariantList params;
    for (const QString &word : text.split(blanks, Qt::SkipEmptyParts)) {
        if (word.contains(u'%') || word.contains(u'_'))
            continue;
        filters << u"titles.rowid IN (SELECT rid FROM title_words WHERE col = "_s %
                       QString::number(col) % u" AND word = %s)"_s;
        params << word;
    }
    if (filters.isEmpty() || !has_title_words())
        return condition;
    if (fewest) {
        for (const QVariant &word : params) {
            const std::vector<DbRow> rows =
                select_rows(u"SELECT COUNT(*) AS n FROM title_words WHERE col = "_s %
                                QString::number(col) % u" AND word = %s"_s,
                            {word});
            if (!rows.empty())
                *fewest = std::min(*fewest, rows.front().value(u"n"_s).toLongLong());
        }
    }
    return {u"("_s % filters.join(u" AND "_s) % u" AND "_s % condition.fragment % u")"_s,
            params + condition.params};
}

qint64 select_count(const QString &statement, const QVariantList &params)
{
    const std::vector<DbRow> rows = select_rows(statement, params);
    return rows.empty() ? 0 : rows.front().value(u"match_count"_s).toLongLong();
}

// The row statement and the count statement of a search over `from`: rows ordered
// and limited, the count over the same tables and conditions without either.
template <class Row, class Make>
Result<Row> run_search(const QString &columns, const QString &from, const SqlCondition &where,
                       const QString &order, Make make)
{
    Result<Row> result;
    if (where.is_empty())
        return result;
    QVariantList row_params = where.params;
    row_params << select_limit();
    const std::vector<DbRow> rows =
        select_rows(u"SELECT "_s % columns % u" FROM "_s % from % u" WHERE "_s % where.fragment %
                        u" ORDER BY "_s % order % u" LIMIT %s"_s,
                    row_params);
    result.rows.reserve(rows.size());
    for (const DbRow &row : rows)
        result.rows.push_back(make(row));
    result.count = select_count(u"SELECT COUNT(*) AS match_count FROM "_s % from % u" WHERE "_s %
                                    where.fragment,
                                where.params);
    return result;
}

// The rows of the music-index statement with the page of each sheet.
std::vector<MusicIndexRow> music_index_rows(const std::vector<DbRow> &rows)
{
    FB *fb = &utilities();
    std::vector<FB::SheetAt> sheets;
    sheets.reserve(rows.size());
    for (const DbRow &row : rows)
        sheets.push_back({row.value(u"sheet"_s), row.value(u"src"_s).toString(),
                          row.value(u"local"_s).toString()});
    std::vector<std::optional<QString>> pages = fb->get_pages_from_sheets(sheets);
    std::vector<MusicIndexRow> out;
    out.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const DbRow &row = rows[i];
        MusicIndexRow r;
        r.src_priority = row.value(u"src_priority"_s).toString();
        r.canonical_priority = row.value(u"canonical_priority"_s).toString();
        r.title = row.value(u"title"_s).toString();
        r.composer = optional_text(row.value(u"composer"_s));
        r.canonical = row.value(u"canonical"_s).toString();
        r.sheet = optional_text(row.value(u"sheet"_s));
        r.src = row.value(u"src"_s).toString();
        r.local = row.value(u"local"_s).toString();
        r.file = optional_text(row.value(u"file"_s));
        r.page = std::move(pages[i]);
        out.push_back(std::move(r));
    }
    return out;
}

// A priority as a whole number; one that is no number ranks after all numbers.
qint64 priority_rank(const QString &priority)
{
    static const QRegularExpression number(u"^[+-]?[0-9]+$"_s);
    const QString text = priority.trimmed();
    bool ok = false;
    const qint64 n = number.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
    return ok ? n : std::numeric_limits<qint64>::max();
}

// The de-duplications share one walk: groups keyed by title and, where asked, a
// second key, each group keeping the index of its winner so far.
template <class SubKey, class Priority>
std::vector<MusicIndexRow> select_unique(const std::vector<MusicIndexRow> &rows, SubKey sub_key,
                                         Priority priority)
{
    struct Group {
        QString key;
        size_t winner;
        qint64 rank;
    };
    struct TitleGroup {
        std::vector<Group> groups;
        QHash<QString, size_t> by_key;
    };
    std::vector<TitleGroup> titles;
    QHash<QString, size_t> by_title;

    for (size_t i = 0; i < rows.size(); ++i) {
        const MusicIndexRow &row = rows[i];
        size_t title_index = titles.size();
        if (const auto t = by_title.constFind(row.title); t != by_title.constEnd()) {
            title_index = *t;
        } else {
            by_title.insert(row.title, title_index);
            titles.emplace_back();
        }
        TitleGroup &title_group = titles[title_index];
        const QString key = sub_key(row);
        const qint64 rank = priority_rank(priority(row));
        auto g = title_group.by_key.constFind(key);
        if (g == title_group.by_key.constEnd()) {
            title_group.by_key.insert(key, title_group.groups.size());
            title_group.groups.push_back({key, i, rank});
        } else if (Group &group = title_group.groups[*g]; rank < group.rank) {
            // Strictly smaller only: on a tie the earlier row stays the winner.
            group.winner = i;
            group.rank = rank;
        }
    }

    std::vector<MusicIndexRow> out;
    for (const TitleGroup &title_group : titles) {
        for (const Group &group : title_group.groups)
            out.push_back(rows[group.winner]);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- rows

QVariantList MusicIndexRow::table_values() const
{
    return {title, cell(composer), canonical, cell(page), cell(sheet), src, local, cell(file)};
}

QStringList MusicIndexRow::table_fields()
{
    return {u"title"_s, u"composer"_s, u"canonical"_s, u"page"_s,
            u"sheet"_s, u"src"_s,      u"local"_s,     u"file"_s};
}

// ---------------------------------------------------------------- settings and text

int select_limit()
{
    Config *conf = Store().conf();
    if (!conf)
        return default_select_limit;
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    const QString text = conf->val(u"select_limit"_s).toString().trimmed();
    if (!digits.match(text).hasMatch())
        return default_select_limit;
    bool ok = false;
    const int limit = text.toInt(&ok);
    return ok && limit > 0 ? limit : default_select_limit;
}

bool include_titles_missing_file()
{
    Config *conf = Store().conf();
    return conf && conf->val_bool(u"include_titles_missing_file"_s);
}

QString strip_boolean_operators(const QString &text)
{
    static const QString operators = u"+-<>()~*\"@"_s;
    QString out = text;
    for (QChar &ch : out) {
        if (operators.contains(ch))
            ch = u' ';
    }
    return out;
}

QString make_boolean(const QString &text)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    QStringList words = strip_boolean_operators(text).split(blanks, Qt::SkipEmptyParts);
    for (QString &word : words)
        word.prepend(u'+');
    return words.join(u' ');
}

// ---------------------------------------------------------------- music index

Result<MusicIndexRow> do_query_music_file_index_with_join(
    const QString &title, const QString &composer, const QString &lyricist, const QString &album,
    const QString &artist, const QString &src, const QString &canonical)
{
    if (mysql_backend()) {
        const mysql_forms::IndexRows found =
            mysql_forms::music_index({title, composer, lyricist, album, artist, src, canonical},
                                     select_limit(), include_titles_missing_file());
        return {music_index_rows(found.rows), found.count};
    }
    // From here on SQLite's forms.
    const bool mysql = false;

    // Index titles equal to the title tag of a matching recording. Tags are often
    // not title-cased, so the comparison ignores case. SQLite would test the word
    // patterns on every recording twice, for the rows and for the count: the titles
    // are fetched once and compared as the subquery compares them (a NULL title
    // matches nothing); a long list stays a subquery.
    const auto audio_titles = [](const QString &column, const QString &term) {
        const SqlCondition inner = term_condition(mysql, u"audio_files."_s % column, term);
        const QString left = u"titles_distinct.title COLLATE NOCASE"_s;
        constexpr qsizetype max_listed = 500;
        QVariantList found;
        for (const DbRow &row :
             select_rows(u"SELECT DISTINCT audio_files.title AS title FROM audio_files WHERE "_s %
                             inner.fragment,
                         inner.params)) {
            const QVariant value = row.value(u"title"_s);
            if (!value.isNull())
                found << value.toString();
            if (found.size() > max_listed)
                break;
        }
        if (found.isEmpty())
            return SqlCondition{u"(0 = 1)"_s, {}};
        if (found.size() <= max_listed) {
            QStringList marks(found.size(), u"%s"_s);
            return SqlCondition{u"("_s % left % u" IN ("_s % marks.join(u", "_s) % u"))"_s, found};
        }
        return SqlCondition{u"("_s % left %
                                u" IN (SELECT audio_files.title FROM audio_files WHERE "_s %
                                inner.fragment % u"))"_s,
                            inner.params};
    };

    // The conditions go in this order, which is not the order of the arguments.
    std::vector<SqlCondition> conditions;
    add_term(conditions, mysql, u"titles_distinct.title"_s, title);
    // The rows of the rarest composer or lyricist word that leads a condition.
    qint64 fewest = std::numeric_limits<qint64>::max();
    const auto add_person = [&](const QString &column, int col, const QString &term) {
        if (given(term))
            conditions.push_back(
                with_word_filter(term_condition(mysql, column, term), col, term, &fewest));
    };
    add_person(u"titles.composer"_s, 0, composer);
    add_person(u"titles.lyricist"_s, 1, lyricist);
    add_term(conditions, mysql, u"titles.src"_s, src);
    // Without a title, album or artist term these are the conditions on the title
    // row itself, which the count tests before it meets the books.
    const std::vector<SqlCondition> row_conditions(conditions.begin() + (given(title) ? 1 : 0),
                                                   conditions.end());
    add_term(conditions, mysql, u"local2canonical.canonical"_s, canonical);
    if (given(album))
        conditions.push_back(audio_titles(u"album"_s, album));
    if (given(artist))
        conditions.push_back(audio_titles(u"artist"_s, artist));

    Result<MusicIndexRow> result;
    const SqlCondition where = fb_utils::join_conditions(conditions, u" AND "_s);
    if (where.is_empty())
        return result;

    const QString book_join =
        u"local2canonical.local = titles.local AND local2canonical.src = titles.src"_s;
    const QString file_join =
        include_titles_missing_file() ? u"LEFT OUTER JOIN"_s : u"INNER JOIN"_s;
    // The joins keep the order that walks the distinct titles in the order of the
    // result, so that the statement can stop at the limit: with the book index of
    // the title rows the planner would otherwise start from the src_priority rows
    // and sort every match. Beyond the three ordering columns, local book and file
    // make the order (and so the rows the limit keeps and the winners of the
    // de-duplications) the same from one run to the next.
    // A composer or lyricist word of few rows, without a title term, makes the walk
    // in title order long (the rows are far apart): its rows lead instead and are
    // sorted (measured here: the two cost alike at about 3,000 rows of 616,000).
    constexpr qint64 few_rows = 2000;
    const bool rows_lead = fewest < few_rows && !given(title) && !given(album) && !given(artist);
    const QString first_tables =
        rows_lead
            ? u"titles CROSS JOIN titles_distinct ON titles.title_id = titles_distinct.title_id "_s
            : u"titles_distinct CROSS JOIN titles ON titles.title_id = titles_distinct.title_id "_s;
    const QString row_statement =
        u"SELECT titles_distinct.title AS title, titles.composer AS composer, "
        "titles.sheet AS sheet, titles.src AS src, titles.local AS local, "
        "local2canonical.canonical AS canonical, canonical2file.file AS file, "
        "src_priority.priority AS src_priority, canonicals.priority AS canonical_priority "
        "FROM "_s %
        first_tables %
        u"CROSS JOIN src_priority ON src_priority.src = titles.src "
        "CROSS JOIN local2canonical ON "_s %
        book_join %
        u" CROSS JOIN canonicals ON canonicals.canonical = local2canonical.canonical "_s %
        file_join % u" canonical2file ON canonical2file.canonical = canonicals.canonical WHERE "_s %
        where.fragment %
        u" ORDER BY titles_distinct.title, local2canonical.canonical, titles.src, "
        "titles.local, canonical2file.file LIMIT %s"_s;
    QVariantList row_params = where.params;
    row_params << select_limit();
    // All rows are read before the page look-ups, which use the same cursor.
    result.rows = music_index_rows(select_rows(row_statement, row_params));

    // The count sees every matching entry and canonical book, also those that the
    // row statement leaves out for want of a priority, a canonical entry or a file.
    // It cannot stop early, so its form fixes the join order. With a title, album or
    // artist term the few matching distinct titles lead (left alone, SQLite may walk
    // all title rows and look each one up).
    QString count_statement;
    QVariantList count_params;
    if (given(title) || given(album) || given(artist)) {
        count_statement = u"SELECT COUNT(*) AS match_count FROM titles_distinct CROSS JOIN titles "
                          "ON titles.title_id = titles_distinct.title_id CROSS JOIN "
                          "local2canonical ON "_s %
                          book_join % u" WHERE "_s % where.fragment;
        count_params = where.params;
    } else {
        // Without a title term every title row may match. The rows are counted per
        // book first and each book's count is then multiplied by its matching
        // local2canonical rows: the same number as one row per pair, with one
        // look-up per book instead of one per title row. A book or src term first
        // narrows the title rows to the books of the matching local2canonical rows,
        // which the book index of the title rows finds (a database built without
        // that index scans, with the same count); the terms themselves are then
        // tested as before.
        std::vector<SqlCondition> inner = row_conditions;
        std::vector<SqlCondition> narrow;
        add_term(narrow, mysql, u"local2canonical.canonical"_s, canonical);
        add_term(narrow, mysql, u"local2canonical.src"_s, src);
        if (!narrow.empty()) {
            const SqlCondition books = fb_utils::join_conditions(narrow, u" AND "_s);
            const QString columns =
                given(canonical) ? u"titles.src, titles.local"_s : u"titles.src"_s;
            const QString picked = given(canonical)
                                       ? u"local2canonical.src, local2canonical.local"_s
                                       : u"local2canonical.src"_s;
            inner.insert(inner.begin(),
                         SqlCondition{u"("_s % columns % u") IN (SELECT "_s % picked %
                                          u" FROM local2canonical WHERE "_s % books.fragment %
                                          u")"_s,
                                      books.params});
        }
        const SqlCondition inner_where = fb_utils::join_conditions(inner, u" AND "_s);
        std::vector<SqlCondition> outer;
        add_term(outer, mysql, u"local2canonical.canonical"_s, canonical);
        const SqlCondition outer_where = fb_utils::join_conditions(outer, u" AND "_s);
        count_statement =
            u"SELECT COALESCE(SUM(books.n), 0) AS match_count FROM (SELECT titles.src AS src, "
            "titles.local AS local, COUNT(*) AS n FROM titles CROSS JOIN titles_distinct ON "
            "titles.title_id = titles_distinct.title_id"_s %
            (inner_where.is_empty() ? QString() : u" WHERE "_s % inner_where.fragment) %
            u" GROUP BY titles.src, titles.local) AS books CROSS JOIN local2canonical ON "
            "local2canonical.local = books.local AND local2canonical.src = books.src"_s %
            (outer_where.is_empty() ? QString() : u" WHERE "_s % outer_where.fragment);
        count_params = inner_where.params + outer_where.params;
    }
    result.count = select_count(count_statement, count_params);
    return result;
}

// ---------------------------------------------------------------- de-duplication

std::vector<MusicIndexRow> select_unique_titles(const std::vector<MusicIndexRow> &rows)
{
    return select_unique(
        rows, [](const MusicIndexRow &) { return QString(); },
        [](const MusicIndexRow &row) { return row.src_priority; });
}

std::vector<MusicIndexRow> select_unique_canonicals(const std::vector<MusicIndexRow> &rows)
{
    return select_unique(
        rows, [](const MusicIndexRow &row) { return row.canonical; },
        [](const MusicIndexRow &row) { return row.src_priority; });
}

std::vector<MusicIndexRow> select_unique_srcs(const std::vector<MusicIndexRow> &rows)
{
    return select_unique(
        rows, [](const MusicIndexRow &row) { return row.src; },
        [](const MusicIndexRow &row) { return row.canonical_priority; });
}

// ---------------------------------------------------------------- media searches

Result<AudioRow> do_query_audio_files_index(const QString &title, const QString &album,
                                            const QString &artist)
{
    const bool mysql = mysql_backend();
    std::vector<SqlCondition> conditions;
    add_term(conditions, mysql, u"title"_s, title);
    add_term(conditions, mysql, u"album"_s, album);
    add_term(conditions, mysql, u"artist"_s, artist);
    return run_search<AudioRow>(
        u"title, artist, album, file"_s, u"audio_files"_s,
        fb_utils::join_conditions(conditions, u" AND "_s), u"title, artist"_s,
        [](const DbRow &row) {
            return AudioRow{row.value(u"title"_s).toString(), optional_text(row.value(u"artist"_s)),
                            optional_text(row.value(u"album"_s)), row.value(u"file"_s).toString()};
        });
}

Result<MusicFileRow> do_query_music_filename(const QString &title)
{
    const bool mysql = mysql_backend();
    SqlCondition where;
    if (given(title))
        where = columns_condition(mysql, {u"rpath"_s, u"file"_s}, title);
    return run_search<MusicFileRow>(
        u"rpath, file"_s, u"music_files"_s, where, u"rpath, file"_s, [](const DbRow &row) {
            return MusicFileRow{row.value(u"rpath"_s).toString(), row.value(u"file"_s).toString()};
        });
}

Result<MidiRow> do_query_midi_filename(const QString &title, const QString &composer)
{
    const bool mysql = mysql_backend();
    // Every condition is an alternative, across the two terms as well.
    std::vector<SqlCondition> conditions;
    if (given(title)) {
        for (const QString &column : {u"rpath"_s, u"file"_s, u"title"_s})
            conditions.push_back(term_condition(mysql, column, title, false));
    }
    add_term(conditions, mysql, u"composer"_s, composer, false);
    return run_search<MidiRow>(u"rpath, file, title, composer"_s, u"midi_files"_s,
                               fb_utils::join_conditions(conditions, u" OR "_s),
                               u"title, rpath, file"_s, [](const DbRow &row) {
                                   return MidiRow{row.value(u"rpath"_s).toString(),
                                                  row.value(u"file"_s).toString(),
                                                  row.value(u"title"_s).toString(),
                                                  optional_text(row.value(u"composer"_s))};
                               });
}

Result<ChordProRow> do_query_chordpro(const QString &title, const QString &artist)
{
    const bool mysql = mysql_backend();
    std::vector<SqlCondition> conditions;
    add_term(conditions, mysql, u"title"_s, title);
    add_term(conditions, mysql, u"artist"_s, artist);
    return run_search<ChordProRow>(u"title, artist, file"_s, u"chordpro_files"_s,
                                   fb_utils::join_conditions(conditions, u" AND "_s),
                                   u"title, artist, file"_s, [](const DbRow &row) {
                                       return ChordProRow{row.value(u"title"_s).toString(),
                                                          row.value(u"artist"_s).toString(),
                                                          row.value(u"file"_s).toString()};
                                   });
}

Result<JJazzRow> do_query_jjazz_filename(const QString &title)
{
    const bool mysql = mysql_backend();
    SqlCondition where;
    if (given(title))
        where = term_condition(mysql, u"title"_s, title);
    return run_search<JJazzRow>(
        u"title, file"_s, u"jjazz_files"_s, where, u"title, file"_s, [](const DbRow &row) {
            return JJazzRow{row.value(u"title"_s).toString(), row.value(u"file"_s).toString()};
        });
}

Result<YouTubeRow> do_query_youtube_index(const QString &title)
{
    const bool mysql = mysql_backend();
    SqlCondition where;
    if (given(title))
        where = term_condition(mysql, u"titles_distinct.title"_s, title);
    return run_search<YouTubeRow>(
        u"titles_distinct.title AS title, title2youtube.ytitle AS ytitle, "
        "title2youtube.yt_id AS yt_id"_s,
        u"titles_distinct INNER JOIN title2youtube "
        "ON title2youtube.title_id = titles_distinct.title_id"_s,
        where, u"titles_distinct.title, title2youtube.ytitle"_s, [](const DbRow &row) {
            return YouTubeRow{row.value(u"title"_s).toString(), row.value(u"ytitle"_s).toString(),
                              row.value(u"yt_id"_s).toString()};
        });
}

// ---------------------------------------------------------------- look-ups

std::vector<AudioOfTitle> get_audio_from_titles(const QString &title)
{
    std::vector<AudioOfTitle> out;
    if (!given(title))
        return out;
    const QString statement =
        mysql_backend() ? u"SELECT title, artist, file FROM audio_files WHERE title = %s"_s
                        : u"SELECT title, artist, file FROM audio_files "
                          "WHERE title = %s COLLATE NOCASE"_s;
    for (const DbRow &row : select_rows(statement, {title}))
        out.push_back({row.value(u"title"_s).toString(), optional_text(row.value(u"artist"_s)),
                       row.value(u"file"_s).toString()});
    return out;
}

std::vector<MidiOfTitle> get_midi_from_titles(const QString &title)
{
    std::vector<MidiOfTitle> out;
    if (!given(title))
        return out;
    // The title column holds the file name without its extension and with blanks
    // for underscores, which is how the words of a title can be found in it.
    SqlCondition where;
    if (mysql_backend()) {
        const QString words = make_boolean(title);
        if (words.isEmpty())
            return out;
        where = {u"(MATCH(title) AGAINST(%s IN BOOLEAN MODE))"_s, {words}};
    } else {
        where = utilities().get_fulltext(u"title"_s, title, false);
    }
    for (const DbRow &row : select_rows(u"SELECT rpath, file FROM midi_files WHERE "_s %
                                            where.fragment % u" ORDER BY file"_s,
                                        where.params))
        out.push_back({row.value(u"rpath"_s).toString(), row.value(u"file"_s).toString()});
    return out;
}

} // namespace fb_search
