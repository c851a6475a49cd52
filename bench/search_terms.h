#pragma once

// The search terms of the search benchmarks, taken from the database so that they
// mean the same on any synthetic data set. bench_search times them through fb_search
// alone, bench_main_road as the search panel's requests through the widgets.

#include "core/fb_db.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace bench_terms {

using namespace Qt::StringLiterals;

// Search terms taken from the data, so that they mean the same on any data set: the
// most common and the rarest title word, the words of the most common title, the
// most common composer's surname and src, the canonical book with most titles, an
// album name of the audio table.
struct Terms {
    QString common, rare, two_words, title, composer, src, book, album;
};

inline Terms pick_terms(DbCursor *c)
{
    Terms t;
    static const QRegularExpression blanks(u"\\s+"_s);
    QHash<QString, int> words;
    c->execute(u"SELECT title FROM titles_distinct"_s);
    for (const DbRow &row : c->fetchall()) {
        QStringList list = row.value(0).toString().split(blanks, Qt::SkipEmptyParts);
        list.removeDuplicates();
        for (const QString &w : list)
            ++words[w];
    }
    std::vector<std::pair<int, QString>> ranked;
    for (auto it = words.cbegin(); it != words.cend(); ++it) {
        const bool letters =
            it.key().size() >= 2 &&
            std::all_of(it.key().cbegin(), it.key().cend(), [](QChar ch) { return ch.isLetter(); });
        if (letters)
            ranked.emplace_back(it.value(), it.key());
    }
    std::sort(ranked.begin(), ranked.end());
    if (ranked.empty()) {
        std::fprintf(stderr, "ERROR: the database holds no title words\n");
        std::exit(1);
    }
    t.rare = ranked.front().second;
    t.common = ranked.back().second;

    const auto first = [c](const QString &sql) {
        c->execute(sql);
        const std::vector<DbRow> rows = c->fetchall();
        return rows.empty() ? QString() : rows.front().value(0).toString();
    };
    t.title = first(u"SELECT titles_distinct.title FROM titles_distinct INNER JOIN titles "
                    "ON titles.title_id = titles_distinct.title_id "
                    "WHERE titles_distinct.title LIKE '% %' "
                    "GROUP BY titles_distinct.title_id ORDER BY COUNT(*) DESC, 1 LIMIT 1"_s);
    t.two_words = t.title.split(blanks, Qt::SkipEmptyParts).mid(0, 2).join(u' ');
    t.composer = first(u"SELECT composer FROM titles WHERE composer GLOB '*[A-Za-z]*' "
                       "GROUP BY composer ORDER BY COUNT(*) DESC, 1 LIMIT 1"_s)
                     .split(blanks, Qt::SkipEmptyParts)
                     .value(0);
    t.src = first(u"SELECT src FROM titles GROUP BY src ORDER BY COUNT(*) DESC, 1 LIMIT 1"_s);
    t.book = first(u"SELECT local2canonical.canonical FROM titles INNER JOIN local2canonical "
                   "ON local2canonical.local = titles.local AND local2canonical.src = titles.src "
                   "GROUP BY local2canonical.canonical ORDER BY COUNT(*) DESC, 1 LIMIT 1"_s);
    t.album = first(u"SELECT album FROM audio_files WHERE album IS NOT NULL "
                    "GROUP BY album ORDER BY COUNT(*) DESC, 1 LIMIT 1"_s);
    return t;
}

} // namespace bench_terms
