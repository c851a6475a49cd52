#include "index/sources/do_skrivarna.h"

#include "core/tw_text.h"
#include "index/sources/converter_frame.h"

#include <QDir>
#include <QHash>

using namespace Qt::StringLiterals;
using namespace converter_frame;

namespace do_skrivarna {

namespace {

// Columns sheet, title, last, first, aka, style, signature, comment, separated by
// ";", under a header row.
void proc_file(Run &run, const QString &book, const QString &name)
{
    const QString path = u"Raw-Index/"_s % name;
    const auto on_row = [&](const QStringList &row, qsizetype line) {
        if (line == 1)
            return; // the header
        const std::optional<QString> title = field(row, 1);
        if (!title || title->isEmpty())
            return;
        QStringList composer;
        for (const qsizetype column : {2, 3}) {
            const std::optional<QString> part = field(row, column);
            if (part && !part->isEmpty())
                composer << *part;
        }
        IndexEntry entry = IndexEntry::object();
        entry["title"] = to_std_string(*title);
        entry["sheet"] = to_std_string(or_dash(field(row, 0)));
        entry["composer"] = to_std_string(composer.join(u' '));
        entry["file"] = to_std_string(name);
        entry["line"] = line;
        run.add(book, std::move(entry));
    };
    run.read_filled_rows(path, on_row, u';');
}

void do_main(const QStringList &args)
{
    Run run(args, u"Skrivarna"_s, u"Skr"_s);

    // The listed books, each once, in file order; a blank line names no book.
    QStringList books;
    {
        QSet<QString> seen;
        const QString list = fb_music_index::read_utf8_file(u"books-unique.txt"_s, u"book list"_s);
        for (const QString &line : tw_text::split_lines(list)) {
            const QString book = line.trimmed();
            if (book.isEmpty() || seen.contains(book))
                continue;
            seen.insert(book);
            books << book;
        }
    }

    // Each raw file belongs to the longest listed name that it begins with,
    // followed by "_", so that the files of "A_B" are not read for "A" too.
    QHash<QString, QStringList> files_of;
    const QStringList names =
        QDir(u"Raw-Index"_s).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : names) {
        if (!name.endsWith(u".pdfb"_s) || !run.regular_raw_file(u"Raw-Index/"_s % name))
            continue;
        const QString *owner = nullptr;
        for (const QString &book : books) {
            if (name.size() >= book.size() + 6 && name.startsWith(book) &&
                name[book.size()] == u'_' && (!owner || book.size() > owner->size()))
                owner = &book;
        }
        if (owner)
            files_of[*owner] << name;
    }

    for (const QString &book : books) {
        if (!run.accept(book))
            continue;
        for (const QString &name : files_of.value(book))
            proc_file(run, book, name);
    }
    run.save();
    run.print_book_lists();
}

} // namespace

void main(const QStringList &args)
{
    do_main(args);
}

} // namespace do_skrivarna
