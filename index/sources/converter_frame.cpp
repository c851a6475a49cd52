/*
 * Carries a converter from its arguments to the finished book lists. Constructing a Run checks the
 * arguments, starts the services, loads corrections and exclusions and demands a raw index; the
 * converter then walks or reads raw files, and its callbacks turn lines or rows into entries.
 * Reading goes through layers: RawLines yields decoded lines, read_lines and read_rows pass them
 * on, and read_filled_rows sits on read_rows. Along the way the run gathers the two book sets that
 * print_book_lists shows. Errors travel as exceptions, so one raised while reading skips a later
 * save.
 */
#include "index/sources/converter_frame.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_csv.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_gzip.h"
#include "core/tw_io.h"
#include "core/tw_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace converter_frame {

// The first argument is taken as the converter's name and the two directories follow it, hence
// three elements. ExitRequest is thrown once the message is already out.
void require_directories(const QStringList &args)
{
    if (args.size() >= 3)
        return;
    const QString name = args.isEmpty() ? u"converter"_s : args.first();
    err_line(u"ERROR: "_s % name %
             u" needs two arguments, the configuration directory and the user data "
             "directory"_s);
    throw ExitRequest{1};
}

SourceSettings resolve_settings(Services &services, const QString &confdir,
                                const QString &userdatadir, const QString &source)
{
    // The constants and the configuration live in the Store for the whole run, as
    // in every other process of the program.
    services.start(confdir, userdatadir);
    Config *conf = &services.conf();
    conf->get_config();
    conf->set_class_variables();

    SourceSettings s;
    s.confdir = confdir;
    s.userdatadir = userdatadir;
    s.music_index_dir = conf->val_text(u"music_index_dir"_s);
    s.corrections = conf->val_text(u"corrections"_s);
    s.local_book_names = conf->val_text(u"localbooknames"_s, source);
    s.sheet_offsets = conf->val_text(u"sheetoffsets"_s, source);
    // Derived, not configured: for a names file "X/Y/names.txt" the folder is "X/Y".
    s.user_source_dir = QFileInfo(s.local_book_names).path();
    return s;
}

void out_line(const QString &line)
{
    tw_io::print_line(stdout, line);
}

void err_line(const QString &line)
{
    tw_io::print_line(stderr, line);
}

// Only the upper end is checked, so index must not be negative.
std::optional<QString> field(const QStringList &row, qsizetype index)
{
    if (index < row.size())
        return row[index];
    return std::nullopt;
}

QString or_dash(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? *text : u"-"_s;
}

// The line is whatever the caller counts: physical lines from read_lines, rows from read_rows. The
// two differ once a quoted field spans lines.
IndexEntry make_entry(const QString &title, IndexEntry sheet, const QString &file, qsizetype line)
{
    IndexEntry entry = IndexEntry::object();
    entry["title"] = to_std_string(title);
    entry["sheet"] = std::move(sheet);
    entry["file"] = to_std_string(file);
    entry["line"] = line;
    return entry;
}

IndexEntry make_entry(const QString &title, const QString &composer, IndexEntry sheet,
                      const QString &file, qsizetype line)
{
    IndexEntry entry = IndexEntry::object();
    entry["title"] = to_std_string(title);
    entry["composer"] = to_std_string(composer);
    entry["sheet"] = std::move(sheet);
    entry["file"] = to_std_string(file);
    entry["line"] = line;
    return entry;
}

Run::Run(const QStringList &args, QString source, QString src)
    : m_source(std::move(source)), m_src(std::move(src))
{
    // Comes first because the next line indexes args[1] and args[2]. The parameter source has been
    // moved from by now, so the code below uses m_source.
    require_directories(args);
    m_settings = resolve_settings(m_services, args[1], args[2], m_source);

    MusicIndexSettings mi;
    mi.music_index_dir = m_settings.music_index_dir;
    mi.corrections = m_settings.corrections;
    mi.local_book_names = m_settings.local_book_names;
    mi.prototype_dir = QDir::currentPath();
    mi.prototype_fallback_dir = m_settings.user_source_dir;
    m_fb.set_settings(mi);
    m_fb.load_corrections();

    // Split at line ends and trimmed: a blank line, the text after a final line end
    // or an empty list makes the empty name an excluded one.
    const QString text =
        fb_music_index::read_utf8_file(u"Local-Exclusions.txt"_s, u"exclusion list"_s);
    for (const QString &line : tw_text::split_lines(text))
        m_exclusions.insert(line.trimmed());
    // With the empty name in the set, accept refuses a row whose book field is empty. A list of
    // "A" and "B" with a final line end gives three names: "A", "B" and the empty one.
    if (text.isEmpty() || tw_text::ends_with_line_end(text))
        m_exclusions.insert(QString());

    // Without its raw index a source has nothing to convert, and an empty run must
    // not pass for one that found no entries.
    const QFileInfo raw_index(u"Raw-Index"_s);
    if (!raw_index.isDir())
        throw TracedError(u"The Raw-Index folder '"_s % raw_index.absoluteFilePath() % u"' of "_s %
                              m_source % u" is missing, nothing is converted"_s,
                          TracedError::Shown::AsErrorLine);
}

