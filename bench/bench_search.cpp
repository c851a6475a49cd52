// The search benchmark. On the database that build_tables --all wrote from the
// synthetic data set (bench/run.sh makes both), it
//
//   1. adds the media tables (audio, music files, MIDI, ChordPro, JJazzLab) in the
//      table builder's schema, filled with generated rows whose titles are drawn
//      from the index titles, weighted by how many books hold each title;
//   2. times a fixed set of searches through fb_search (the music-index search with
//      its page look-ups, the media searches, the two title look-ups), and in the
//      same run exactly the statements that each search sent, with the same bound
//      values, through the bare sqlite3 C API on the same connection;
//   3. prints per query the median of both times and their ratio;
//   4. with --mysql, loads the same tables into a database of their own on the
//      private MariaDB server (scripts/test-services start), times the same
//      searches there through fb_search, and prints each median beside the SQLite
//      one of step 3, their ratio, and the medians of an earlier baseline run.
//
// The bare statements are those the layer sent: a trace on the connection records
// each statement with its values while one run of the search goes through the
// layer, the values are read back from the expanded text, and the benchmark checks
// that the bare statement expands to exactly the same text before it times it.
//
//   bench_search --db FILE [--seed N] [--runs N] [--plans]
//                [--mysql [--keep-mysql | --reuse-mysql]] [--sql STATEMENT]...
//
// --keep-mysql leaves the MariaDB copy on the server; --reuse-mysql times on the copy
// a kept run left (same seed, same file) without copying again, and keeps it.
// --sql runs a statement on the database once the media tables are in, before the
// clock starts: the way to try a candidate index.

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_constants.h"
#include "core/tw_io.h"
#include "core/tw_services.h"
#include "index/build_tables/title_tables.h"
#include "index/fb_audio_scan.h"
#include "index/fb_media_scan.h"
#include "search/fb_search.h"

#include "bench/search_terms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "ERROR: %s\n", qPrintable(what));
    std::exit(1);
}

// ---------------------------------------------------------------- generated media

constexpr std::array<std::string_view, 24> artist_first = {
    "Alma",  "Basil", "Cyrus",  "Delia", "Elmer",   "Fern", "Gus",     "Hattie",
    "Ike",   "June",  "Kermit", "Lula",  "Milo",    "Nell", "Otis",    "Pearl",
    "Quinn", "Rhoda", "Silas",  "Tess",  "Ulysses", "Vera", "Wendell", "Zelda"};
constexpr std::array<std::string_view, 24> artist_last = {
    "Ashby",   "Brennan", "Crowley", "Darrow",  "Eastman", "Finch", "Gaines",   "Holloway",
    "Iverson", "Jarrett", "Keene",   "Langley", "Mercer",  "Nash",  "Oakes",    "Pruitt",
    "Quarles", "Rowan",   "Sutter",  "Thorne",  "Upton",   "Vance", "Whitlock", "Yates"};
constexpr std::array<std::string_view, 8> artist_kinds = {
    "", "", "", " Trio", " Quartet", " Quintet", " Orchestra", " Big Band"};
constexpr std::array<std::string_view, 10> album_kinds = {
    "", "", "", " Sessions", " Vol 1", " Vol 2", " Live", " Revisited", " Songbook", " Nights"};
constexpr std::array<std::string_view, 8> midi_folders = {
    "Jazz", "Jazz/Standards", "Jazz/Ballads", "Folk", "Latin", "Pop", "Misc", "."};
constexpr std::array<std::string_view, 5> jjazz_folders = {"Swing", "Latin", "Ballad", "Funk",
                                                           "Bossa"};

class Rng {
public:
    explicit Rng(unsigned seed) : m_engine(seed) {}
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_engine); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_engine) < p; }
    template <class C> const auto &pick(const C &c)
    {
        return c[size_t(uniform(0, int(std::size(c)) - 1))];
    }
    std::mt19937 &engine() { return m_engine; }

private:
    std::mt19937 m_engine;
};

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A title written without blanks, each word capitalised, as file names of charts
// often are ("Blue Bossa" gives "BlueBossa"); the scan's name split reads it back.
QString camel(const QString &title)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    QString out;
    for (QString word : title.split(blanks, Qt::SkipEmptyParts)) {
        word[0] = word[0].toUpper();
        out += word;
    }
    return out;
}

struct MediaCounts {
    int audio = 60000;
    int midi = 8000;
    int chordpro = 4000;
    int jjazz = 1500;
};

struct Media {
    std::vector<QVariantList> audio, music, midi, chordpro, jjazz;
};

