#include "index/sources/do_stompbox.h"

#include "index/sources/converter_frame.h"

using namespace Qt::StringLiterals;
using namespace converter_frame;

namespace do_stompbox {

namespace {

// Columns title, book, sheet; the book column is ignored (the file names the
// book), and the sheet is taken as it stands: empty stays empty, missing is null.
void proc_file(Run &run, const RawFile &raw)
{
    run.read_filled_rows(raw.path, [&](const QStringList &row, qsizetype line) {
        const std::optional<QString> sheet = field(row, 2);
        run.add(raw.book,
                make_entry(row[0], sheet ? IndexEntry(to_std_string(*sheet)) : IndexEntry(nullptr),
                           raw.name, line));
    });
}

void do_main(const QStringList &args)
{
    Run run(args, u"StompBox"_s, u"Stm"_s);
    run.walk_accepted([&](const RawFile &raw) { proc_file(run, raw); });
    run.save();
    run.print_book_lists();
}

} // namespace

void main(const QStringList &args)
{
    do_main(args);
}

} // namespace do_stompbox