// May be called for each row as well as for each file: the names go into sets, so a book with a
// thousand rows is listed once.
bool Run::accept(const QString &book)
{
    if (excluded(book)) {
        m_omitted.insert(book);
        return false;
    }
    m_included.insert(book);
    return true;
}

namespace {

void walk_folder(const Run &run, const QString &folder,
                 const std::function<void(const RawFile &)> &on_file,
                 const std::function<void(const QString &)> &on_folder)
{
    if (on_folder)
        on_folder(folder);
    const QDir dir(folder);
    // Hidden and System bring in names that a plain listing leaves out, such as named pipes on
    // Unix, so that regular_raw_file can warn of them instead of their being passed over unseen.
    const QStringList files =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : files) {
        if (name.startsWith(u','))
            continue;
        // The match is case-sensitive and looks at the very end: "a.CSV" and "a.csv.gz" are both
        // passed over.
        if (!name.endsWith(u".csv"_s))
            continue;
        const QString book = name.chopped(4);
        // ".csv" or "..csv" alone is a hidden file without an extension.
        if (book.count(u'.') == book.size())
            continue;
        const QString path = folder % u'/' % name;
        // Checked before on_file, so a skipped path does not put its book in either list.
        if (!run.regular_raw_file(path))
            continue;
        on_file({path, name, book});
    }
    // Links to folders are not followed: one that points to a parent folder would lead the
    // recursion round in circles.
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden |
                                                  QDir::System | QDir::NoSymLinks,
                                              QDir::Unsorted);
    for (const QString &sub : folders)
        walk_folder(run, folder % u'/' % sub, on_file, on_folder);
}

} // namespace

void Run::walk(const std::function<void(const RawFile &)> &on_file,
               const std::function<void(const QString &)> &on_folder) const
{
    walk_folder(*this, u"Raw-Index"_s, on_file, on_folder);
}

void Run::walk_accepted(const std::function<void(const RawFile &)> &on_file)
{
    walk([&](const RawFile &raw) {
        if (accept(raw.book))
            on_file(raw);
    });
}

// QFileInfo looks through links, so a link to a regular file passes, while a broken link counts as
// not existing but still as a link, and gets the warning.
bool Run::regular_raw_file(const QString &path) const
{
    const QFileInfo info(path);
    // A missing file is left to the reader, whose error names it.
    if (info.isFile() || (!info.exists() && !info.isSymLink()))
        return true;
    warn(path, 0, u"not a regular file, skipped"_s);
    return false;
}

namespace {

// The lines of one raw file, decoded one at a time.
class RawLines {
public:
    // The lambda holds this object's address, so the object must stay where it was made. The Run
    // is kept by reference and must outlive it.
    RawLines(const Run &run, const QString &path)
        : m_run(run), m_path(path), m_file(path),
          m_lines([this](char *buffer, qsizetype size) { return read(buffer, size); })
    {
        // A missing file ends up here, since regular_raw_file lets it pass.
        if (!m_file.open(QIODevice::ReadOnly))
            throw TracedError(u"Cannot read raw index file '"_s % path % u"': "_s %
                                  m_file.errorString(),
                              TracedError::Shown::AsErrorLine);
        if (path.endsWith(u".gz"_s))
            m_gzip = std::make_unique<tw_gzip::Reader>(m_file);
    }

