/*
 * Builds index entries for many books from one CSV, taking each row's book from its music file
 * name. The run is created first, the rows are fed to it one by one, and it is saved before its
 * book lists are printed. Rows without a title, or with a book that the run does not accept, add
 * nothing.
 */
#include "index/sources/do_extractedindex.h"

#include "index/sources/converter_frame.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace converter_frame;

namespace do_extractedindex {

namespace {

const QString raw_file = u"extracted.csv"_s;

// Columns rpath, file, title, sheet; each row names a title and the music file
// that holds it.
void proc_file(Run &run)
{
    const QString path = u"Raw-Index/"_s % raw_file;
    // The extraction leaves a part letter at the end of some titles.
    static const QRegularExpression part_letter(
        QRegularExpression::anchoredPattern(u"(.*)(A|B)$"_s),
        QRegularExpression::UseUnicodePropertiesOption);
    run.read_filled_rows(path, [&](const QStringList &row, qsizetype line) {
        const std::optional<QString> title = field(row, 2);
        if (!title || title->isEmpty())
            return;
        const QString &rpath = row[0];
        const QString &file = row[1];
        // Only the last dot cuts: "Vol.1.pdf" gives the book "Vol.1", and a name without a dot is
        // the book as it stands.
        const qsizetype dot = file.lastIndexOf(u'.');
        const QString book = dot < 0 ? file : file.left(dot);
        if (!run.accept(book))
            return;
        QString music_file = file;
        // Both "tunes" and "tunes/" with "a.pdf" give "tunes/a.pdf".
        if (!rpath.isEmpty())
            music_file =
                rpath.endsWith(u'/') ? QString(rpath % file) : QString(rpath % u'/' % file);
        run.fb().set_music_file(book, music_file);

        QString text = *title;
        // One letter goes at most: "BluesAB" becomes "BluesA".
        const QRegularExpressionMatch m = part_letter.match(text);
        if (m.hasMatch())
            text = m.captured(1);
        run.add(book, make_entry(text, to_std_string(or_dash(field(row, 3))), raw_file, line));
    });
}

void do_main(const QStringList &args)
{
    Run run(args, u"ExtractedIndex"_s, u"Ext"_s);
    proc_file(run);
    run.save();
    run.print_book_lists();
}

} // namespace

void main(const QStringList &args)
{
    do_main(args);
}

} // namespace do_extractedindex