// Titles come from the index, weighted by the number of books that hold them, so
// that the common songs have many recordings and charts, as in a real library.
Media generate_media(DbCursor *c, unsigned seed, const MediaCounts &n)
{
    Rng rng(seed);
    c->execute(u"SELECT titles_distinct.title AS title, COUNT(*) AS books FROM titles_distinct "
               "INNER JOIN titles ON titles.title_id = titles_distinct.title_id "
               "GROUP BY titles_distinct.title_id ORDER BY titles_distinct.title_id"_s);
    std::vector<QString> titles;
    std::vector<double> weights;
    for (const DbRow &row : c->fetchall()) {
        titles.push_back(row.value(0).toString());
        weights.push_back(row.value(1).toDouble());
    }
    if (titles.empty())
        fail(u"the database holds no titles; run build_tables --all first"_s);
    std::discrete_distribution<size_t> title_of(weights.begin(), weights.end());
    const auto title = [&] { return titles[title_of(rng.engine())]; };
    const auto title_word = [&] {
        static const QRegularExpression blanks(u"\\s+"_s);
        const QStringList words = title().split(blanks, Qt::SkipEmptyParts);
        return words.isEmpty() ? u"Blue"_s : words[rng.uniform(0, int(words.size()) - 1)];
    };

    Media m;
    // Artists with their albums; every track belongs to one album.
    struct Album {
        QString artist, name;
    };
    std::vector<Album> albums;
    for (int i = 0; i < std::max(1, n.audio / 12); ++i) {
        const QString artist = qs(rng.pick(artist_first)) % u' ' % qs(rng.pick(artist_last)) %
                               qs(rng.pick(artist_kinds));
        const QString name =
            rng.chance(0.3)
                ? QString(title() % qs(rng.pick(album_kinds)))
                : QString(title_word() % u' ' % title_word() % qs(rng.pick(album_kinds)));
        albums.push_back({artist, name});
    }
    for (int i = 0; i < n.audio; ++i) {
        const Album &album = albums[size_t(rng.uniform(0, int(albums.size()) - 1))];
        QString t = title();
        // Tags are not title-cased as index titles are.
        const int form = rng.uniform(1, 100);
        if (form <= 20)
            t = t.toLower();
        else if (form <= 28)
            t = t.toUpper();
        else if (form <= 35)
            t += rng.chance(0.5) ? u" (Live)"_s : u" - Remastered"_s;
        const QVariant artist = rng.chance(0.03) ? QVariant() : QVariant(album.artist);
        const QVariant album_name = rng.chance(0.03) ? QVariant() : QVariant(album.name);
        const QString file = album.artist % u'/' % album.name % u'/' %
                             QString::number(i % 14 + 1).rightJustified(2, u'0') % u' ' % t %
                             (rng.chance(0.7) ? u".mp3"_s : u".flac"_s);
        m.audio.push_back({t, artist, album_name, file});
    }

    // The book PDFs of the canonical-to-file map, and some single charts.
    c->execute(u"SELECT file FROM canonical2file ORDER BY id"_s);
    for (const DbRow &row : c->fetchall()) {
        const QString file = row.value(0).toString();
        const qsizetype slash = file.lastIndexOf(u'/');
        m.music.push_back(
            QVariantList{slash < 0 ? u"."_s : file.left(slash), file.mid(slash + 1), u"y"_s});
    }
    for (int i = 0; i < n.chordpro / 2; ++i)
        m.music.push_back(QVariantList{QString(u"Charts/"_s % title().left(1)),
                                       QString(title() % u".pdf"_s), u"n"_s});

    for (int i = 0; i < n.midi; ++i) {
        const QString t = title();
        const int form = rng.uniform(1, 100);
        QString name = form <= 50 ? t : form <= 85 ? QString(t).replace(u' ', u'_') : t.toLower();
        name += rng.chance(0.9) ? u".mid"_s : u".MID"_s;
        QString stored = name;
        stored.replace(u'_', u' ');
        stored.chop(4);
        const QString composer = rng.chance(0.4)
                                     ? qs(rng.pick(artist_first)) % u' ' % qs(rng.pick(artist_last))
                                     : QString::fromLatin1("");
        m.midi.push_back({qs(rng.pick(midi_folders)), name, stored, composer});
    }

    for (int i = 0; i < n.chordpro; ++i) {
        const QString t = title();
        const QString folder = camel(qs(rng.pick(artist_first)) % u' ' % qs(rng.pick(artist_last)));
        const QString file = folder % u'/' % camel(t) % u".cho"_s;
        m.chordpro.push_back(
            {fb_media_scan::split_name(camel(t)), fb_media_scan::split_name(folder), file});
    }
    for (int i = 0; i < n.jjazz; ++i) {
        const QString t = title();
        const QString name = camel(t) % u".sng"_s;
        m.jjazz.push_back(QVariantList{fb_media_scan::split_name(camel(t)),
                                       QString(qs(rng.pick(jjazz_folders)) % u'/' % name)});
    }
    return m;
}