    // The next line with its line end; false at the end of the file.
    bool next(QString &line)
    {
        QByteArray bytes;
        if (!m_lines.next(bytes)) {
            // With 25 such lines, ten were named and this reports 15 more. The reset below keeps
            // another call at the end of the file from reporting them again.
            if (m_latin1_lines > latin1_warnings)
                m_run.warn(m_path, 0,
                           QString::number(m_latin1_lines - latin1_warnings) %
                               u" more lines are not UTF-8 text, read as Latin-1"_s);
            m_latin1_lines = 0;
            return false;
        }
        // Left in, the mark would become part of the first line's text, and so of its first field.
        if (m_lines.line_number() == 1 && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        // A NUL byte is in no text file; read as text, such a file would give
        // entries of garbage, so the whole run stops before anything is written.
        if (bytes.contains('\0'))
            throw TracedError(u"Raw index file '"_s % m_path % u"' holds a NUL byte on line "_s %
                                  QString::number(m_lines.line_number()) %
                                  u": it is not a text file, nothing is converted"_s,
                              TracedError::Shown::AsErrorLine);
        // Older index files come in Latin-1; every byte is a Latin-1 character, so
        // such a line keeps all its letters.
        bool latin1 = false;
        line = tw_text::decode_line(bytes, &latin1);
        // A whole file in Latin-1 gets a few lines named and a count of the rest.
        if (latin1 && ++m_latin1_lines <= latin1_warnings)
            m_run.warn(m_path, m_lines.line_number(), u"not UTF-8 text, read as Latin-1"_s);
        return true;
    }
    qsizetype line_number() const { return m_lines.line_number(); }

private:
    // Feeds m_lines with the file's own bytes or the unpacked ones. A negative count becomes an
    // exception, so a file that breaks off is not mistaken for one that ended.
    qsizetype read(char *buffer, qsizetype size)
    {
        if (m_gzip) {
            QString error;
            const qsizetype got = m_gzip->read(buffer, size, &error);
            if (got < 0)
                throw TracedError(u"Broken gzip file '"_s % m_path % u"': "_s % error,
                                  TracedError::Shown::AsErrorLine);
            return got;
        }
        const qint64 got = m_file.read(buffer, size);
        if (got < 0)
            throw TracedError(u"Cannot read raw index file '"_s % m_path % u"': "_s %
                                  m_file.errorString(),
                              TracedError::Shown::AsErrorLine);
        return static_cast<qsizetype>(got);
    }

    static constexpr qsizetype latin1_warnings = 10;

    const Run &m_run;
    QString m_path;
    QFile m_file;
    std::unique_ptr<tw_gzip::Reader> m_gzip;
    tw_text::LineReader m_lines;
    qsizetype m_latin1_lines = 0;
};

} // namespace

// The callback runs while the file is still being read, so entries may already have been added
// when a later line raises an error. The line's buffer is reused, so a callback that keeps the
// text must copy it.
void Run::read_lines(
    const QString &path,
    const std::function<void(const QString &line, qsizetype number)> &on_line) const
{
    // Asked here too because a converter may pass a fixed path that no walk has checked.
    if (!regular_raw_file(path))
        return;
    RawLines lines(*this, path);
    QString line;
    while (lines.next(line)) {
        line.chop(tw_text::final_line_end(line));
        on_line(line, lines.line_number());
    }
}

void Run::read_rows(const QString &path,
                    const std::function<void(const QStringList &row, qsizetype number)> &on_row,
                    QChar delimiter) const
{
    if (!regular_raw_file(path))
        return;
    RawLines lines(*this, path);
    // The lines keep their line ends here, because a quoted field may run on over several lines.
    FbCsv reader([&lines](QString &line) { return lines.next(line); }, delimiter);
    QStringList row;
    qsizetype number = 0;
    while (reader.next_row(row)) {
        // Only the last row can end inside an open quote.
        if (reader.unterminated_quote())
            warn(path, reader.row_line(),
                 u"a quoted field is not closed before the end of the file"_s);
        on_row(row, ++number);
    }
}

// Keeps its own count and ignores the one from read_rows: for a row, an empty line and another
// row, the callback gets 1 and 2 where read_rows gives 1 and 3.
void Run::read_filled_rows(
    const QString &path,
    const std::function<void(const QStringList &row, qsizetype number)> &on_row,
    QChar delimiter) const
{
    qsizetype number = 0;
    read_rows(
        path,
        [&](const QStringList &row, qsizetype) {
            if (!row.isEmpty())
                on_row(row, ++number);
        },
        delimiter);
}

void Run::print_book_lists() const
{
    const auto print = [](const QString &heading, const QSet<QString> &names) {
        err_line(heading);
        if (names.isEmpty())
            err_line(u"   "_s);
        // A QSet has no fixed order; sorting makes the lists come out the same from run to run.
        for (const QString &name : tw_text::sorted_by_code_point(names.values()))
            err_line(u"   "_s % name);
    };
    print(u"Included books: "_s, m_included);
    print(u"Omitted books: "_s, m_omitted);
}

void Run::warn(const QString &file, qsizetype line, const QString &what) const
{
    // Line 0 stands for the whole file.
    const QString where = line > 0 ? file % u" line "_s % QString::number(line) : file;
    err_line(u"WARNING: "_s % where % u": "_s % what);
}

} // namespace converter_frame
