/*
 * Rebuilds the database tables of PDF, MIDI, ChordPro and JJazzLab files from what lies on disk. A
 * step overload taking the configuration reads the root and folder lists and hands them to its
 * fuller overload, which recreates the table, scans, inserts the rows, adds the indexes and
 * commits. A scan joins each folder to the root, walks it with listfiles, filters by extension and
 * turns paths into root-relative text through relative_path. The scans never touch the database
 * and the steps share no changing state, only the constant statement sets, whose placeholder order
 * must match the values each step passes.
 */
#include "index/fb_media_scan.h"

#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace fb_media_scan {

ScanOutput ScanOutput::standard()
{
    // The stream pointer is captured by value, so the returned callables stay usable after this
    // function has ended. The order of the two results follows the fields of ScanOutput: out
    // first, then err.
    const auto writer = [](FILE *stream) {
        return [stream](const QString &line) { tw_io::print_line(stream, line); };
    };
    return {writer(stdout), writer(stderr)};
}

// Every table keeps `id` last, as the searches and reports expect the other
// columns first; in SQLite it stays empty, since only INTEGER PRIMARY KEY numbers.
const TableSql music_files_sql{
    u"music_files",
    u"Building music_files",
    u"   Music files total: ",
    u"DROP TABLE IF EXISTS music_files",
    u"CREATE TABLE music_files (rpath VARCHAR(255), file VARCHAR(255), fb_flag VARCHAR(1), "
    u"id MEDIUMINT AUTO_INCREMENT, PRIMARY KEY(id))",
    u"CREATE TABLE music_files (rpath VARCHAR(255), file VARCHAR(255), fb_flag CHAR(1), "
    u"id MEDIUMINT UNSIGNED AUTO_INCREMENT, PRIMARY KEY(id)) "
    u"ENGINE = MYISAM CHARACTER SET 'utf8mb4'",
    u"INSERT INTO music_files (rpath, file, fb_flag) VALUES (%s, %s, %s)",
    {},
    {u"ALTER TABLE music_files ADD FULLTEXT(rpath), ADD FULLTEXT(file)", {}},
};

// The initialisers are positional and follow the field order of TableSql. The empty entry after
// the INSERT is the SQLite index statement, so index_step sends nothing on that back end. A column
// added here needs a change in both CREATE texts, the INSERT and the value list in
// run_midi_files_step.
const TableSql midi_files_sql{
    u"midi_files",
    u"Building midi_files",
    u"   Midi files total: ",
    u"DROP TABLE IF EXISTS midi_files",
    u"CREATE TABLE midi_files (rpath VARCHAR(255), file VARCHAR(255), title VARCHAR(255), "
    u"composer VARCHAR(255), id MEDIUMINT AUTO_INCREMENT, PRIMARY KEY(id))",
    u"CREATE TABLE midi_files (rpath VARCHAR(255), file VARCHAR(255), title VARCHAR(255), "
    u"composer VARCHAR(255), id MEDIUMINT UNSIGNED AUTO_INCREMENT, PRIMARY KEY(id)) "
    u"ENGINE = MYISAM CHARACTER SET 'utf8mb4'",
    u"INSERT INTO midi_files (rpath, file, title, composer) VALUES (%s, %s, %s, %s)",
    {},
    {u"ALTER TABLE midi_files ADD FULLTEXT(rpath), ADD FULLTEXT(file), ADD FULLTEXT(title), "
     u"ADD FULLTEXT(composer)",
     {}},
};

// The INSERT order is title, artist, file, the order in which run_chordpro_files_step passes its
// values. The full-text indexes cover title and file, not artist.
const TableSql chordpro_files_sql{
    u"chordpro_files",
    u"Building chordpro_files",
    u"   Chordpro files total: ",
    u"DROP TABLE IF EXISTS chordpro_files",
    u"CREATE TABLE chordpro_files (title VARCHAR(255), artist VARCHAR(255), file VARCHAR(255), "
    u"id MEDIUMINT AUTO_INCREMENT, PRIMARY KEY(id))",
    u"CREATE TABLE chordpro_files (title VARCHAR(255), artist VARCHAR(255), file VARCHAR(255), "
    u"id MEDIUMINT UNSIGNED AUTO_INCREMENT, PRIMARY KEY(id)) "
    u"ENGINE = MYISAM CHARACTER SET 'utf8mb4'",
    u"INSERT INTO chordpro_files (title, artist, file) VALUES (%s, %s, %s)",
    {},
    {u"ALTER TABLE chordpro_files ADD FULLTEXT(title), ADD FULLTEXT(file)", {}},
};

