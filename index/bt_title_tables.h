#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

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
    std::optional<int> find(const QString &title) const;
    qsizetype size() const { return m_ids.size(); }

private:
    QHash<QString, int> m_ids;
    QSet<QString> m_ambiguous;
};

void build_titles_distinct(BuildRun &run, const PlannedStep &step);
void build_titles(BuildRun &run, const PlannedStep &step);
void build_title2youtube(BuildRun &run, const PlannedStep &step);

} // namespace build_tables
