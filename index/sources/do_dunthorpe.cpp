#include "index/sources/do_dunthorpe.h"

#include "index/sources/converter_frame.h"
#include "index/sources/dunthorpe_books.h"

using namespace Qt::StringLiterals;
using namespace converter_frame;

namespace do_dunthorpe {

namespace {

// Three columns (title, book, sheet; the book column ignored) or two (title,
// sheet), as the book's entry in the column table says.
void proc_file(Run &run, const RawFile &raw, int columns)
{
    const qsizetype sheet_column = columns == 3 ? 2 : 1;
    run.read_filled_rows(raw.path, [&](const QStringList &row, qsizetype line) {
        run.add(raw.book, make_entry(row[0], to_std_string(or_dash(field(row, sheet_column))),
                                     raw.name, line));
    });
}

void do_main(const QStringList &args)
{
    Run run(args, u"Dunthorpe"_s, u"Dnt"_s);
    run.walk(
        [&](const RawFile &raw) {
            if (run.excluded(raw.book)) {
                run.omit(raw.book);
                out_line(u"  "_s % raw.book % u" excluded"_s);
                return;
            }
            const int columns = dunthorpe_books::columns_of(
                std::u16string_view(reinterpret_cast<const char16_t *>(raw.book.utf16()),
                                    static_cast<size_t>(raw.book.size())));
            if (columns == 0) {
                // Without its column count the file cannot be read right.
                run.warn(raw.path, 0,
                         u"book '"_s % raw.book % u"' is not in the column table, file skipped"_s);
                return;
            }
            run.include(raw.book);
            proc_file(run, raw, columns);
        },
        [](const QString &folder) { out_line(u"Directory: "_s % folder); });
    run.save();
    run.print_book_lists();
}

} // namespace

void main(const QStringList &args)
{
    do_main(args);
}

} // namespace do_dunthorpe
