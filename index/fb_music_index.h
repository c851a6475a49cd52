#pragma once

#include "index/packed_entries.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

// One index entry: a JSON object whose members keep the order in which the
// converter made them, "title" first.
using IndexEntry = nlohmann::ordered_json;

// Where the Music-Index side reads and writes, resolved from the configuration by
// the caller so that this module does not depend on how settings are kept.
struct MusicIndexSettings {
    QString music_index_dir;        // the folder of the book files
    QString corrections;            // the corrections setting, e.g. ".../Corrections.txt"
    QString local_book_names;       // "Local-Book-Names.txt" of the source being saved
    QString prototype_dir;          // where the three prototype files go (the working folder)
    QString prototype_fallback_dir; // used when prototype_dir cannot be written
};

// The Music-Index side of the utilities: the common writer of the Music-Index book
// files and the title-correction map that every converter applies, and the reader
// of those files for the table builder. Each user makes its own: a converter run
// holds the one it writes, a builder step one it reads.
class FbMusicIndex {
public:
    explicit FbMusicIndex(MusicIndexSettings settings = {});

    void set_settings(const MusicIndexSettings &settings) { m_settings = settings; }
    const MusicIndexSettings &settings() const { return m_settings; }

    // Reads "<corrections>.A.txt" and then ".B.txt" anew; a later line wins. A bad
    // line prints its "ERROR:" line and raises ExitRequest{1}; a file that cannot be
    // read raises TracedError naming it.
    void load_corrections();
    // Collapses, normalises and corrects the entry's "title", then keeps the entry
    // under the book name exactly as given.
    void add(const QString &book, IndexEntry entry);
    // The first music file named for a book is kept.
    void set_music_file(const QString &book, const QString &path);
    // Writes the book-name list, the three prototype files and one book file per
    // book, then removes the source's book files that this run did not write. A run
    // without any entry writes the four lists empty and, with a warning, leaves the
    // source's book files alone. A file that cannot be written raises TracedError
    // naming it.
    void save(const QString &source, const QString &src);

    // Reading side.
    QStringList get_srcs_from_index() const;
    void traverse_sources(const std::function<void(const QString &src)> &callback) const;
    using BookCallback = std::function<void(const QString &src, const nlohmann::ordered_json &book,
                                            const QString &file_name)>;
    void get_music_index_data_by_src(const QString &src, const BookCallback &callback) const;
    // The book files of one src code in the order of the listing, as the path and
    // the name relative to the Music-Index folder, for readers that parse the files
    // their own way.
    void get_music_index_files_by_src(
        const QString &src,
        const std::function<void(const QString &path, const QString &name)> &callback) const;

    // The books added so far, in no order, and the entries of one as they were
    // added (after the title correction).
    QStringList book_names() const { return m_books.keys(); }
    std::vector<IndexEntry> entries(const QString &book) const
    {
        return m_books.value(book).unpacked();
    }
    const QHash<QString, QString> &music_files() const { return m_music_files; }
    const QHash<QString, QString> &corrections() const { return m_corrections; }

private:
    void read_correction_file(const QString &path);
    void write_prototypes(const QStringList &names);

    MusicIndexSettings m_settings;
    QHash<QString, PackedEntries> m_books;
    QHash<QString, QString> m_music_files;
    QHash<QString, QString> m_corrections;
};

namespace fb_music_index {

// The most data a book file may inflate to: the largest real book holds some
// megabytes, and a file that inflates without end would take all memory.
inline constexpr qsizetype max_book_data = qsizetype(256) << 20;

// The texts of a book file that cannot be used: its JSON is broken (`reason`: the
// parser's words), or it holds no JSON object.
QString broken_book_text(const QString &path, const QString &reason);
QString not_an_object_text(const QString &path);

// The local name as a book file's name part: transliterated to ASCII, "/" and "\"
// as "-", ":" and control characters removed, blanks as "_".
QString clean_filename(const QString &local);
// Every run of white space as one blank, none at either end.
QString collapse_white_space(const QString &text);
// The path of a correction file: the setting's last extension replaced by
// ".A.txt" or ".B.txt" (appended to a name without one).
QString correction_file(const QString &corrections_setting, QChar letter);
// The JSON text of one book file, before compression: the layout of nlohmann's
// dump(2) with ASCII escapes, made one entry at a time, so that a large book is
// never a JSON tree in memory.
class BookJson {
public:
    BookJson(const QString &local, const QString &source);
    void add(const IndexEntry &entry);
    // The whole text; the writer is done with it.
    QByteArray finish();

private:
    QByteArray m_text;
    bool m_empty = true;
};
QByteArray book_json(const QString &local, const QString &source,
                     const std::vector<IndexEntry> &entries);

// A UTF-8 text file, a leading byte-order mark dropped; TracedError naming the file
// (and what it is, e.g. "correction file") when it cannot be read.
QString read_utf8_file(const QString &path, const QString &what);
// The logical lines: a line ending in a backslash is continued by the next one,
// the backslash removed and nothing put between. A backslash on the last line
// raises TracedError naming the file.
QStringList continuation_lines(const QStringList &lines, const QString &file_name);
QStringList continuation_lines_of_file(const QString &path);

} // namespace fb_music_index
