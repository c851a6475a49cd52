#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>

#include <array>
#include <concepts>
#include <functional>
#include <source_location>
#include <utility>
#include <vector>

class Config;

// The scans behind the four media-file tables (music PDFs, MIDI files with their
// notes files, ChordPro charts, JJazzLab songs), with the file walk, the path rules
// and the name split they share with the audio scan. Nothing here opens a database:
// each scan returns its table's rows in insertion order and prints its lines, and
// the table step runs the statements below over those rows.
namespace fb_media_scan {

// Where a scan's lines go. standard() writes each line to standard output or
// standard error and flushes it at once; tests collect the lines instead.
struct ScanOutput {
    std::function<void(const QString &line)> out;
    std::function<void(const QString &line)> err;
    static ScanOutput standard();
};

// The statements of one table, written once for both back ends where they agree.
// `insert` carries "%s" placeholders for fix_query; empty views mean "no statement".
// `heading` is printed after an empty line before the table is dropped, `total`
// before the number of rows once they are in.
struct TableSql {
    QStringView table;
    QStringView heading;
    QStringView total;
    QStringView drop;
    QStringView create_sqlite;
    QStringView create_mysql;
    QStringView insert;
    QStringView index_sqlite;
    std::array<QStringView, 2> index_mysql;
};
extern const TableSql music_files_sql;
extern const TableSql midi_files_sql;
extern const TableSql chordpro_files_sql;
extern const TableSql jjazz_files_sql;

// ---- Shared path rules -------------------------------------------------------

// The text from the last "." of a file name on, unless that "." is the first or
// the last character; otherwise empty. Case is kept.
QString extension(const QString &name);
// The name without its extension.
QString stem(const QString &name);

// `b` under `a`, as a path is joined: an absolute `b` stands alone, an empty `a`
// gives `b`. A leading "~" of the result is the home folder.
QString join_path(const QString &a, const QString &b);
QString expand_home(const QString &path);

// True when `path` is `root` itself or lies below it, compared as absolute, cleaned
// paths (an empty root is the working directory).
bool lies_under(const QString &root, const QString &path);
// The path of `path` relative to `root`: "." for the root itself, "/" between
// names. A path outside the root cannot be stored relative to it, so that raises
// TracedError naming both.
QString relative_path(const QString &root, const QString &path);

// Every file below `folder`, as (holding folder, file name): a folder's files
// before its subfolders, each folder as the file system lists it (unsorted).
// Holding folders are `folder` joined with the subfolder names. Links to folders
// are not entered; a missing or unreadable folder gives nothing. Links to files,
// hidden files included; devices, sockets and pipes are not files here, nor are
// names that are not valid UTF-8: each of those gives a WARNING line on `output`'s
// err, naming its folder and (escaped) its name, so the user learns why a file is
// missing. An output without err prints nothing.
std::vector<std::pair<QString, QString>> listfiles(const QString &folder,
                                                   const ScanOutput &output = {});

// The name split: every run that is an ASCII capital followed by ASCII lower-case
// letters or digits, or else a lone capital, joined with one blank; every other
// character is dropped ("2ndTimeAround" gives "Time Around").
QString split_name(const QString &name);

// The text itself, but an empty text where it is null: Qt's SQL drivers bind a null
// QString as SQL NULL, and an empty column is not a missing one.
QString non_null(const QString &text);

// ---- The scans ---------------------------------------------------------------

// Every text of a row is non-null (see non_null).
struct MusicFileRow {
    QString rpath;   // folder relative to the root, "." for the root
    QString file;    // file name
    QString fb_flag; // "y" when the listed folder permits canonical-to-file editing
};
struct MidiFileRow {
    QString rpath;
    QString file;
    QString title;
    // From the notes file's last "/composer:" line; empty (never null) without one,
    // without a notes file, or when the notes file is not UTF-8 or cannot be read.
    QString composer;
};
struct ChordproFileRow {
    QString title;  // name split of the stem
    QString artist; // name split of the holding folder's own name
    QString file;   // relative file
};
struct JjazzFileRow {
    QString title;
    QString file;
};

// An empty folder list stands for the root itself. A listed folder that lies
// outside the root raises TracedError at its first file (its rows could not be
// opened again from the root).

// PDFs (".pdf" in any case), any depth, flagged "y" for listed folders that equal
// an entry of `editable_folders`. Prints only the walk's warnings.
std::vector<MusicFileRow> scan_music_files(const QString &root, const QStringList &folders,
                                           const QStringList &editable_folders,
                                           const ScanOutput &output = ScanOutput::standard());

// ".mid" and ".MID" files, each with the composer of its notes file ("<name>.txt"
// beside it). Prints "   Folder: " per folder and the notes-file errors; a notes
// file that cannot be read gives a WARNING line naming it and no composer; one
// that is a pipe or a device is not read (the walk's warning names it).
std::vector<MidiFileRow> scan_midi_files(const QString &root, const QStringList &folders,
                                         const ScanOutput &output = ScanOutput::standard());

// ".chopro", ".cho" and ".crd" files that give a title or an artist. Prints each
// folder after three blanks.
std::vector<ChordproFileRow> scan_chordpro_files(const QString &root, const QStringList &folders,
                                                 const ScanOutput &output = ScanOutput::standard());

// ".sng" files that give a title. Prints each folder after three blanks.
std::vector<JjazzFileRow> scan_jjazz_files(const QString &root, const QStringList &folders,
                                           const ScanOutput &output = ScanOutput::standard());

// ---- The table steps, over a connection the table builder supplies ----------

// How a step sends one statement: a callable that also learns where in the step
// the statement was sent, so that the builder's failure report names the step's
// function and line rather than the callable's. A callable that takes only the
// statement and its parameters is accepted as well (tests record the statements).
class StepExecute {
public:
    using Function =
        std::function<void(const QString &sql, const QVariantList &params, std::source_location)>;