// A song is stored by title and relative path alone, so there are two placeholders and no folder
// column.
const TableSql jjazz_files_sql{
    u"jjazz_files",
    u"Building jjazz_files",
    u"   JJazzLab files total: ",
    u"DROP TABLE IF EXISTS jjazz_files",
    u"CREATE TABLE jjazz_files (title VARCHAR(255), file VARCHAR(255), "
    u"id MEDIUMINT AUTO_INCREMENT, PRIMARY KEY(id))",
    u"CREATE TABLE jjazz_files (title VARCHAR(255), file VARCHAR(255), "
    u"id MEDIUMINT UNSIGNED AUTO_INCREMENT, PRIMARY KEY(id)) "
    u"ENGINE = MYISAM CHARACTER SET 'utf8mb4'",
    u"INSERT INTO jjazz_files (title, file) VALUES (%s, %s)",
    {},
    {u"ALTER TABLE jjazz_files ADD FULLTEXT(title), ADD FULLTEXT(file)", {}},
};

// An empty literal gives a QString that is empty but not null, while a default-constructed one is
// null. The scans pass row texts through here before the steps bind them.
QString non_null(const QString &text)
{
    return text.isNull() ? QString::fromLatin1("") : text;
}

QString extension(const QString &name)
{
    // The test for 0 or less covers both a name without a dot (-1) and a hidden file such as
    // ".cho" (0). "song.tar.gz" gives ".gz", while "song." gives nothing.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot);
}

QString stem(const QString &name)
{
    // Where extension() finds nothing the whole name is kept, so "song." stays "song." and ".cho"
    // stays ".cho".
    return name.left(name.size() - extension(name).size());
}

QString expand_home(const QString &path)
{
    if (path == u"~"_s)
        return QDir::homePath();
    // Only "~" alone or "~/" is replaced; a form such as "~name/x" passes through unchanged.
    // Cutting one character keeps the slash, so "~/Music" becomes the home path followed by
    // "/Music".
    if (path.startsWith(u"~/"_s))
        return QDir::homePath() % path.mid(1);
    return path;
}

QString join_path(const QString &a, const QString &b)
{
    // The home folder is expanded after the join, so a root of "~/Music" with "Jazz" works. A
    // "~/x" given as `b` is not absolute to Qt: under the root "/data" it becomes "/data/~/x" and
    // is not expanded.
    if (a.isEmpty() || QDir::isAbsolutePath(b))
        return expand_home(b);
    if (a.endsWith(u'/'))
        return expand_home(a % b);
    return expand_home(a % u'/' % b);
}

namespace {

QString absolute_clean(const QString &path)
{
    // An empty path is taken as the working directory. The result is cleaned textually, so
    // "/m/./a/../b" becomes "/m/b"; symbolic links are not resolved.
    if (path.isEmpty())
        return QDir::currentPath();
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The part of `path` below `root`, both absolute and clean: "" for the root itself,
// no value when the path is elsewhere.
std::optional<QString> below(const QString &root, const QString &path)
{
    if (path == root)
        return QString();
    // The prefix ends in a slash so that "/music2/a" does not count as below "/music". The root
    // "/" already ends in one, and a second would match nothing.
    const QString prefix = root.endsWith(u'/') ? root : root % u'/';
    if (path.startsWith(prefix))
        return path.mid(prefix.size());
    return std::nullopt;
}

// ASCII only on purpose of the split rule: QChar's own isUpper would also accept letters such as
// "É", which split_name drops.
bool is_upper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}
bool is_lower_or_digit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// The folders to scan: the list, or the root itself when the list is empty.
QStringList folders_or_root(const QStringList &folders)
{
    return folders.isEmpty() ? QStringList{u"."_s} : folders;
}

// The composer of the notes file at `notes`, empty without one. A notes file that
// cannot be used gives its line and no composer: one side file must not cost the
// whole build, and its MIDI file keeps its row.
QString notes_composer(const QString &notes, const ScanOutput &output)
{
    // A pipe would block the scan until some writer came, a device such as /dev/zero
    // would never end; the walk of the folder that holds both files has named it.
    if (!QFileInfo(notes).isFile())
        return non_null({});
    QFile file(notes);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // A failed open leaves the file closed, while a read that breaks off leaves it open with an
    // error set. Testing both keeps a partly read text from being searched for a composer.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        output.err(u"      WARNING: Cannot read MIDI notes file '"_s % notes % u"': "_s %
                   file.errorString() % u", composer left empty"_s);
        return non_null({});
    }
    // The bytes are checked before decoding because fromUtf8 replaces invalid sequences instead of
    // reporting them. A result of 0 or more is the offset of the offending byte.
    const qsizetype bad = fb_utils::first_bad_utf8(bytes);
    if (bad >= 0) {
        // The cast to unsigned char matters where char is signed: the byte E9 would otherwise be
        // widened as a negative number and not print as "e9". This line goes to out, unlike the
        // read warning above.
        output.out(
            u"      ERROR in build_midi(): type: UnicodeDecodeError, value: "
            u"'utf-8' codec can't decode byte 0x"_s %
            QString::number(static_cast<unsigned char>(bytes.at(bad)), 16).rightJustified(2, u'0') %
            u" in position "_s % QString::number(bad) % u" of '"_s % notes % u"'"_s);
        return non_null({});
    }
    QString text = QString::fromUtf8(bytes);
    // A byte order mark left at the front would keep a "/composer:" on the first line from being
    // found, as composer_from_notes tests the start of the line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return non_null(composer_from_notes(text));
}
} // namespace

