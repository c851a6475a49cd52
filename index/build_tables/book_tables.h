#pragma once

#include <QString>

#include <utility>
#include <vector>

// The table steps of the books and the index sources: src_priority, canonicals,
// canonical2file, local2canonical, sheet_offsets and page_count, and the readers of
// the four text files they come from.
namespace build_tables {

class BuildRun;
struct PlannedStep;

// One data line of the canonical names file, its priority "-" made "999".
struct CanonicalName {
    QString priority;
    QString page_of_sheet_1;
    QString canonical;
};
// A line with the wrong number of fields is skipped with a warning naming the file
// and the line; a file that cannot be read raises TracedError naming it.
std::vector<CanonicalName> read_canonical_names(const QString &path);

// The entries "left | right" of a canonical-to-file map or of a Local2Canon file,
// both sides trimmed; entries with an empty side are passed over. With
// collapse_left, runs of white space in the left side become one blank, as the
// Music-Index files write local names.
std::vector<std::pair<QString, QString>> read_bar_pairs(const QString &path, bool collapse_left);

// One logical line of a Sheet-Offsets file: the local name (white space collapsed)
// and its (first sheet, offset) pairs in order. Lines without a pair are left out; a
// pair that is not two whole numbers is skipped with a warning.
struct SheetOffsets {
    QString local;
    std::vector<std::pair<int, int>> pairs;
};
std::vector<SheetOffsets> read_sheet_offsets(const QString &path);

void build_src_priority(BuildRun &run, const PlannedStep &step);
void build_canonicals(BuildRun &run, const PlannedStep &step);
void build_canonical2file(BuildRun &run, const PlannedStep &step);
void build_local2canonical(BuildRun &run, const PlannedStep &step);
void build_sheet_offsets(BuildRun &run, const PlannedStep &step);
void build_page_count(BuildRun &run, const PlannedStep &step);

} // namespace build_tables
