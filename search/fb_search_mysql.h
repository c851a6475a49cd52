#pragma once

// The music-index search in the statement forms that MariaDB runs fast, with the
// rows, their order and the count of the plain join. The plain join looks up every
// matching title row in the small book tables, one data-file read each; these forms
// do that only for the title rows that can reach the page shown and, for the count,
// once per local book.

#include "search/fb_search.h"

#include "core/fb_db.h"

#include <QString>

namespace fb_search::mysql_forms {

// The terms of one music-index search, as typed (null or blank: not given).
struct IndexTerms {
    QString title;
    QString composer;
    QString lyricist;
    QString album;
    QString artist;
    QString src;
    QString canonical;
};

// The rows (at most `limit`, in the search's order) and the count of the music-index
// search on MySQL. No term given: no rows and a count of 0.
struct IndexRows {
    std::vector<DbRow> rows;
    qint64 count = 0;
};
IndexRows music_index(const IndexTerms &terms, int limit, bool missing_file);

} // namespace fb_search::mysql_forms
