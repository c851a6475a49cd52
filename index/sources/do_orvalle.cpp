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
    qsizetype line = 0;
    run.read_rows(raw.path, [&](const QStringList &row, qsizetype) {
        if (row.isEmpty())
            return;
        ++line;
        const QString &title = row[0];
        if (title.startsWith(u'#'))
            return;
        IndexEntry entry = IndexEntry::object();
        entry["title"] = to_std_string(title);
        entry["sheet"] = to_std_string(sheet_or_dash(field(row, 1)));
        entry["file"] = to_std_string(raw.name);
        entry["line"] = line;
        run.add(raw.book, std::move(entry));
    });
}

void do_main(const QStringList &args)
{
    Run run(args, u"Orvalle"_s, u"Orv"_s);
    run.walk([&](const RawFile &raw) {
        if (run.accept(raw.book))
            proc_file(run, raw);
    });
    run.print_book_lists();
    run.save();
}

} // namespace

void main(const QStringList &args)
{
    do_main(args);
}

} // namespace do_orvalle
