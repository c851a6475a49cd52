#pragma once

#include <QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The table steps of the songs: titles_distinct with raw_index, titles and
// title2youtube, all read from the Music-Index book files (and the YouTube index).
namespace build_tables {

class BuildRun;
struct PlannedStep;

// What the title steps read of one Music-Index book file, the texts as UTF-8.
struct BookItem {
    std::optional<std::string> title; // nothing for JSON null
    std::optional<std::string> sheet;
    std::optional<std::string> file;
    std::optional<std::string> line; // a number as its decimal text
    std::optional<std::string> composer;
    std::optional<std::string> lyricist;
};
struct BookFile {
    std::string local;
    std::vector<BookItem> items;
};
// Reads the book file's "local" and the items of its "contents" without building
// the whole JSON tree: the full build reads close to a million items twice. A file
// that is no gzip, no JSON or no JSON object raises TracedError naming it.
BookFile read_book_file(const QString &path);

// The title ids of titles_distinct as the run's connection sees them, read once per
// step: a step of a full build looks up close to a million titles, and one query
// each costs more than the rest of the step. The answers are those of FB's look-up:
// exact equality, nothing for a title that no row or more than one row holds.
class TitleIds {
public:
    explicit TitleIds(BuildRun &run);
    std::optional<int> find(const std::string &title) const;
    size_t size() const { return m_ids.size(); }

private:
    std::unordered_map<std::string, int> m_ids;
    std::unordered_set<std::string> m_ambiguous;
};

void build_titles_distinct(BuildRun &run, const PlannedStep &step);
void build_titles(BuildRun &run, const PlannedStep &step);
void build_title2youtube(BuildRun &run, const PlannedStep &step);

} // namespace build_tables