    StepExecute() = default;
    template <class F>
    requires std::invocable<F &, const QString &, const QVariantList &, std::source_location>
    StepExecute(F f) : m_function(std::move(f))
    {}
    template <class F>
    requires(!std::invocable<F &, const QString &, const QVariantList &, std::source_location> &&
             std::invocable<F &, const QString &, const QVariantList &>) StepExecute(F f)
        : m_function([g = std::move(f)](const QString &sql, const QVariantList &params,
                                        std::source_location) mutable { g(sql, params); })
    {}

    // The default location is the caller's: the step that sends the statement.
    void operator()(const QString &sql, const QVariantList &params,
                    std::source_location where = std::source_location::current()) const
    {
        m_function(sql, params, where);
    }
    explicit operator bool() const { return static_cast<bool>(m_function); }

private:
    Function m_function;
};

// What a table step needs of the connection: execute sends one statement with its
// parameters (the builder's execute, "%s" turned by fix_query; a missing value is a
// null QVariant), commit ends the step's transaction.
struct StepDatabase {
    bool mysql = false;
    StepExecute execute;
    std::function<void()> commit;
};

// Heading, drop, the back end's CREATE, the rows of the scan, the index statement,
// the total line and the commit, in each table's order; each returns 0.
int run_music_files_step(const StepDatabase &db, const QString &root, const QStringList &folders,
                         const QStringList &editable_folders,
                         const ScanOutput &output = ScanOutput::standard());
int run_midi_files_step(const StepDatabase &db, const QString &root, const QStringList &folders,
                        const ScanOutput &output = ScanOutput::standard());
int run_chordpro_files_step(const StepDatabase &db, const QString &root, const QStringList &folders,
                            const ScanOutput &output = ScanOutput::standard());
int run_jjazz_files_step(const StepDatabase &db, const QString &root, const QStringList &folders,
                         const ScanOutput &output = ScanOutput::standard());

// The same steps with the roots and folder lists of the configuration.
int run_music_files_step(const StepDatabase &db, const Config &conf,
                         const ScanOutput &output = ScanOutput::standard());
int run_midi_files_step(const StepDatabase &db, const Config &conf,
                        const ScanOutput &output = ScanOutput::standard());
int run_chordpro_files_step(const StepDatabase &db, const Config &conf,
                            const ScanOutput &output = ScanOutput::standard());
int run_jjazz_files_step(const StepDatabase &db, const Config &conf,
                         const ScanOutput &output = ScanOutput::standard());

// The first statements of every step: the heading after an empty line, the drop and
// the back end's CREATE. The index statements of the back end, in order.
// Their statements are reported as sent from `where`, the step that called them.
void begin_step(const StepDatabase &db, const TableSql &sql, const ScanOutput &output,
                std::source_location where = std::source_location::current());
void index_step(const StepDatabase &db, const TableSql &sql,
                std::source_location where = std::source_location::current());

// The composer of a notes file's text: the last line that begins with "/composer:",
// every "/composer:" taken out, trimmed, every "," removed; empty without one.
QString composer_from_notes(const QString &text);

} // namespace fb_media_scan
