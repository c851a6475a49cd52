/*
 * Reads one raw file line by line and takes each line apart from its right end, since only the
 * title may hold several words; the book lists are printed before the entries are saved.
 */
#include "index/sources/do_brenmoor.h"

#include "index/sources/converter_frame.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace converter_frame;

namespace do_brenmoor {

namespace {

const QString raw_file = u"index.raw"_s;

// One entry per line: the title words, the book (one word) and the sheet.
void proc_file(Run &run)
{
    const QString path = u"Raw-Index/"_s % raw_file;
    static const QRegularExpression blanks(u"\\s+"_s,
                                           QRegularExpression::UseUnicodePropertiesOption);
    run.read_lines(path, [&](const QString &text, qsizetype line) {
        const QStringList words = text.trimmed().split(blanks, Qt::SkipEmptyParts);
        // A blank line has no words, so it gets the warning too.
        if (words.size() < 2) {
            run.warn(path, line, u"fewer than two words, line skipped"_s);
            return;
        }
        const QString book = words[words.size() - 2];
        if (!run.accept(book))
            return;
        // "Blue Moon BookA 12" gives the title "Blue Moon", the book "BookA" and the sheet "12".
        // Two words alone leave the title empty.
        run.add(book, make_entry(words.first(words.size() - 2).join(u' '),
                                 to_std_string(words.last()), raw_file, line));
    });
}

void do_main(const QStringList &args)
{
    Run run(args, u"Brenmoor"_s, u"Brm"_s);
    proc_file(run);
    run.print_book_lists();
    run.save();
}

} // namespace

void main(const QStringList &args)
{
    do_main(args);
}

} // namespace do_brenmoor
