#include "index/sources/do_orvalle.h"

#include "index/sources/converter_frame.h"

using namespace Qt::StringLiterals;
using namespace converter_frame;

namespace do_orvalle {

namespace {

// Columns title, sheet; a title beginning with "#" is a comment, which still
// counts as a row.
void proc_file(Run &run, const RawFile &raw)
{
    run.read_filled_rows(raw.path, [&](const QStringList &row, qsizetype line) {
        const QString &title = row[0];
        if (title.startsWith(u'#'))
            return;
        run.add(raw.book, make_entry(title, to_std_string(or_dash(field(row, 1))), raw.name, line));
    });
}

void do_main(const QStringList &args)
{
    Run run(args, u"Orvalle"_s, u"Orv"_s);
    run.walk_accepted([&](const RawFile &raw) { proc_file(run, raw); });
    run.print_book_lists();
    run.save();
}

} // namespace

void main(const QStringList &args)
{
    do_main(args);
}

} // namespace do_orvalle