bool lies_under(const QString &root, const QString &path)
{
    // A path equal to the root gives an empty text, which still counts as a value, hence the test
    // with has_value() and not for emptiness.
    return below(absolute_clean(root), absolute_clean(path)).has_value();
}

QString relative_path(const QString &root, const QString &path)
{
    const auto rest = below(absolute_clean(root), absolute_clean(path));
    if (!rest)
        throw TracedError(u"'"_s % path % u"' does not lie under the root folder '"_s % root %
                              u"'"_s,
                          TracedError::Shown::AsErrorLine);
    // The root itself is stored as ".", and the ChordPro and JJazzLab scans compare with exactly
    // that text to decide whether a file needs a folder prefix.
    return rest->isEmpty() ? u"."_s : *rest;
}

std::vector<std::pair<QString, QString>> listfiles(const QString &folder, const ScanOutput &output)
{
    // FB's walker, collected; a starting point that is no folder (an empty root
    // among them, which would otherwise mean the working directory) yields nothing.
    std::vector<std::pair<QString, QString>> found;
    if (!QFileInfo(folder).isDir())
        return found;
    fb_utils::SkipReport report;
    // Without an err callable the report stays empty, since calling an empty std::function throws.
    // The lambda holds `output` by reference, which is sound because the walk is finished before
    // this function returns.
    if (output.err)
        report = [&output](const fb_utils::SkippedEntry &skipped) {
            output.err(u"      WARNING: "_s % QDir::cleanPath(skipped.folder) % u": '"_s %
                       skipped.name % u"' "_s % skipped.reason % u", skipped"_s);
        };
    for (const auto &pair : FB::listfiles(folder, report))
        found.push_back(pair);
    return found;
}

QString split_name(const QString &name)
{
    QStringList runs;
    for (qsizetype i = 0; i < name.size();) {
        if (!is_upper(name.at(i))) {
            ++i;
            continue;
        }
        // A run starts at a capital and takes in the lower-case letters and digits after it; the
        // next capital ends it. "Blues2Go" gives "Blues2 Go", "ABCsong" gives "A B Csong", and
        // "misty" gives an empty text. Scanning resumes at `end`, so no character is used twice.
        qsizetype end = i + 1;
        while (end < name.size() && is_lower_or_digit(name.at(end)))
            ++end;
        runs.append(name.mid(i, end - i));
        i = end;
    }
    return runs.join(u' ');
}

QString composer_from_notes(const QString &text)
{
    QString composer;
    for (const QString &line : tw_text::split_lines(text)) {
        if (!line.startsWith(u"/composer:"_s))
            continue;
        QString value = line;
        value.remove(u"/composer:"_s);
        // A later line replaces an earlier one, even when its value is empty. "/composer: Trad.,
        // arr." gives "Trad. arr.". Without a matching line the result is a null QString, which
        // notes_composer turns into an empty one.
        composer = value.trimmed().remove(u',');
    }
    return composer;
}

std::vector<MusicFileRow> scan_music_files(const QString &root, const QStringList &folders,
                                           const QStringList &editable_folders,
                                           const ScanOutput &output)
{
    std::vector<MusicFileRow> rows;
    for (const QString &folder : folders_or_root(folders)) {
        // The flag compares the listed texts exactly, not the paths they lead to: "Books/" does
        // not match "Books". Files in subfolders take the flag of the listed folder they were
        // reached through. Rows are not deduplicated, so listing both "A" and "A/B" gives the
        // files of "A/B" twice.
        const QString flag = editable_folders.contains(folder) ? u"y"_s : u"n"_s;
        for (const auto &[dir, name] : listfiles(join_path(root, folder), output)) {
            if (!name.endsWith(u".pdf"_s, Qt::CaseInsensitive))
                continue;
            // The relative path is worked out only once a PDF is found, so other file types
            // outside the root do not raise here. The other three scans compute it before their
            // extension test.
            rows.push_back({non_null(relative_path(root, dir)), non_null(name), flag});
        }
    }
    return rows;
}