// The media tables in the builder's own statements: drop, create, rows, indexes.
void load_media(DbConnection &db, const Media &m)
{
    const bool mysql = db.is_mysql();
    DbCursor *c = db.cursor(false);
    const auto load = [&](const fb_media_scan::TableSql &sql,
                          const std::vector<QVariantList> &rows) {
        c->execute(sql.drop.toString());
        c->execute((mysql ? sql.create_mysql : sql.create_sqlite).toString());
        db.begin();
        const QString insert = fb_utils::fix_query(sql.insert.toString());
        for (const QVariantList &row : rows)
            c->execute(insert, row);
        db.commit();
        if (mysql) {
            for (QStringView index : sql.index_mysql) {
                if (!index.isEmpty())
                    c->execute(index.toString());
            }
        } else if (!sql.index_sqlite.isEmpty()) {
            c->execute(sql.index_sqlite.toString());
        }
    };
    load(fb_audio_scan::audio_files_sql, m.audio);
    load(fb_media_scan::music_files_sql, m.music);
    load(fb_media_scan::midi_files_sql, m.midi);
    load(fb_media_scan::chordpro_files_sql, m.chordpro);
    load(fb_media_scan::jjazz_files_sql, m.jjazz);
}

// ---------------------------------------------------------------- the queries

struct Query {
    QString name;
    std::function<qint64()> run; // returns the number of rows it gave
    bool join_flag = false;      // include_titles_missing_file on
    // The values of the query's last statement on MySQL (its count statement, or a
    // look-up's only one), for EXPLAIN.
    QVariantList mysql_last;
};

// The medians, in milliseconds, that one earlier run measured on the synthetic set,
// SQLite then MariaDB, for the queries whose names begin so: the figures the
// statement forms were changed against.
struct Baseline {
    const char *name;
    double sqlite;
    double mysql;
};
constexpr std::array<Baseline, 9> baseline = {{{"index: common word", 29.6, 2066},
                                               {"index: rare word", 9.5, 9.6},
                                               {"index: two words", 8.0, 1616},
                                               {"index: quoted title", 2.6, 2736},
                                               {"index: composer '", 101, 569},
                                               {"index: src", 80, 1317},
                                               {"index: book", 75, 2031},
                                               {"index: album", 56, 6049},
                                               {"audio: title", 33, 38}}};

const Baseline *baseline_of(const QString &query)
{
    for (const Baseline &b : baseline) {
        if (query.startsWith(QLatin1StringView(b.name)))
            return &b;
    }
    return nullptr;
}

using bench_terms::pick_terms;
using bench_terms::Terms;

std::vector<Query> queries(const Terms &t)
{
    using namespace fb_search;
    const auto index = [](QString title, QString composer, QString album, QString src,
                          QString canonical) {
        return [=] {
            return qint64(
                do_query_music_file_index_with_join(title, composer, {}, album, {}, src, canonical)
                    .rows.size());
        };
    };
    const QString quoted = u'"' % t.title % u'"';
    const auto b = [](const QString &term) { return strip_boolean_operators(term); };
    const QString common = b(t.common);
    return {
        {u"index: common word '"_s % t.common % u"'"_s,
         index(t.common, {}, {}, {}, {}),
         false,
         {common}},
        {u"index: rare word '"_s % t.rare % u"'"_s,
         index(t.rare, {}, {}, {}, {}),
         false,
         {b(t.rare)}},
        {u"index: two words '"_s % t.two_words % u"'"_s,
         index(t.two_words, {}, {}, {}, {}),
         false,
         {b(t.two_words)}},
        {u"index: quoted title "_s % quoted, index(quoted, {}, {}, {}, {}), false, {b(quoted)}},
        {u"index: composer '"_s % t.composer % u"'"_s,
         index({}, t.composer, {}, {}, {}),
         false,
         {b(t.composer)}},
        // A composer word that no row holds: the walk in title order would meet
        // every title row before it knows.
        {u"index: composer of no row 'Zzyzx'"_s,
         index({}, u"Zzyzx"_s, {}, {}, {}),
         false,
         {b(u"Zzyzx"_s)}},
        {u"index: src '"_s % t.src % u"'"_s, index({}, {}, {}, t.src, {}), false, {t.src}},
        {u"index: book '"_s % t.book % u"'"_s, index({}, {}, {}, {}, t.book), false, {b(t.book)}},
        {u"index: album '"_s % t.album % u"', join flag"_s,
         index({}, {}, t.album, {}, {}),
         true,
         {b(t.album)}},
        {u"audio: title '"_s % t.common % u"'"_s,
         [=] { return qint64(do_query_audio_files_index(t.common, {}, {}).rows.size()); },
         false,
         {common}},
        {u"music files: '"_s % t.common % u"'"_s,
         [=] { return qint64(do_query_music_filename(t.common).rows.size()); },
         false,
         {common, common}},
        {u"midi: '"_s % t.common % u"'"_s,
         [=] { return qint64(do_query_midi_filename(t.common, {}).rows.size()); },
         false,
         {common, common, common}},
        {u"chordpro: '"_s % t.common % u"'"_s,
         [=] { return qint64(do_query_chordpro(t.common, {}).rows.size()); },
         false,
         {common}},
        {u"jjazz: '"_s % t.common % u"'"_s,
         [=] { return qint64(do_query_jjazz_filename(t.common).rows.size()); },
         false,
         {common}},
        {u"audio of title '"_s % t.title % u"'"_s,
         [=] { return qint64(get_audio_from_titles(t.title).size()); },
         false,
         {t.title}},
        {u"midi of title '"_s % t.title % u"'"_s,
         [=] { return qint64(get_midi_from_titles(t.title).size()); },
         false,
         {make_boolean(t.title)}},
    };
}

