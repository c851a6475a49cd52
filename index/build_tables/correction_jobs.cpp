#include "index/build_tables/correction_jobs.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "index/build_tables/execute.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The titles of titles_distinct in the back end's order; empty when the query
// failed (execute has reported it) or the table holds none.
// A failure is reported with the job that asked for the titles.
std::optional<QStringList> read_titles(DbCursor &dc, std::source_location where)
{
    if (!execute(dc, u"SELECT title FROM titles_distinct ORDER BY TITLE"_s, {}, where))
        return std::nullopt;
    QStringList titles;
    for (const DbRow &row : dc.fetchall())
        titles << row.value(u"title"_s).toString();
    return titles;
}

} // namespace

namespace correction_jobs {

int bounded_levenshtein(std::u32string_view a, std::u32string_view b, int limit)
{
    const int over = limit + 1;
    if (a.size() > b.size())
        std::swap(a, b);
    // A common prefix and suffix change nothing and are usually most of a title.
    while (!a.empty() && a.front() == b.front()) {
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    while (!a.empty() && a.back() == b.back()) {
        a.remove_suffix(1);
        b.remove_suffix(1);
    }
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    if (m - n > limit)
        return over;
    if (n == 0)
        return m;

    // prev and cur are rows of the full table; only the cells within `limit` of the
    // diagonal are computed, a cell just outside the band reads as over the limit.
    std::vector<int> prev(static_cast<size_t>(m) + 1);
    std::vector<int> cur(static_cast<size_t>(m) + 1);
    for (int j = 0; j <= m; ++j)
        prev[static_cast<size_t>(j)] = j <= limit ? j : over;
    for (int i = 1; i <= n; ++i) {
        const int lo = std::max(1, i - limit);
        const int hi = std::min(m, i + limit);
        cur[static_cast<size_t>(lo - 1)] = lo == 1 ? std::min(i, over) : over;
        int row_min = cur[static_cast<size_t>(lo - 1)];
        for (int j = lo; j <= hi; ++j) {
            const auto ju = static_cast<size_t>(j);
            const int cost = a[static_cast<size_t>(i - 1)] == b[ju - 1] ? 0 : 1;
            int v = prev[ju - 1] + cost;
            v = std::min(v, prev[ju] + 1);
            v = std::min(v, cur[ju - 1] + 1);
            cur[ju] = std::min(v, over);
            row_min = std::min(row_min, cur[ju]);
        }
        if (hi < m)
            cur[static_cast<size_t>(hi) + 1] = over;
        if (row_min > limit)
            return over;
        std::swap(prev, cur);
    }
    return std::min(prev[static_cast<size_t>(m)], over);
}

std::vector<std::pair<QString, QString>> near_duplicate_pairs(const QStringList &titles)
{
    const qsizetype n = titles.size();
    // Lengths and distances count characters, not UTF-16 units.
    std::vector<std::u32string> text;
    text.reserve(static_cast<size_t>(n));
    for (const QString &t : titles) {
        const QList<uint> ucs4 = t.toUcs4();
        text.emplace_back(ucs4.begin(), ucs4.end());
    }
    auto long_enough = [&text](qsizetype i) {
        return text[static_cast<size_t>(i)].size() >= static_cast<size_t>(min_title_length);
    };

    // Every title is compared with its whole window, the last fifty included; a
    // window reaching past either end is cut there.
    std::vector<std::pair<qsizetype, std::vector<qsizetype>>> similars;
    for (qsizetype i = 0; i < n; ++i) {
        if (!long_enough(i))
            continue;
        std::vector<qsizetype> found;
        for (qsizetype j = -neighbourhood; j <= neighbourhood; ++j) {
            const qsizetype k = i + j;
            if (j == 0 || k < 0 || k >= n || !long_enough(k))
                continue;
            if (bounded_levenshtein(text[static_cast<size_t>(i)], text[static_cast<size_t>(k)],
                                    distance_limit) <= distance_limit)
                found.push_back(k);
        }
        if (!found.empty())
            similars.emplace_back(i, std::move(found));
    }

    // Grouping: a title that is no alternate yet becomes a primary and takes all its
    // similars; one that is already an alternate takes only those still free.
    QHash<qsizetype, qsizetype> primary_of;
    for (const auto &[i, found] : similars) {
        const bool is_alternate = primary_of.contains(i);
        for (const qsizetype k : found) {
            if (!is_alternate || !primary_of.contains(k))
                primary_of.insert(k, i);
        }
    }

    std::vector<std::pair<QString, QString>> pairs;
    for (qsizetype i = 0; i < n; ++i) {
        const auto it = primary_of.constFind(i);
        if (it != primary_of.constEnd())
            pairs.emplace_back(titles.at(i), titles.at(it.value()));
    }
    return pairs;
}

QStringList the_correction_lines(const QStringList &titles)
{
    const QSet<QString> all(titles.begin(), titles.end());
    QStringList lines;
    for (const QString &title : titles) {
        if (title.contains(u'|') || title.contains(u'\n') || title.contains(u'\r'))
            continue;
        const QString with_article = u"The "_s % title;
        if (all.contains(with_article))
            lines << title % u" | "_s % with_article % u'\n';
    }
    return lines;
}

QString second_corrections_path(const QString &corrections)
{
    const qsizetype slash = corrections.lastIndexOf(u'/');
    const QString folder = corrections.left(slash + 1);
    QString name = corrections.mid(slash + 1);
    // As in most path libraries, a leading dot starts a name, not an extension.
    qsizetype dot = name.lastIndexOf(u'.');
    qsizetype first = 0;
    while (first < name.size() && name.at(first) == u'.')
        ++first;
    if (dot >= first && dot > 0)
        name.truncate(dot);
    return folder % name % u".B.txt"_s;
}

} // namespace correction_jobs

int build_corrections_file(DbCursor &dc, [[maybe_unused]] DbConnection &conn)
{
    const QStringList titles =
        read_titles(dc, std::source_location::current()).value_or(QStringList());
    for (const auto &[title, primary] : correction_jobs::near_duplicate_pairs(titles))
        tw_io::out_line(title % u" | "_s % primary);
    return 0;
}

int build_the_corrections_file(DbCursor &dc, [[maybe_unused]] DbConnection &conn)
{
    // The query comes first: when it fails, the file of the last good run stays.
    const std::optional<QStringList> titles = read_titles(dc, std::source_location::current());
    if (!titles)
        return 0;

    const Config *conf = Store().conf();
    if (!conf)
        throw TracedError(u"build_the_corrections_file(): no configuration is loaded"_s);
    const QString path = correction_jobs::second_corrections_path(conf->val_text(u"corrections"_s));
    QDir().mkpath(QFileInfo(path).absolutePath());

    // Written beside the old file and renamed over it, so that a converter never
    // reads half a file and a failed write keeps the old one.
    tw_io::FileWriter file(path);
    if (const auto failed = file.open())
        throw TracedError(u"Cannot write the correction file '"_s % path % u"': "_s % *failed);
    for (const QString &line : correction_jobs::the_correction_lines(*titles))
        file.write(line.toUtf8());
    if (const auto failed = file.commit())
        throw TracedError(u"Cannot write the correction file '"_s % path % u"': "_s % *failed);
    return 0;
}