std::vector<MidiFileRow> scan_midi_files(const QString &root, const QStringList &folders,
                                         const ScanOutput &output)
{
    std::vector<MidiFileRow> rows;
    for (const QString &folder : folders_or_root(folders)) {
        output.err(u"   Folder: "_s % folder);
        for (const auto &[dir, name] : listfiles(join_path(root, folder), output)) {
            const QString ext = extension(name);
            // Computed ahead of the type test, so a listed folder outside the root raises at its
            // first file, whatever its type.
            const QString rpath = relative_path(root, dir);
            if (ext != u".mid"_s && ext != u".MID"_s)
                continue;

            // The notes file is opened by this path later, and the table's columns
            // cannot hold a longer one, so such a MIDI file is left out altogether.
            // Measured as the absolute path with "." steps cleaned out, the same
            // whether the folder was listed as "." or by its name.
            const QString notes = absolute_clean(join_path(dir, name % u".txt"_s));
            // The limit counts code points, not UTF-16 units, and 255 itself still passes. As
            // ".txt" is included, the MIDI file's own absolute path may have at most 251. The test
            // applies whether or not a notes file exists.
            if (tw_text::code_point_count(notes) > 255) {
                output.err(u"      ERROR: Filename too long"_s);
                output.err(u"          "_s % notes);
                continue;
            }

            const QString composer = notes_composer(notes, output);

            QString title = name;
            title.replace(u'_', u' ').remove(ext);
            rows.push_back({non_null(rpath), non_null(name), non_null(title), non_null(composer)});
        }
    }
    return rows;
}

std::vector<ChordproFileRow> scan_chordpro_files(const QString &root, const QStringList &folders,
                                                 const ScanOutput &output)
{
    std::vector<ChordproFileRow> rows;
    for (const QString &folder : folders_or_root(folders)) {
        output.err(u"   "_s % folder);
        for (const auto &[dir, name] : listfiles(join_path(root, folder), output)) {
            const QString ext = extension(name);
            const QString rpath = relative_path(root, dir);
            // The comparison is case-sensitive: "Song.CHO" is passed over.
            if (ext != u".chopro"_s && ext != u".cho"_s && ext != u".crd"_s)
                continue;
            // The folder's own name, cleaned so that "<root>/." gives the root's name.
            const QString artist = split_name(QFileInfo(QDir::cleanPath(dir)).fileName());
            const QString title = split_name(stem(name));
            // For "TheBand/AutumnLeaves.cho" the artist is "The Band" and the title "Autumn
            // Leaves". A file "band/misty.cho" has no capital in either name, so both are empty
            // and it gets no row.
            if (title.isEmpty() && artist.isEmpty())
                continue;
            // The stored path is relative to the root, not to the listed folder: "a.cho" directly
            // in the root, "Jazz/a.cho" one level down.
            rows.push_back({non_null(title), non_null(artist),
                            non_null(rpath == u"."_s ? name : rpath % u'/' % name)});
        }
    }
    return rows;
}

std::vector<JjazzFileRow> scan_jjazz_files(const QString &root, const QStringList &folders,
                                           const ScanOutput &output)
{
    std::vector<JjazzFileRow> rows;
    for (const QString &folder : folders_or_root(folders)) {
        output.err(u"   "_s % folder);
        for (const auto &[dir, name] : listfiles(join_path(root, folder), output)) {
            const QString ext = extension(name);
            const QString rpath = relative_path(root, dir);
            if (ext != u".sng"_s)
                continue;
            const QString title = split_name(stem(name));
            // Unlike a ChordPro chart, a song has no artist to fall back on, so a name without an
            // ASCII capital, such as "misty.sng", gets no row.
            if (title.isEmpty())
                continue;
            rows.push_back(
                {non_null(title), non_null(rpath == u"."_s ? name : rpath % u'/' % name)});
        }
    }
    return rows;
}

void begin_step(const StepDatabase &db, const TableSql &sql, const ScanOutput &output,
                std::source_location where)
{
    output.err(QString());
    output.err(sql.heading.toString());
    // `where` is handed on explicitly; the default argument of execute would name this function
    // instead of the step that called it.
    db.execute(sql.drop.toString(), {}, where);
    db.execute((db.mysql ? sql.create_mysql : sql.create_sqlite).toString(), {}, where);
}