// ---------------------------------------------------------------- statement capture

struct Captured {
    std::string sql;      // as prepared, with "?"
    std::string expanded; // with the bound values written in
};

int trace_statement(unsigned type, void *context, void *p, void *x)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    const char *text = static_cast<const char *>(x);
    if (text && text[0] == '-' && text[1] == '-')
        return 0; // a trigger's statement
    auto *stmt = static_cast<sqlite3_stmt *>(p);
    char *expanded = sqlite3_expanded_sql(stmt);
    static_cast<std::vector<Captured> *>(context)->push_back(
        {sqlite3_sql(stmt), expanded ? expanded : ""});
    sqlite3_free(expanded);
    return 0;
}

struct Param {
    enum Kind { Null, Integer, Real, Text } kind = Null;
    long long integer = 0;
    double real = 0;
    std::string text;
};

// The bound values read back from the expanded text: each "?" of the statement
// stands there as NULL, a number or a quoted text with doubled quotes.
std::optional<std::vector<Param>> parse_params(const std::string &sql, const std::string &exp)
{
    std::vector<Param> out;
    size_t j = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '?') {
            if (j >= exp.size() || exp[j] != sql[i])
                return std::nullopt;
            ++j;
            continue;
        }
        Param p;
        if (exp.compare(j, 4, "NULL") == 0) {
            j += 4;
        } else if (j < exp.size() && exp[j] == '\'') {
            p.kind = Param::Text;
            ++j;
            for (;;) {
                if (j >= exp.size())
                    return std::nullopt;
                if (exp[j] == '\'') {
                    if (j + 1 < exp.size() && exp[j + 1] == '\'') {
                        p.text += '\'';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                p.text += exp[j++];
            }
        } else {
            const size_t start = j;
            while (j < exp.size() &&
                   std::string_view("+-0123456789.eE").find(exp[j]) != std::string_view::npos)
                ++j;
            const std::string number = exp.substr(start, j - start);
            if (number.empty())
                return std::nullopt;
            if (number.find_first_of(".eE") != std::string::npos) {
                p.kind = Param::Real;
                p.real = std::stod(number);
            } else {
                p.kind = Param::Integer;
                p.integer = std::stoll(number);
            }
        }
        out.push_back(std::move(p));
    }
    if (j != exp.size())
        return std::nullopt;
    return out;
}

class Bare {
public:
    explicit Bare(sqlite3 *db) : m_db(db) {}
    ~Bare()
    {
        for (auto &[sql, stmt] : m_prepared)
            sqlite3_finalize(stmt);
    }
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    struct Step {
        sqlite3_stmt *stmt;
        std::vector<Param> params;
    };

    // The captured statements as bare steps, checked to expand to the same text.
    std::vector<Step> steps(const std::vector<Captured> &captured)
    {
        std::vector<Step> out;
        for (const Captured &c : captured) {
            const std::optional<std::vector<Param>> params = parse_params(c.sql, c.expanded);
            if (!params)
                fail(u"cannot read the values of: "_s % QString::fromStdString(c.expanded));
            Step step{prepared(c.sql), *params};
            bind(step);
            char *expanded = sqlite3_expanded_sql(step.stmt);
            const bool same = expanded && c.expanded == expanded;
            sqlite3_free(expanded);
            if (!same)
                fail(u"the bare statement differs from: "_s % QString::fromStdString(c.expanded));
            out.push_back(std::move(step));
        }
        return out;
    }

    // Runs the steps and reads every column of every row, as text or number.
    qint64 run(const std::vector<Step> &steps)
    {
        qint64 rows = 0;
        for (const Step &step : steps) {
            bind(step);
            const int columns = sqlite3_column_count(step.stmt);
            int rc;
            while ((rc = sqlite3_step(step.stmt)) == SQLITE_ROW) {
                ++rows;
                for (int i = 0; i < columns; ++i) {
                    if (sqlite3_column_type(step.stmt, i) == SQLITE_INTEGER)
                        m_sink += sqlite3_column_int64(step.stmt, i);
                    else
                        m_sink += sqlite3_column_bytes(step.stmt, i) +
                                  (sqlite3_column_text(step.stmt, i) != nullptr);
                }
            }
            if (rc != SQLITE_DONE)
                fail(u"bare statement: "_s % QString::fromUtf8(sqlite3_errmsg(m_db)));
        }
        return rows;
    }

    sqlite3_stmt *prepared(const std::string &sql)
    {
        auto it = m_prepared.find(sql);
        if (it != m_prepared.end())
            return it->second;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            fail(u"cannot prepare "_s % QString::fromStdString(sql) % u": "_s %
                 QString::fromUtf8(sqlite3_errmsg(m_db)));
        m_prepared.emplace(sql, stmt);
        return stmt;
    }

