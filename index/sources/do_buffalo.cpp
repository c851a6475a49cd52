/*
 * Reads one gzip-packed CSV file row by row and stores each accepted row as an entry, with the
 * lyricist added where the row gives one.
 */
#include "index/sources/do_buffalo.h"

#include "index/sources/converter_frame.h"

using namespace Qt::StringLiterals;
using namespace converter_frame;

namespace do_buffalo {

namespace {

const QString raw_file = u"buffalo-index.csv.gz"_s;

// Fields by position: book, title, sheet, composer, lyricist.
void proc_item(Run &run, const QString &path, const QStringList &row, qsizetype line)
{
    // An empty line is a row without fields, so it ends here with a warning, yet it still counts
    // in the numbering.
    if (row.size() < 5) {
        run.warn(path, line, u"fewer than five fields, line skipped"_s);
        return;
    }
    const QString &book = row[0];
    if (!run.accept(book))
        return;
    IndexEntry entry = make_entry(row[1], row[3], to_std_string(row[2]), raw_file, line);
    // A single or double dash leaves the member out; an empty field is still stored, as an empty
    // text.
    if (row[4] != u"-"_s && row[4] != u"--"_s)
        entry["lyricist"] = to_std_string(row[4]);
    run.add(book, std::move(entry));
}

void do_main(const QStringList &args)
{
    Run run(args, u"Buffalo"_s, u"Buf"_s);
    const QString path = u"Raw-Index/"_s % raw_file;
    // Every line is a row, an empty one too.
    run.read_rows(path,
                  [&](const QStringList &row, qsizetype line) { proc_item(run, path, row, line); });
    run.save();
    run.print_book_lists();
}

} // namespace

void main(const QStringList &args)
{
    do_main(args);
}

} // namespace do_buffalo
