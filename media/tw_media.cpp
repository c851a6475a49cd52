/*
 * Turns the two names of a medium into a short HTML description and puts it on the bus. The suffix
 * of the relative name alone picks the kind of summary; the file itself is read through the path,
 * and the index is asked by the relative name. The functions of media_info keep no state. FileInfo
 * holds the latest two names, and save_filenames stores them before it builds the text, since
 * get_file_info reads them back from the members.
 */
#include "media/tw_media.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_utils.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_midi_file.h"

#include <QFileInfo>

#include <set>

using namespace Qt::StringLiterals;

namespace media_info {

namespace {

// A label of a summary line: the bullet and the bold italic name.
QString bullet(const QString &label)
{
    // The label goes in as markup, unescaped, so it must be fixed text; the one variable part
    // passed here is a track number.
    return u"\u2022 <b><i>"_s % label % u":</i></b> "_s;
}

QString escaped(const QString &value)
{
    return value.toHtmlEscaped();
}

QString last_component(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name; a path that ends in
    // a slash gives an empty one.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The look-ups of the canonical name and of the local names raise when the
// database is not there or its tables are missing (before the first build); the
// description then reads as for a book the index does not know.
void report_lookup_failure(const std::exception &e)
{
    tw_io::print_line(stderr, u"ERROR: media information, index look-up failed: "_s %
                                  tw_errors::printed_text(e));
}

} // namespace

QString suffix_of(const QString &path)
{
    const QString name = last_component(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers -1 (no dot) and 0 (a leading dot) in one test. The folders were cut off first, so
    // "/a.b/song" has no suffix.
    if (dot <= 0)
        return {};
    return name.mid(dot).toLower();
}

Kind kind_of(const QString &relpath)
{
    // Two empty names, as the YouTube handler sends them, have no suffix and end as Other.
    const QString suffix = suffix_of(relpath);
    if (suffix == u".pdf"_s)
        return Kind::Pdf;
    if (suffix == u".mid"_s || suffix == u".midi"_s)
        return Kind::Midi;
    if (suffix == u".txt"_s || suffix == u".text"_s)
        return Kind::Text;
    return Kind::Other;
}

QString grouped_number(qint64 number)
{
    const QString digits = QString::number(number < 0 ? -number : number);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: in "1234567"
        // before index 1 (six left) and index 4 (three left). The test i > 0 keeps "123" from
        // starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return number < 0 ? u"-"_s % out : out;
}

QString time_text(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    return time.toLocalTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

BookIndex book_index(const FB *fb, const QString &relpath)
{
    // These defaults are what every early return shows. They are replaced step by step, so a
    // mapped book without src codes shows its canonical name beside "Not indexed".
    BookIndex index{u"Not mapped to canonical"_s, u"Not indexed"_s, u"None"_s};
    if (!fb)
        return index;
    std::optional<QString> canonical;
    try {
        canonical = fb->get_canonical_from_file(relpath);
    } catch (const std::exception &e) {
        // The canonical name stays unset after a failure, so the next test treats the file as not
        // mapped.
        report_lookup_failure(e);
    }
    if (!canonical)
        return index;
    index.canonical = *canonical;
    // A failing query reports itself and gives no codes.
    const QStringList srcs = fb->get_srcs_by_canonical(*canonical).value_or(QStringList());
    if (srcs.isEmpty())
        return index;
    QStringList locals;
    try {
        // A missing local name adds an empty text, which keeps both lists in step: codes A and B
        // with a name for B alone give "A, B" and ", name".
        for (const QString &src : srcs)
            locals << fb->get_local_from_src_canonical(src, *canonical).value_or(QString());
    } catch (const std::exception &e) {
        report_lookup_failure(e);
        // Leaves before either list is written, so codes never appear beside an incomplete list of
        // names.
        return index;
    }
    index.indexed = srcs.join(u", "_s);
    index.locals = locals.join(u", "_s);
    return index;
}

QString pdf_summary(const QString &relpath, const QString &path, const BookIndex &index)
{
    // QFileInfo also answers for the compiled-in manuals (":/..."); a missing file
    // has size 0 and no times.
    const QFileInfo info(path);
    // The empty entry becomes a blank line between the index part and the file part. Size and
    // times consist of digits and separators and need no escaping.
    return QStringList{
        bullet(u"File"_s) % escaped(last_component(relpath)),
        bullet(u"Canonical"_s) % escaped(index.canonical),
        bullet(u"Indexed by"_s) % escaped(index.indexed),
        bullet(u"Locals"_s) % escaped(index.locals),
        QString(),
        bullet(u"Size"_s) % grouped_number(info.size()),
        bullet(u"Created"_s) % time_text(info.birthTime()),
        bullet(u"Modified"_s) % time_text(info.lastModified()),
    }
        .join(u"<br>"_s);
}

QString midi_summary(const QString &path)
{
    // The line's own break and the one from join make a blank line under the path.
    QStringList lines{u"Path: "_s % escaped(path) % u"<br>"_s};
    QString error;
    const std::optional<tw_midi_file::MidiFile> midi = tw_midi_file::read_file(path, &error);
    if (!midi) {
        // The handler plays the file all the same (the player has its own say);
        // the view tells why it could not be described.
        lines << bullet(u"Not a readable MIDI file"_s) % escaped(error);
        return lines.join(u"<br>"_s);
    }
    lines << bullet(u"Track count"_s) % QString::number(midi->tracks.size());
    qint64 notes = 0;
    // The set drops repeats and sorts: programs 33, 0 and 0 print as [0, 33], none at all as [].
    std::set<int> programs;
    for (size_t i = 0; i < midi->tracks.size(); ++i) {
        const tw_midi_file::Track &track = midi->tracks[i];
        // Tracks count from 0, and one without a name keeps its line, so the lines agree with the
        // track count.
        lines << u"&nbsp;&nbsp;"_s % bullet(u"Track "_s % QString::number(i)) %
                     escaped(track.name.value_or(QString()));
        notes += track.note_on_count;
        programs.insert(track.programs.begin(), track.programs.end());
    }
    QStringList numbers;
    for (int program : programs)
        numbers << QString::number(program);
    lines << bullet(u"Total note count"_s) % QString::number(notes);
    lines << bullet(u"Instrument (program change)"_s) % u"["_s % numbers.join(u", "_s) % u"]"_s;
    return lines.join(u"<br>"_s);
}

QString text_summary(const QString &path)
{
    // QFileInfo follows links for the size; a link that leads nowhere does not
    // exist.
    const QFileInfo info(path);
    // Existence is tested first, so that a folder is reported as no regular file and not as
    // missing.
    if (!info.exists())
        return u"File size: not available (no such file)"_s;
    if (!info.isFile())
        return u"File size: not available (not a regular file)"_s;
    return u"File size: "_s % QString::number(info.size()) % u" bytes"_s;
}

QString path_text(const QString &path, const QString &relpath)
{
    // Equal names, as the audio handler passes them, give one line. Two empty names fall through
    // to the end and give an empty text.
    if (!path.isEmpty() && path == relpath)
        return u"Path: "_s % escaped(path);
    if (!path.isEmpty() && !relpath.isEmpty())
        return u"RelPath: "_s % escaped(relpath) % u"<br><br>Path: "_s % escaped(path);
    if (!path.isEmpty())
        return u"Path: "_s % escaped(path);
    if (!relpath.isEmpty())
        return u"RelPath: "_s % escaped(relpath);
    return {};
}

QString file_info(const QString &path, const QString &relpath, const FB *fb)
{
    // The kind comes from relpath but the MIDI and text summaries open path, so both must name the
    // same medium.
    switch (kind_of(relpath)) {
    case Kind::Pdf:
        return pdf_summary(relpath, path, book_index(fb, relpath));
    case Kind::Midi:
        return midi_summary(path);
    case Kind::Text:
        return text_summary(path);
    case Kind::Other:
        break;
    }
    return path_text(path, relpath);
}

} // namespace media_info

// The text is built from the new names even without a bus; then it is just not sent.
void FileInfo::save_filenames(const QString &path, const QString &relpath)
{
    m_path = path;
    m_relpath = relpath;
    const QString text = get_file_info();
    if (SigMan *bus = Store().sigman())
        bus->emit_signal(QString::fromUtf16(media_signals::sig_show_file_info), {text});
}

QString FileInfo::get_file_info() const
{
    // Before the first request both names are empty, which gives an empty text.
    return media_info::file_info(m_path, m_relpath.value_or(QString()), Store().fb());
}

QString FileInfo::get_pdf_file_info(const QString &relpath) const
{
    // The name and index entry come from the argument, size and times from the stored path, so
    // save_filenames must have stored this book's path before.
    return media_info::pdf_summary(relpath, m_path, media_info::book_index(Store().fb(), relpath));
}

QString FileInfo::get_midi_file_info(const QString &path) const
{
    return media_info::midi_summary(path);
}

QString FileInfo::get_text_file_info(const QString &path) const
{
    return media_info::text_summary(path);
}