    static void bind(sqlite3_stmt *stmt, const std::vector<Param> &params)
    {
        sqlite3_reset(stmt);
        for (size_t i = 0; i < params.size(); ++i) {
            const Param &p = params[i];
            const int n = int(i) + 1;
            switch (p.kind) {
            case Param::Null:
                sqlite3_bind_null(stmt, n);
                break;
            case Param::Integer:
                sqlite3_bind_int64(stmt, n, p.integer);
                break;
            case Param::Real:
                sqlite3_bind_double(stmt, n, p.real);
                break;
            case Param::Text:
                sqlite3_bind_text(stmt, n, p.text.data(), int(p.text.size()), SQLITE_STATIC);
                break;
            }
        }
    }

    long long sink() const { return m_sink; }

private:
    void bind(const Step &step) { bind(step.stmt, step.params); }

    sqlite3 *m_db;
    std::map<std::string, sqlite3_stmt *> m_prepared;
    long long m_sink = 0;
};

// EXPLAIN QUERY PLAN of one statement with its values, as the shell draws it.
void print_sqlite_plan(sqlite3 *db, const std::string &sql, const std::vector<Param> &params)
{
    sqlite3_stmt *stmt = nullptr;
    const std::string text = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(db, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        fail(u"cannot explain "_s % QString::fromStdString(sql));
    Bare::bind(stmt, params);
    std::map<int, int> depth;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const int id = sqlite3_column_int(stmt, 0);
        const int parent = sqlite3_column_int(stmt, 1);
        const int d = parent == 0 ? 0 : depth[parent] + 1;
        depth[id] = d;
        std::printf("      %*s%s\n", d * 3, "",
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
    }
    sqlite3_finalize(stmt);
}

// ---------------------------------------------------------------- timing

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void set_join_flag(bool on)
{
    Store().conf()->v.insert(u"include_titles_missing_file"_s, on ? u"True"_s : u"False"_s);
}

// The median time of each query, in the order of the list.
std::vector<double> run_sqlite(DbConnection &db, const std::vector<Query> &list, int runs,
                               bool plans)
{
    sqlite3 *handle = db.sqlite_handle();
    if (!handle)
        fail(u"no SQLite handle"_s);
    Bare bare(handle);
    std::printf("\nSQLite: median of %d runs, in milliseconds; every query with its page "
                "look-ups and its count\n\n",
                runs);
    std::printf("%-52s %6s %5s %9s %9s %7s\n", "query", "rows", "stmts", "ours", "bare", "ratio");
    std::map<std::string, bool> explained;
    std::vector<std::pair<QString, std::vector<Captured>>> plan_list;
    std::vector<double> medians;
    double worst = 0, worst_ratio = 0;
    for (const Query &q : list) {
        set_join_flag(q.join_flag);
        std::vector<Captured> captured;
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, trace_statement, &captured);
        const qint64 rows = q.run();
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        const std::vector<Bare::Step> steps = bare.steps(captured);
        bare.run(steps);

        std::vector<double> ours, floor;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            q.run();
            ours.push_back(ms(t));
            t.restart();
            bare.run(steps);
            floor.push_back(ms(t));
        }
        const double a = median(ours), b = median(floor);
        medians.push_back(a);
        worst = std::max(worst, a);
        // Below a millisecond the layer's fixed cost (statement text, rows as
        // QVariant) is most of the time: the ratio's goal is for longer queries.
        if (a > 1.0)
            worst_ratio = std::max(worst_ratio, b > 0 ? a / b : 0);
        std::printf("%-52s %6lld %5zu %9.2f %9.2f %7.2f\n", qPrintable(q.name.left(52)),
                    static_cast<long long>(rows), steps.size(), a, b, b > 0 ? a / b : 0);
        tw_io::flush_standard_streams();
        if (plans)
            plan_list.emplace_back(q.name, captured);
    }
    set_join_flag(false);
    std::printf("\nslowest query %.2f ms (goal: at most 50); largest ratio %.2f of the queries "
                "above 1 ms (goal: at most 1.2)\n",
                worst, worst_ratio);
    if (!plans)
        return medians;
    std::printf("\nQuery plans (EXPLAIN QUERY PLAN), each statement text once:\n");
    for (const auto &[name, captured] : plan_list) {
        for (const Captured &c : captured) {
            if (explained[c.sql])
                continue;
            explained[c.sql] = true;
            std::printf("\n  [%s]\n  %s\n", qPrintable(name), c.expanded.c_str());
            print_sqlite_plan(handle, c.sql, *parse_params(c.sql, c.expanded));
        }
    }
    return medians;
}

// ---------------------------------------------------------------- MariaDB

// The index and book tables of the searches as the table builder declares them on
// MySQL, with its index statements; the rows are copied from the SQLite file.
struct MysqlTable {
    QString name;
    QString columns; // the copied columns
    QString create;
    QStringList indexes;
};

