#include "index/sources/do_user.h"

#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "index/sources/converter_frame.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace converter_frame;

namespace do_user {

namespace {

struct OffsetRow {
    QString sheet_text; // as written in the row
    int sheet;
    int page;
};

// A whole number with blanks around it allowed.
std::optional<int> whole_number(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Columns by position: title, page, sheet. Returns the rows that take part in the
// offsets.
std::vector<OffsetRow> proc_file(Run &run, const RawFile &raw)
{
    std::vector<OffsetRow> offsets;
    run.read_rows(raw.path, [&](const QStringList &row, qsizetype line) {
        if (!row.isEmpty() && (row[0].startsWith(u'#') || row[0] == u"--Skip--"_s))
            return;
        if (row.size() < 3) {
            run.warn(raw.path, line, u"fewer than three fields, line skipped"_s);
            return;
        }
        const std::optional<int> page = whole_number(row[1]);
        const std::optional<int> sheet = whole_number(row[2]);
        if (!page || !sheet) {
            run.warn(raw.path, line, u"page or sheet is not a whole number, line skipped"_s);
            return;
        }
        QString title = row[0];
        title.replace(u'|', u'I');
        run.add(raw.book, make_entry(title, to_std_string(row[2]), raw.name, line));
        offsets.push_back({row[2], *sheet, *page});
    });
    return offsets;
}

} // namespace

QString sheet_offset_line(const QString &book, const std::vector<std::pair<QString, int>> &pairs)
{
    QString line = fb_music_index::collapse_white_space(book) % u" | "_s;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            line += (i % 8 == 0) ? u" \\\n    "_s : u" "_s;
        line += u'(' % pairs[i].first % u", "_s % QString::number(pairs[i].second) % u')';
    }
    return line % u'\n';
}

namespace {

// The pairs of one file: a pair wherever the offset (page minus sheet) changes,
// in the order of the sheets, so that a file in title order gives the same pairs.
std::vector<std::pair<QString, int>> offset_pairs(std::vector<OffsetRow> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const OffsetRow &a, const OffsetRow &b) { return a.sheet < b.sheet; });
    std::vector<std::pair<QString, int>> pairs;
    int remembered = 99999;
    for (const OffsetRow &row : rows) {
        const int offset = row.page - row.sheet;
        if (offset != remembered) {
            pairs.emplace_back(row.sheet_text, offset);
            remembered = offset;
        }
    }
    return pairs;
}

void do_main(const QStringList &args)
{
    Run run(args, u"User"_s, u"Usr"_s);

    // Written to a temporary file and put in place only when the walk is done, so
    // a failed run leaves the previous offsets.
    const QString offsets_path = run.settings().sheet_offsets;
    tw_io::FileWriter offsets(offsets_path);
    if (const auto failed = offsets.open())
        throw TracedError(u"Cannot write the sheet-offset file '"_s % offsets_path % u"': "_s %
                              *failed,
                          TracedError::Shown::AsErrorLine);

    run.walk_accepted([&](const RawFile &raw) {
        const std::vector<OffsetRow> rows = proc_file(run, raw);
        offsets.write(sheet_offset_line(raw.book, offset_pairs(rows)).toUtf8());
    });
    if (const auto failed = offsets.commit())
        throw TracedError(u"Cannot write the sheet-offset file '"_s % offsets_path % u"': "_s %
                              *failed,
                          TracedError::Shown::AsErrorLine);

    run.print_book_lists();
    run.save();
}

} // namespace

void main(const QStringList &args)
{
    do_main(args);
}

} // namespace do_user