void index_step(const StepDatabase &db, const TableSql &sql, std::source_location where)
{
    if (db.mysql) {
        // The array has two places and the tables here fill only the first, so the empty second
        // one must be skipped and not sent as a statement.
        for (const QStringView statement : sql.index_mysql)
            if (!statement.isEmpty())
                db.execute(statement.toString(), {}, where);
    } else if (!sql.index_sqlite.isEmpty()) {
        db.execute(sql.index_sqlite.toString(), {}, where);
    }
}

namespace {
// The count is that of the rows collected, so files left out by a scan are not part of it.
void total_line(const TableSql &sql, std::size_t count, const ScanOutput &output)
{
    output.err(sql.total.toString() % QString::number(count));
}
} // namespace

int run_music_files_step(const StepDatabase &db, const QString &root, const QStringList &folders,
                         const QStringList &editable_folders, const ScanOutput &output)
{
    const TableSql &sql = music_files_sql;
    begin_step(db, sql, output);
    // The scan runs after the old table is dropped and collects every row before the first insert.
    // Should it throw, for instance from relative_path, the step is left before its commit.
    const auto rows = scan_music_files(root, folders, editable_folders, output);
    for (const MusicFileRow &row : rows)
        db.execute(sql.insert.toString(), {row.rpath, row.file, row.fb_flag});
    // The index is built after the inserts, over the complete rows. This step does so before
    // printing its total; the other three print the total first.
    index_step(db, sql);
    total_line(sql, rows.size(), output);
    db.commit();
    return 0;
}

int run_midi_files_step(const StepDatabase &db, const QString &root, const QStringList &folders,
                        const ScanOutput &output)
{
    const TableSql &sql = midi_files_sql;
    begin_step(db, sql, output);
    const auto rows = scan_midi_files(root, folders, output);
    // The values stand in the order of the INSERT's columns. They are bound as parameters, so
    // quotes in a file name need no escaping here.
    for (const MidiFileRow &row : rows)
        db.execute(sql.insert.toString(), {row.rpath, row.file, row.title, row.composer});
    total_line(sql, rows.size(), output);
    index_step(db, sql);
    // The commit comes last, so an exception from any earlier statement leaves the step without
    // committing.
    db.commit();
    return 0;
}

int run_chordpro_files_step(const StepDatabase &db, const QString &root, const QStringList &folders,
                            const ScanOutput &output)
{
    const TableSql &sql = chordpro_files_sql;
    begin_step(db, sql, output);
    const auto rows = scan_chordpro_files(root, folders, output);
    for (const ChordproFileRow &row : rows)
        db.execute(sql.insert.toString(), {row.title, row.artist, row.file});
    total_line(sql, rows.size(), output);
    index_step(db, sql);
    db.commit();
    return 0;
}

int run_jjazz_files_step(const StepDatabase &db, const QString &root, const QStringList &folders,
                         const ScanOutput &output)
{
    const TableSql &sql = jjazz_files_sql;
    begin_step(db, sql, output);
    const auto rows = scan_jjazz_files(root, folders, output);
    for (const JjazzFileRow &row : rows)
        db.execute(sql.insert.toString(), {row.title, row.file});
    total_line(sql, rows.size(), output);
    index_step(db, sql);
    db.commit();
    return 0;
}

// Only this overload reads three settings: the third lists the folders flagged "y", and its
// entries must be spelled as in the scanned folder list to match.
int run_music_files_step(const StepDatabase &db, const Config &conf, const ScanOutput &output)
{
    return run_music_files_step(db, conf.val_text(u"music_file_root"_s),
                                conf.val_list(u"music_file_folders"_s),
                                conf.val_list(u"c2f_editable_music_folders"_s), output);
}

int run_midi_files_step(const StepDatabase &db, const Config &conf, const ScanOutput &output)
{
    return run_midi_files_step(db, conf.val_text(u"midi_file_root"_s),
                               conf.val_list(u"midi_folders"_s), output);
}

int run_chordpro_files_step(const StepDatabase &db, const Config &conf, const ScanOutput &output)
{
    return run_chordpro_files_step(db, conf.val_text(u"chordpro_file_root"_s),
                                   conf.val_list(u"chordpro_folders"_s), output);
}

int run_jjazz_files_step(const StepDatabase &db, const Config &conf, const ScanOutput &output)
{
    return run_jjazz_files_step(db, conf.val_text(u"jjazz_file_root"_s),
                                conf.val_list(u"jjazz_folders"_s), output);
}

} // namespace fb_media_scan