QList<MysqlTable> mysql_tables()
{
    const QString myisam = u" ENGINE = MYISAM CHARACTER SET 'utf8mb4'"_s;
    const QString innodb = u" ENGINE = INNODB CHARACTER SET 'utf8mb4'"_s;
    return {
        {u"src_priority"_s,
         u"src, priority"_s,
         u"CREATE TABLE src_priority (src VARCHAR(255), priority VARCHAR(255), "
         "id MEDIUMINT UNSIGNED AUTO_INCREMENT, PRIMARY KEY(id))"_s %
             innodb,
         {u"ALTER TABLE src_priority ADD INDEX(src(250))"_s}},
        {u"canonicals"_s,
         u"canonical, page_of_sheet_1, priority"_s,
         u"CREATE TABLE canonicals (id MEDIUMINT UNSIGNED AUTO_INCREMENT, canonical VARCHAR(255), "
         "page_of_sheet_1 VARCHAR(255), priority VARCHAR(255), PRIMARY KEY(id))"_s %
             innodb,
         {u"ALTER TABLE canonicals ADD INDEX(canonical(250))"_s}},
        {u"canonical2file"_s,
         u"canonical, file"_s,
         u"CREATE TABLE canonical2file (id MEDIUMINT UNSIGNED AUTO_INCREMENT, "
         "canonical VARCHAR(255), file VARCHAR(255), PRIMARY KEY(id))"_s %
             innodb,
         {u"ALTER TABLE canonical2file ADD INDEX(canonical(250)), ADD INDEX(file(250))"_s}},
        {u"local2canonical"_s,
         u"canonical, src, local"_s,
         u"CREATE TABLE local2canonical (canonical VARCHAR(255), src VARCHAR(255), "
         "local VARCHAR(255), id MEDIUMINT UNSIGNED AUTO_INCREMENT, PRIMARY KEY(id))"_s %
             myisam,
         {u"ALTER TABLE local2canonical ADD INDEX(src(250)), ADD INDEX(local(250)), "
          "ADD INDEX(canonical(250))"_s,
          u"ALTER TABLE local2canonical ADD FULLTEXT(canonical)"_s}},
        {u"sheet_offsets"_s,
         u"src, local, sheet_start, sheet_offset, offset_id"_s,
         u"CREATE TABLE sheet_offsets (id MEDIUMINT UNSIGNED AUTO_INCREMENT, src VARCHAR(255), "
         "local VARCHAR(255), sheet_start SMALLINT, sheet_offset SMALLINT, "
         "offset_id MEDIUMINT UNSIGNED, PRIMARY KEY(id))"_s %
             innodb,
         {u"ALTER TABLE sheet_offsets ADD INDEX(src(250)), ADD INDEX(local(250)), "
          "ADD INDEX(sheet_start)"_s}},
        {u"titles_distinct"_s,
         u"title, title_id"_s,
         u"CREATE TABLE titles_distinct (title VARCHAR(255), title_id MEDIUMINT UNSIGNED, "
         "PRIMARY KEY(title_id))"_s %
             myisam,
         {u"ALTER TABLE titles_distinct ADD INDEX(title(250)), ADD INDEX(title_id)"_s,
          u"ALTER TABLE titles_distinct ADD FULLTEXT(title)"_s}},
        {u"titles"_s,
         u"src, local, title_id, composer, lyricist, sheet"_s,
         u"CREATE TABLE titles (src VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, "
         "local VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, "
         "title_id MEDIUMINT(8) UNSIGNED, composer VARCHAR(255), lyricist VARCHAR(255), "
         "sheet VARCHAR(10), id MEDIUMINT UNSIGNED AUTO_INCREMENT, PRIMARY KEY(id), "
         "UNIQUE( title_id, src, local )) ENGINE = INNODB CHARACTER SET 'utf8mb4'"_s,
         {u"ALTER TABLE titles ADD INDEX(title_id), ADD INDEX(local(250)), "
          "ADD INDEX(src(250)), ADD INDEX src_local (src, local, title_id)"_s,
          u"ALTER TABLE titles ADD FULLTEXT(composer)"_s,
          u"ALTER TABLE titles ADD FULLTEXT(lyricist)"_s}},
    };
}

// Copies the rows of one table in statements of many rows each.
void copy_rows(DbCursor *from, DbConnection &to, const QString &table, const QString &columns)
{
    from->execute(u"SELECT "_s % columns % u" FROM "_s % table % u" ORDER BY rowid"_s);
    const std::vector<DbRow> rows = from->fetchall();
    const qsizetype width = columns.split(u',').size();
    QStringList marks(width, u"%s"_s);
    const QString group = u"("_s % marks.join(u", "_s) % u")"_s;
    DbCursor *c = to.cursor(false);
    to.begin();
    constexpr size_t batch = 1000;
    for (size_t first = 0; first < rows.size(); first += batch) {
        const size_t n = std::min(batch, rows.size() - first);
        QStringList groups(qsizetype(n), group);
        QVariantList values;
        for (size_t i = first; i < first + n; ++i)
            values += rows[i].values();
        c->execute(u"INSERT INTO "_s % table % u" ("_s % columns % u") VALUES "_s %
                       groups.join(u", "_s),
                   values);
    }
    to.commit();
}

