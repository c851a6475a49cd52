#pragma once

#include "core/fb_db.h"

#include <QString>
#include <QStringList>

#include <string_view>
#include <utility>
#include <vector>

// The two title-correction jobs of the table builder. Both read the titles of
// titles_distinct through the named-column cursor.
//
// build_corrections_file prints, on standard output, the titles that differ from a
// neighbour in sorted order by at most two characters, in the line form of the
// correction files ("title | title it maps to"), for someone to edit into the
// first correction file. build_the_corrections_file writes the second correction
// file: one line "title | The title" for every title that also occurs with "The "
// in front, so that the next conversion gives such titles the article.

// Near-duplicate listing: returns 0.
int build_corrections_file(DbCursor &dc, DbConnection &conn);
// Second correction file: returns 0; a file that cannot be written is a TracedError.
int build_the_corrections_file(DbCursor &dc, DbConnection &conn);

namespace correction_jobs {

// How far the listing looks on each side of a title, the largest distance that
// counts as similar, and the shortest title that takes part.
inline constexpr int neighbourhood = 50;
inline constexpr int distance_limit = 2;
inline constexpr int min_title_length = 10;

// The Levenshtein distance of a and b (single-character insertions, deletions and
// substitutions, each 1, case counts) when it is at most `limit`, else limit + 1.
// Only the band of cells within `limit` of the diagonal is computed, and the
// computation stops as soon as a row has no cell within the limit.
int bounded_levenshtein(std::u32string_view a, std::u32string_view b, int limit);

// The pairs of the listing for a sorted list of titles, in the order printed:
// (title, the title it maps to).
std::vector<std::pair<QString, QString>> near_duplicate_pairs(const QStringList &titles);

// The lines of the second correction file for a list of titles (each with its
// line end); titles holding "|" or a line break are left out, since the readers of
// the correction files could not split such a line.
QStringList the_correction_lines(const QStringList &titles);

// Where the second correction file goes: the `corrections` setting's path with its
// last extension replaced by ".B.txt".
QString second_corrections_path(const QString &corrections);

} // namespace correction_jobs
