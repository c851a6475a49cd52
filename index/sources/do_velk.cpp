/*
 * Reads one CSV that holds several books and hands each row to the run under the book in its third
 * column. A row with no book field is skipped with a warning, while a row whose book is not
 * accepted is dropped without one. The book lists are printed before the run is saved.
 */
#include "index/sources/do_velk.h"

#include "index/sources/converter_frame.h"

using namespace Qt::StringLiterals;
using namespace converter_frame;

namespace do_velk {

namespace {

const QString raw_file = u"velk.csv"_s;

// Columns title, composer, book, sheet, all books in one file.
void proc_file(Run &run)
{
    const QString path = u"Raw-Index/"_s % raw_file;
    run.read_filled_rows(path, [&](const QStringList &row, qsizetype line) {
        const std::optional<QString> book = field(row, 2);
        if (!book) {
            run.warn(path, line, u"no book field, row skipped"_s);
            return;
        }
        if (!run.accept(*book))
            return;
        run.add(*book, make_entry(row[0], or_dash(field(row, 1)),
                                  to_std_string(or_dash(field(row, 3))), raw_file, line));
    });
}

void do_main(const QStringList &args)
{
    Run run(args, u"Velk"_s, u"Vlk"_s);
    proc_file(run);
    run.print_book_lists();
    run.save();
}

} // namespace

void main(const QStringList &args)
{
    do_main(args);
}

} // namespace do_velk
