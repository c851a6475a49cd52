#pragma once

#include "media/media_signals.h"

// The media information: a short HTML description of the medium opened last (a
// PDF, a MIDI file, a text file, anything else), sent on the bus to the Media Info
// view. The media handlers hand it the medium's two names at every show or play
// request. The texts are built by the plain functions of media_info, which need
// neither widgets nor a bus; FileInfo stores the names and sends the text.

#include <QDateTime>
#include <QString>

#include <optional>

class FB;

namespace media_info {

enum class Kind { Pdf, Midi, Text, Other };

// The lower-cased suffix of the last component of a path, its dot included: the
// part from the last dot on. None (an empty text) for an empty path, a name without
// a dot, and a name whose only dot is its first character (".profile").
QString suffix_of(const QString &path);
// The kind of medium that a name ends in: ".pdf"; ".mid" or ".midi"; ".txt" or
// ".text"; anything else, no suffix included.
Kind kind_of(const QString &relpath);

// A whole number with a comma between groups of three digits from the right,
// whatever the locale: 1000000 as "1,000,000".
QString grouped_number(qint64 number);
// A local time as "yyyy-MM-dd hh:mm:ss"; the empty text for a time not known.
QString time_text(const QDateTime &time);

// How the index knows a book: the three values of the PDF summary.
struct BookIndex {
    QString canonical;
    QString indexed;
    QString locals;
};
// The canonical name mapped to the file (relative to the music root), the src
// codes that index it (highest priority first) and their local names. Without a
// database, or when a look-up fails, the file counts as not mapped: the summary
// is shown all the same, and the failure is printed.
BookIndex book_index(const FB *fb, const QString &relpath);

// The summaries. Every value put into them (names, paths, the index's texts, track
// names) is HTML-escaped; only the labels are markup.
// A PDF: its name and index entry from relpath, its size and times from path.
QString pdf_summary(const QString &relpath, const QString &path, const BookIndex &index);
// A MIDI file: its tracks and their names, the note-ons, the instruments. A file
// that cannot be read as MIDI gives the path and the reason instead.
QString midi_summary(const QString &path);
// A text file: its size in bytes.
QString text_summary(const QString &path);
// Any other medium: its one or two names.
QString path_text(const QString &path, const QString &relpath);

// The description of the medium as the two names give it, looked up in fb's
// database for a PDF.
QString file_info(const QString &path, const QString &relpath, const FB *fb);

} // namespace media_info

// The media information of the process. The start-up makes one and hands it to
// every media handler, so that all of them describe their media through the one
// object; it remembers only the two names of the latest request. The look-ups use
// the Store's FB and the text goes out on the Store's bus, both read at each call.
class FileInfo {
public:
    FileInfo() = default;

    // Stores both names, builds the text and emits it as sig_show_file_info; the
    // view shows the new medium before this returns.
    void save_filenames(const QString &path, const QString &relpath);
    // The HTML for the stored names.
    QString get_file_info() const;
    // The summaries: a PDF by its name (its file is the stored path), a MIDI or a
    // text file by its path.
    QString get_pdf_file_info(const QString &relpath) const;
    QString get_midi_file_info(const QString &path) const;
    QString get_text_file_info(const QString &path) const;

    const QString &path() const { return m_path; }
    // None until the first request.
    const std::optional<QString> &relpath() const { return m_relpath; }

private:
    QString m_path;
    std::optional<QString> m_relpath;
};
