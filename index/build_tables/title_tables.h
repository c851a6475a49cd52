#pragma once

#include "index/build_tables/book_reader.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DbCursor;

// The table steps of the songs: titles_distinct with raw_index, titles and
// title2youtube, all read from the Music-Index book files (and the YouTube index).
namespace build_tables {

class BuildRun;
struct PlannedStep;

// The title ids of titles_distinct as the run's connection sees them, read once per
// step: a step of a full build looks up close to a million titles, and one query
// each costs more than the rest of the step. The answers are those of FB's look-up:
// exact equality, nothing for a title that no row or more than one row holds.
class TitleIds {
public:
    explicit TitleIds(BuildRun &run);
    std::optional<int> find(std::string_view title) const;
    size_t size() const { return m_ids.size(); }
    // 1 + the largest id of the list, at most 2^24 (the ids of a build run from 0).
    size_t id_limit() const { return m_id_limit; }

private:
    // Looked up by the views into the book files, without a copy of each title.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, int, Hash, std::equal_to<>> m_ids;
    std::unordered_set<std::string, Hash, std::equal_to<>> m_ambiguous;
    size_t m_id_limit = 0;
};

void build_titles_distinct(BuildRun &run, const PlannedStep &step);
void build_titles(BuildRun &run, const PlannedStep &step);
void build_title2youtube(BuildRun &run, const PlannedStep &step);

// MySQL: for each title, the number of local2canonical rows that its title rows
// join (title_counts), and for each src and local book, the number of its title rows
// that join a distinct title (book_counts). A count by title terms alone sums the
// first instead of grouping every matching title row; one by book or src terms alone
// the second. A run that rebuilds titles_distinct, titles or local2canonical makes
// both again after its steps (when the three tables are there), so that they always
// describe them. The statements serve the search benchmark's copy too.
QStringList title_counts_statements();
void build_title_counts(BuildRun &run);

// MySQL: for every word of the distinct titles (a run of ASCII letters and digits,
// lower-cased), each title that a boolean-mode full-text match of that word alone
// finds, with the title's place in the order of the titles and its title_counts.n
// (title_matches), and every such word,
// found or not (title_match_words). The server's full-text index answers each word,
// so a search term of such words alone finds, by the union of their rows, exactly
// the titles its match finds. The comment of title_matches records the server's
// full-text settings (`title_match_settings_sql`); a search under other settings
// matches as before. Made by build_title_counts after the counts; the statements
// (written with "%s") serve the search benchmark's copy too.
struct TitleMatchStatement {
    QString text;
    QVariantList params;
};
std::vector<TitleMatchStatement> title_match_statements(DbCursor *read);
// The SQL expression of the server's full-text settings that the comment holds.
QString title_match_settings_sql();

} // namespace build_tables