QString mysql_user()
{
    return qEnvironmentVariable("TW_TEST_MYSQL_USER", u"tarnwick"_s);
}
QString mysql_password()
{
    return qEnvironmentVariable("TW_TEST_MYSQL_PASSWORD", u"tarnwick-test"_s);
}

// One statement on the server's "Tarnwick" database, whose account owns every
// "Tarnwick_<name>" database.
void on_server(const QString &statement)
{
    if (qEnvironmentVariableIsEmpty("MYSQL_UNIX_PORT"))
        qputenv("MYSQL_UNIX_PORT", "/tmp/tarnwick-test-mysql/mysqld.sock");
    DbConnection::open_mysql(u"Tarnwick"_s, mysql_user(), mysql_password())
        ->cursor(false)
        ->execute(statement);
}

std::unique_ptr<DbConnection> open_mysql_bench()
{
    // A database of its own: the tests drop and create the tables of "Tarnwick".
    on_server(u"CREATE DATABASE IF NOT EXISTS Tarnwick_bench "
              "CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"_s);
    return DbConnection::open_mysql(u"Tarnwick_bench"_s, mysql_user(), mysql_password());
}

void print_mysql_plan(DbCursor *c, const QString &statement, const QVariantList &params)
{
    // The statement as sent has the server's "?" placeholders; the cursor takes "%s".
    QString text = statement;
    text.replace(u'?', u"%s"_s);
    try {
        c->execute(u"EXPLAIN "_s % text, params);
    } catch (const DbError &e) {
        std::printf("      (EXPLAIN failed: %s)\n", e.what());
        return;
    }
    std::printf("      %-6s %-16s %-9s %-28s %8s  %s\n", "id", "table", "type", "key", "rows",
                "Extra");
    for (const DbRow &row : c->fetchall()) {
        const auto v = [&row](const char *name) {
            return row.value(QString::fromLatin1(name)).toString();
        };
        std::printf("      %-6s %-16s %-9s %-28s %8s  %s\n", qPrintable(v("id")),
                    qPrintable(v("table")), qPrintable(v("type")), qPrintable(v("key").left(28)),
                    qPrintable(v("rows")), qPrintable(v("Extra")));
    }
}

struct MysqlRun {
    int runs = 15;
    bool plans = false;
    bool keep = false;  // leave Tarnwick_bench on the server
    bool reuse = false; // time on the tables a kept run left, without copying
};

void run_mysql(const Media &media, const std::vector<Query> &list,
               const std::vector<double> &sqlite_medians, const MysqlRun &how)
{
    const int runs = how.runs;
    std::unique_ptr<DbConnection> my;
    try {
        my = open_mysql_bench();
    } catch (const DbError &e) {
        std::printf("\nMariaDB: no connection (%s); run scripts/test-services start\n", e.what());
        return;
    }
    QElapsedTimer t;
    t.start();
    if (how.reuse) {
        std::printf("\nMariaDB: the tables of Tarnwick_bench as a kept run left them\n");
    } else {
        DbCursor *from = Store().fb()->database()->cursor(false);
        DbCursor *c = my->cursor(false);
        for (const MysqlTable &table : mysql_tables()) {
            c->execute(u"DROP TABLE IF EXISTS "_s % table.name);
            c->execute(table.create);
            copy_rows(from, *my, table.name, table.columns);
            for (const QString &index : table.indexes)
                c->execute(index);
        }
        // As the table builder leaves them after its titles step.
        for (const QString &statement : build_tables::title_counts_statements())
            c->execute(statement);
        for (const build_tables::TitleMatchStatement &statement :
             build_tables::title_match_statements(my->cursor(true)))
            c->execute(fb_utils::fix_query(statement.text), statement.params);
        load_media(*my, media);
        std::printf("\nMariaDB: tables copied into Tarnwick_bench in %.1f s\n",
                    double(t.elapsed()) / 1000);
    }

    fb_utils::set_driver(u"mysql"_s);
    Store().fb()->set_database(std::move(my));
    std::printf("median of %d runs, in milliseconds, through fb_search; beside it the SQLite "
                "median of this run and their ratio,\nthen the baseline of an earlier run "
                "(SQLite, MariaDB, ratio)\n\n",
                runs);
    std::printf("%-52s %6s %9s %9s %7s  %9s %9s %7s\n", "query", "rows", "MariaDB", "SQLite",
                "ratio", "base SQL", "base My", "ratio");
    double worst = 0;
    double worst_ratio = 0;
    double worst_to_base = 0;
    std::vector<std::pair<QString, QString>> last_statements;
    for (size_t i = 0; i < list.size(); ++i) {
        const Query &q = list[i];
        set_join_flag(q.join_flag);
        const qint64 rows = q.run();
        last_statements.emplace_back(q.name, FB::dc()->statement());
        std::vector<double> ours;
        for (int r = 0; r < runs; ++r) {
            t.restart();
            q.run();
            ours.push_back(ms(t));
        }
        const double a = median(ours);
        const double lite = i < sqlite_medians.size() ? sqlite_medians[i] : 0;
        worst = std::max(worst, a);
        worst_ratio = std::max(worst_ratio, lite > 0 ? a / lite : 0);
        std::printf("%-52s %6lld %9.2f %9.2f %7.2f", qPrintable(q.name.left(52)),
                    static_cast<long long>(rows), a, lite, lite > 0 ? a / lite : 0);
        if (const Baseline *b = baseline_of(q.name)) {
            worst_to_base = std::max(worst_to_base, a / b->sqlite);
            std::printf("  %9.1f %9.1f %7.1f", b->sqlite, b->mysql, b->mysql / b->sqlite);
        }
        std::printf("\n");
        tw_io::flush_standard_streams();
    }
    set_join_flag(false);
    std::printf("\nslowest query %.2f ms (goal: at most 300); largest ratio to this run's "
                "SQLite %.2f;\nlargest ratio to the baseline SQLite time %.2f (goal: at most "
                "3)\n",
                worst, worst_ratio, worst_to_base);
    if (how.plans) {
        std::printf("\nQuery plans (EXPLAIN) of each query's last statement:\n");
        for (size_t i = 0; i < list.size(); ++i) {
            std::printf("\n  [%s]\n  %s\n", qPrintable(list[i].name),
                        qPrintable(last_statements[i].second));
            print_mysql_plan(FB::dc(), last_statements[i].second, list[i].mysql_last);
        }
    }
    // The copy takes some hundred megabytes of the test server's folder; it stays
    // only when asked, to try statements on it by hand.
    Store().fb()->close_database();
    if (!how.keep)
        on_server(u"DROP DATABASE IF EXISTS Tarnwick_bench"_s);
}

