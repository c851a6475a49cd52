#pragma once

#include "core/tw_services.h"
#include "index/fb_music_index.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the nine raw-index converters share: the run's set-up (configuration,
// correction map, exclusion list), the walk over the raw files, the book lists and
// the output lines.
namespace converter_frame {

// Fails, with one "ERROR:" line, unless the converter got its configuration
// directory and its user data directory.
void require_directories(const QStringList &args);

// The settings a converter uses, resolved from the configuration.
struct SourceSettings {
    QString confdir;
    QString userdatadir;
    QString music_index_dir;
    QString corrections;
    QString local_book_names; // of this source
    QString sheet_offsets;    // of this source
    QString user_source_dir;  // this source's folder under Index-Sources of the user data
};
// Starts the run's services on the two directories and reads the configuration
// for one source.
SourceSettings resolve_settings(Services &services, const QString &confdir,
                                const QString &userdatadir, const QString &source);

// One line on standard output or standard error, flushed at once.
void out_line(const QString &line);
void err_line(const QString &line);

// A raw file that the walk found.
struct RawFile {
    QString path; // relative to the working directory
    QString name; // the file's name, without folders
    QString book; // the name without ".csv"
};

// A field by position, no value beyond the row's end.
std::optional<QString> field(const QStringList &row, qsizetype index);
// The field as most converters store a sheet (and Velk a composer): "-" when it is
// empty or missing.
QString or_dash(const std::optional<QString> &text);
// The text as the UTF-8 std::string that an index entry's JSON value holds.
inline std::string to_std_string(const QString &text)
{
    return text.toStdString();
}

// An index entry with its members in the order of the book files: the title, the
// composer where the source gives one, the sheet (a text, or null where StompBox
// has none), and the raw file and line it was read from. A source adds any further
// member (a lyricist) after these.
IndexEntry make_entry(const QString &title, IndexEntry sheet, const QString &file, qsizetype line);
IndexEntry make_entry(const QString &title, const QString &composer, IndexEntry sheet,
                      const QString &file, qsizetype line);

// One converter run. Construction does the run's first steps: the configuration,
// the correction map and the exclusion list, in that order, and fails with an
// error naming it when the source has no "Raw-Index" folder.
class Run {
public:
    Run(const QStringList &args, QString source, QString src);

    const SourceSettings &settings() const { return m_settings; }
    FbMusicIndex &fb() { return m_fb; }

    bool excluded(const QString &book) const { return m_exclusions.contains(book); }
    // True and the book included when it is not excluded; false and the book
    // omitted when it is.
    bool accept(const QString &book);
    void include(const QString &book) { m_included.insert(book); }
    void omit(const QString &book) { m_omitted.insert(book); }

    // Visits every ".csv" file under "Raw-Index" of the working directory: a
    // folder's own files before its subfolders, each folder in directory order;
    // files whose names begin with ",", and all but regular files, are passed over.
    // on_folder gets each folder (relative to the working directory) as it is
    // entered.
    void walk(const std::function<void(const RawFile &)> &on_file,
              const std::function<void(const QString &folder)> &on_folder = {}) const;
    // The walk for the sources that name a book by its file: the files of the books
    // that accept() lets through.
    void walk_accepted(const std::function<void(const RawFile &)> &on_file);

    // False, with a warning naming it, for a path that is there but no regular
    // file (a named pipe would never end, a device need not).
    bool regular_raw_file(const QString &path) const;

    // A raw file is read piece by piece, never whole, and only a regular file (see
    // regular_raw_file; another is skipped): UTF-8 text, its byte-order mark
    // dropped, the data of a gzip file when its name ends in ".gz". A line that is
    // not UTF-8 is read as Latin-1 with a warning naming it (the first ten of a
    // file, then a count). A file that cannot be read, or holds a NUL byte (no text
    // does), raises TracedError naming it.
    //
    // Each physical line without its line end, with its number from 1.
    void
    read_lines(const QString &path,
               const std::function<void(const QString &line, qsizetype number)> &on_line) const;
    // Each CSV row with its number among the rows, from 1 (an empty line is a row
    // without fields); a quote left open at the end gives one warning, before the
    // last row.
    void read_rows(const QString &path,
                   const std::function<void(const QStringList &row, qsizetype number)> &on_row,
                   QChar delimiter = u',') const;
    // As read_rows, without the empty lines: each row that has fields, with its
    // number among those rows (the "line" of the book files).
    void
    read_filled_rows(const QString &path,
                     const std::function<void(const QStringList &row, qsizetype number)> &on_row,
                     QChar delimiter = u',') const;

    void add(const QString &book, IndexEntry entry) { m_fb.add(book, std::move(entry)); }
    void save() { m_fb.save(m_source, m_src); }
    void print_book_lists() const;
    // One "WARNING:" line naming the file and the line (0: the whole file).
    void warn(const QString &file, qsizetype line, const QString &what) const;

private:
    // The run's own services and Music-Index writer, for as long as the run lasts.
    Services m_services;
    SourceSettings m_settings;
    QString m_source;
    QString m_src;
    FbMusicIndex m_fb;
    QSet<QString> m_exclusions;
    QSet<QString> m_included;
    QSet<QString> m_omitted;
};

} // namespace converter_frame