QString option(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    return args.at(i + 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString db_file = option(args, u"--db"_s);
    if (db_file.isEmpty()) {
        std::fprintf(stderr, "usage: bench_search --db FILE [--seed N] [--runs N] [--plans] "
                             "[--mysql [--keep-mysql | --reuse-mysql]] [--sql STATEMENT]...\n");
        return 2;
    }
    const unsigned seed = option(args, u"--seed"_s, u"20240611"_s).toUInt();
    const int runs = std::max(1, option(args, u"--runs"_s, u"15"_s).toInt());
    const bool plans = args.contains(u"--plans"_s);

    // The searches read their settings from the process's configuration; a private
    // one with the template's defaults.
    QTemporaryDir home;
    Services services;
    services.start(home.filePath(u"conf"_s), home.filePath(u"data"_s));
    Config *conf = &services.conf();
    conf->v.insert(u"select_limit"_s, u"50"_s);
    set_join_flag(false);

    fb_utils::set_driver(u"sqlite"_s);
    Store().fb()->set_database(DbConnection::open_sqlite(db_file));
    DbConnection &db = *Store().fb()->database();
    DbCursor *c = db.cursor(false);

    QElapsedTimer t;
    t.start();
    const Media media = generate_media(c, seed, MediaCounts{});
    load_media(db, media);
    c->execute(u"SELECT (SELECT COUNT(*) FROM titles_distinct), (SELECT COUNT(*) FROM titles), "
               "(SELECT COUNT(*) FROM raw_index)"_s);
    const DbRow counts = c->fetchall().front();
    std::printf("Database %s: %lld distinct titles, %lld title rows, %lld raw index rows;\n"
                "added %zu audio, %zu music-file, %zu MIDI, %zu ChordPro, %zu JJazzLab rows "
                "in %.1f s\n",
                qPrintable(db_file), counts.value(0).toLongLong(), counts.value(1).toLongLong(),
                counts.value(2).toLongLong(), media.audio.size(), media.music.size(),
                media.midi.size(), media.chordpro.size(), media.jjazz.size(),
                double(t.elapsed()) / 1000);

    // Statements to try before the clock starts, such as a candidate index.
    for (qsizetype i = args.indexOf(u"--sql"_s); i >= 0 && i + 1 < args.size();
         i = args.indexOf(u"--sql"_s, i + 2)) {
        std::printf("%s\n", qPrintable(args.at(i + 1)));
        c->execute(args.at(i + 1));
    }

    const Terms terms = pick_terms(c);
    const std::vector<Query> list = queries(terms);
    const std::vector<double> sqlite_medians = run_sqlite(db, list, runs, plans);
    if (args.contains(u"--mysql"_s)) {
        const bool reuse = args.contains(u"--reuse-mysql"_s);
        run_mysql(media, list, sqlite_medians,
                  {runs, plans, reuse || args.contains(u"--keep-mysql"_s), reuse});
    }
    // Closing checkpoints the journal into the file, so that it can be copied alone.
    Store().fb()->close_database();
    return 0;
}
