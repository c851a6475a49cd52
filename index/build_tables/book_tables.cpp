/*
 * Fills small look-up tables of the music index from the configuration and from bar-separated text
 * files that it names. The readers turn a file into rows in memory and skip a line they cannot
 * use, mostly with a warning, so that one bad line does not end the build. Each step then drops
 * and recreates its table, inserts the rows, adds the indexes and commits. The steps for local
 * names and sheet offsets go through the sources one by one and pass over a source without a
 * usable file. The page counts are read from the rows of canonical2file, so that table has to be
 * filled before them.
 */
#include "index/build_tables/book_tables.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_errors.h"
#include "core/tw_pdf.h"
#include "core/tw_text.h"
#include "index/build_tables/build_tables.h"
#include "index/build_tables/step.h"
#include "index/fb_music_index.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace build_tables {

namespace {

// Only reports; the caller has to skip the line itself. The line number is the one a text editor
// shows, counted from 1.
void field_count_warning(qsizetype fields, qsizetype line, const QString &path)
{
    warning(u"Unexpected field count "_s % QString::number(fields) % u" on line "_s %
            QString::number(line) % u" of "_s % path % u", line skipped"_s);
}

// The physical lines joined where one ends in a backslash, each with the number of
// the line it starts on. A backslash at the very end continues nothing: it is
// dropped with a warning rather than failing the whole build over one character.
std::vector<std::pair<QString, qsizetype>> joined_lines(const QString &path)
{
    const QStringList lines = tw_text::split_lines(fb_music_index::read_utf8_file(path, u"file"_s));
    std::vector<std::pair<QString, qsizetype>> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Taken before the inner loop moves i on, so a joined line is reported under its first
        // physical line.
        const qsizetype start = i + 1;
        QString line = lines[i];
        // A loop, since the line just appended may itself end in a backslash. The three lines
        // "A|(1,2)\", "(5,3)\" and "(9,4)" become the one entry "A|(1,2)(5,3)(9,4)" with number 1,
        // and the outer loop goes on at the fourth.
        while (line.endsWith(u'\\')) {
            line.chop(1);
            if (i + 1 >= lines.size()) {
                warning(u"The last line of "_s % path %
                        u" ends in a backslash, which continues nothing"_s);
                // Needed even though the backslash is gone: without it the code below would read
                // past the end of the list.
                break;
            }
            line += lines[++i];
        }
        out.emplace_back(line, start);
    }
    return out;
}

// The engine of the book tables without a full-text index. The music-index search
// looks one of their rows up for every title row it returns, and the page look-up
// reads the offsets of every row shown: InnoDB serves those from its buffer pool,
// where MyISAM reads its data file for each.
const QString search_engine = u"INNODB"_s;

// Whatever the table held is lost, so a step must insert all its rows anew. Table name and columns
// go into the SQL as they stand, without quoting, and so must be fixed texts of the code, not
// input. A step that names no engine gets MyISAM; here those are the two tables with a full-text
// index.
void drop_and_create(BuildRun &run, const QString &table, const QString &columns,
                     const QString &engine = u"MYISAM"_s)
{
    run.execute(run.c(), u"DROP TABLE IF EXISTS "_s % table);
    run.execute(run.c(), u"CREATE TABLE "_s % table % u" ("_s % columns % u")"_s %
                             table_options(run, engine));
}

// The id column as both back ends declare it; SQLite leaves it empty.
QString id_column(const BuildRun &run, const QString &type = u"MEDIUMINT"_s)
{
    // SQLite reads all the words after "id" as a type name. As that is not exactly INTEGER, the
    // column does not become an alias of the row id and is not numbered.
    return u"id "_s % type % (run.mysql() ? u" UNSIGNED"_s : QString()) % u" AUTO_INCREMENT"_s;
}

// A src code of the Music-Index folder and the configured source that has it, or
// nothing (with a warning) when no source has it.
std::optional<QString> source_of(const QString &src)
{
    const std::optional<QString> source = Store().fb()->get_source_from_src(src);
    if (!source)
        warning(u"The src code '"_s % src %
                u"' of the Music-Index folder names no configured index source, skipped"_s);
    return source;
}

// The path that the configuration holds under key for this source, given back only when a file
// exists there; a folder counts as not found. The text in what serves the warning alone.
std::optional<QString> source_file(const QString &key, const QString &source, const QString &what)
{
    const QString path = conf().val_text(key, source);
    if (!QFileInfo(path).isFile()) {
        warning(what % u" file "_s % path % u" of "_s % source % u" not found, skipped"_s);
        return std::nullopt;
    }
    return path;
}

} // namespace

// ---------------------------------------------------------------- readers

std::vector<CanonicalName> read_canonical_names(const QString &path)
{
    const QStringList lines =
        tw_text::split_lines(fb_music_index::read_utf8_file(path, u"canonical names file"_s));
    std::vector<CanonicalName> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimmed before the test, so an indented # starts a comment too.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Empty fields are kept by the split: "1||Book" has three fields and passes with an empty
        // middle one.
        const QStringList fields = line.split(u'|');
        if (fields.size() != 3) {
            field_count_warning(fields.size(), i + 1, path);
            continue;
        }
        // The priority stays text and is not checked to be a number. A lone "-" becomes "999", so
        // "- | 3 | Book" gives "999", "3" and "Book".
        const QString priority = fields[0].trimmed();
        out.push_back(
            {priority == u"-"_s ? u"999"_s : priority, fields[1].trimmed(), fields[2].trimmed()});
    }
    return out;
}

// Reads lines of the form left|right in file order and keeps duplicates. Unlike in the other two
// readers, # has no special meaning here. With collapse_left the white space inside the left name
// is normalised too, not just at its ends.
std::vector<std::pair<QString, QString>> read_bar_pairs(const QString &path, bool collapse_left)
{
    const QStringList lines =
        tw_text::split_lines(fb_music_index::read_utf8_file(path, u"map file"_s));
    std::vector<std::pair<QString, QString>> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u'|');
        if (fields.size() != 2) {
            field_count_warning(fields.size(), i + 1, path);
            continue;
        }
        const QString left =
            collapse_left ? fb_music_index::collapse_white_space(fields[0]) : fields[0].trimmed();
        const QString right = fields[1].trimmed();
        // A line with its bar but an empty side, such as "Book |", is dropped without a warning.
        if (left.isEmpty() || right.isEmpty())
            continue;
        out.emplace_back(left, right);
    }
    return out;
}

std::vector<SheetOffsets> read_sheet_offsets(const QString &path)
{
    // Both groups are lazy, so a match ends at the first closing bracket: "(1,4) (50,-6)" gives 1
    // with 4 and 50 with -6, and text between the pairs is ignored. In "(1,2,3)" the second group
    // is "2,3", which fails as a number below.
    static const QRegularExpression pair_pattern(u"\\((.*?),(.*?)\\)"_s);
    std::vector<SheetOffsets> out;
    // Lines are joined before the comment test, so a comment that ends in a backslash takes the
    // next line with it.
    for (const auto &[raw, number] : joined_lines(path)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'|');
        if (fields.size() != 2) {
            field_count_warning(fields.size(), number, path);
            continue;
        }
        // The name is collapsed just as read_bar_pairs does for the local names, so that a book
        // spelled with different spacing in the two files still gets the same local name in both
        // tables.
        SheetOffsets book{fb_music_index::collapse_white_space(fields[0]), {}};
        auto it = pair_pattern.globalMatch(fields[1].trimmed());
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            bool ok_start = false;
            bool ok_offset = false;
            const int start = m.captured(1).trimmed().toInt(&ok_start);
            const int offset = m.captured(2).trimmed().toInt(&ok_offset);
            if (!ok_start || !ok_offset) {
                warning(u"Offset pair "_s % m.captured(0) % u" on line "_s %
                        QString::number(number) % u" of "_s % path %
                        u" is not two whole numbers, pair skipped"_s);
                // Drops this pair alone; the other pairs of the book are kept.
                continue;
            }
            book.pairs.emplace_back(start, offset);
        }
        // A book without a single usable pair is left out, so each entry returned has at least
        // one.
        if (!book.pairs.empty())
            out.push_back(std::move(book));
    }
    return out;
}

// ---------------------------------------------------------------- steps

void build_src_priority(BuildRun &run, const PlannedStep &)
{
    heading(u"src_priority"_s);
    drop_and_create(run, u"src_priority"_s,
                    u"src VARCHAR(255), priority VARCHAR(255), "_s % id_column(run) %
                        u", PRIMARY KEY(id)"_s,
                    search_engine);
    begin_rows(run);
    const QString insert =
        fb_utils::fix_query(u"INSERT INTO src_priority (src, priority) VALUES (%s, %s)"_s);
    const QStringList srcs = conf().val_list(u"source_priority"_s);
    // The priority is the place in the configured list, counted from 1: the first source gets 1,
    // the third gets 3. It is stored as text, where "10" sorts before "2".
    for (qsizetype i = 0; i < srcs.size(); ++i)
        run.execute(run.c(), insert, {srcs[i], QString::number(i + 1)});
    // Added after the rows, so the inserts need not maintain it. MySQL indexes just the first 250
    // characters of the column; SQLite knows no such prefix, hence the second statement.
    run.execute(run.c(), run.mysql() ? u"ALTER TABLE src_priority ADD INDEX(src(250))"_s
                                     : u"CREATE INDEX src_priority_index ON src_priority (src)"_s);
    run.commit();
}

void build_canonicals(BuildRun &run, const PlannedStep &)
{
    heading(u"canonicals"_s);
    drop_and_create(run, u"canonicals"_s,
                    id_column(run) % u", canonical VARCHAR(255), page_of_sheet_1 VARCHAR(255), "
                                     "priority VARCHAR(255), PRIMARY KEY(id)"_s,
                    search_engine);
    begin_rows(run);
    const QString insert = fb_utils::fix_query(
        u"INSERT INTO canonicals (priority, page_of_sheet_1, canonical) VALUES (%s, %s, %s)"_s);
    // The names are only trimmed, with inner spacing kept, as in the maps of canonical2file, so
    // both files must spell a canonical alike for the tables to match.
    for (const CanonicalName &line : read_canonical_names(conf().val_text(u"canonicals"_s)))
        run.execute(run.c(), insert, {line.priority, line.page_of_sheet_1, line.canonical});
    // The music-index search joins every row on the canonical name.
    run.execute(run.c(), run.mysql()
                             ? u"ALTER TABLE canonicals ADD INDEX(canonical(250))"_s
                             : u"CREATE INDEX canonicals_index ON canonicals (canonical)"_s);
    run.commit();
}

void build_canonical2file(BuildRun &run, const PlannedStep &)
{
    heading(u"canonical2file"_s);
    drop_and_create(run, u"canonical2file"_s,
                    id_column(run) %
                        u", canonical VARCHAR(255), file VARCHAR(255), PRIMARY KEY(id)"_s,
                    search_engine);
    begin_rows(run);
    const QString insert =
        fb_utils::fix_query(u"INSERT INTO canonical2file (canonical, file) VALUES (%s, %s)"_s);
    // Several map files may be configured; their rows follow one another in list order, and a pair
    // that occurs twice is stored twice.
    for (const QString &map : conf().val_list(u"canonical2file"_s)) {
        for (const auto &[canonical, file] : read_bar_pairs(map, false))
            run.execute(run.c(), insert, {canonical, file});
    }
    run.execute(
        run.c(),
        run.mysql()
            ? u"ALTER TABLE canonical2file ADD INDEX(canonical(250)), ADD INDEX(file(250))"_s
            : u"CREATE INDEX canonical2file_index ON canonical2file (canonical, file)"_s);
    run.commit();
}

void build_local2canonical(BuildRun &run, const PlannedStep &)
{
    heading(u"local2canonical"_s);
    drop_and_create(run, u"local2canonical"_s,
                    u"canonical VARCHAR(255), src VARCHAR(255), local VARCHAR(255), "_s %
                        id_column(run) % u", PRIMARY KEY(id)"_s);
    begin_rows(run);
    const QString insert = fb_utils::fix_query(
        u"INSERT INTO local2canonical (src, local, canonical) VALUES (%s, %s, %s)"_s);
    // A return inside the lambda leaves only the current source. The rows carry the src code of
    // the folder, while the file is looked up under the configured source name.
    music_index().traverse_sources([&](const QString &src) {
        const std::optional<QString> source = source_of(src);
        if (!source)
            return;
        const std::optional<QString> file =
            source_file(u"local2canon"_s, *source, u"Local2Canon"_s);
        if (!file)
            return;
        for (const auto &[local, canonical] : read_bar_pairs(*file, true))
            run.execute(run.c(), insert, {src, local, canonical});
    });
    // MySQL gets one index per column and a full-text one for searching words of the canonical.
    // SQLite gets a single index, which serves look-ups that start with src.
    if (run.mysql()) {
        run.execute(run.c(), u"ALTER TABLE local2canonical ADD INDEX(src(250)), "
                             "ADD INDEX(local(250)), ADD INDEX(canonical(250))"_s);
        run.execute(run.c(), u"ALTER TABLE local2canonical ADD FULLTEXT(canonical)"_s);
    } else {
        run.execute(run.c(), u"CREATE INDEX local2canonical_index ON local2canonical "
                             "(src, local, canonical)"_s);
    }
    run.commit();
}

void build_sheet_offsets(BuildRun &run, const PlannedStep &)
{
    heading(u"sheet_offsets"_s);
    // In MySQL a SMALLINT runs from -32768 to 32767, narrower than the int the reader accepts;
    // sheet starts and offsets have to lie within it.
    drop_and_create(run, u"sheet_offsets"_s,
                    id_column(run) %
                        u", src VARCHAR(255), local VARCHAR(255), sheet_start SMALLINT, "
                        "sheet_offset SMALLINT, offset_id MEDIUMINT"_s %
                        (run.mysql() ? u" UNSIGNED"_s : QString()) % u", PRIMARY KEY(id)"_s,
                    search_engine);
    begin_rows(run);
    const QString insert =
        fb_utils::fix_query(u"INSERT INTO sheet_offsets (src, local, sheet_start, sheet_offset, "
                            "offset_id) VALUES (%s, %s, %s, %s, %s)"_s);
    music_index().traverse_sources([&](const QString &src) {
        const std::optional<QString> source = source_of(src);
        if (!source)
            return;
        step_line(u"   "_s % src % u' ' % *source);
        const std::optional<QString> file =
            source_file(u"sheetoffsets"_s, *source, u"Sheet-Offsets"_s);
        if (!file)
            return;
        // Starts at 0 for each source and runs on across its books: if the first book has two
        // pairs they get 0 and 1, and the next book begins at 2. An offset_id therefore identifies
        // a row only together with its src.
        int offset_id = 0;
        for (const SheetOffsets &book : read_sheet_offsets(*file)) {
            for (const auto &[start, offset] : book.pairs)
                run.execute(run.c(), insert, {src, book.local, start, offset, offset_id++});
        }
    });
    run.execute(run.c(), run.mysql() ? u"ALTER TABLE sheet_offsets ADD INDEX(src(250)), "
                                       "ADD INDEX(local(250)), ADD INDEX(sheet_start)"_s
                                     : u"CREATE INDEX sheet_offsets_index ON sheet_offsets "
                                       "(src, local, sheet_start)"_s);
    run.commit();
}

void build_page_count(BuildRun &run, const PlannedStep &)
{
    // The one step without a heading.
    const bool mysql = run.mysql();
    // The column order differs between the back ends; the insert below names its columns and so
    // does not depend on it.
    drop_and_create(run, u"page_count"_s,
                    mysql ? u"id INT UNSIGNED AUTO_INCREMENT, file VARCHAR(255), "
                            "page_count INTEGER, PRIMARY KEY(id)"_s
                          : u"file VARCHAR(255), page_count INTEGER, id INT AUTO_INCREMENT, "
                            "PRIMARY KEY(id)"_s);
    begin_rows(run);
    // A file mapped to two canonicals comes up twice here, is opened twice and gets two rows.
    run.execute(run.dc(), u"SELECT file FROM canonical2file ORDER BY file"_s);
    const std::vector<DbRow> rows = run.dc()->fetchall();
    const QString root = conf().val_text(u"music_file_root"_s);
    const QString insert =
        fb_utils::fix_query(u"INSERT INTO page_count (file, page_count) VALUES (%s, %s)"_s);
    for (const DbRow &row : rows) {
        const QString file = row.value(u"file"_s).toString();
        const QString path = Config::join_path(root, file);
        QString reason;
        const std::optional<int> pages = tw_pdf::page_count(path, &reason);
        // An unreadable file costs only its own row: the step goes on, and a reader of the table
        // has to expect files without a count.
        if (!pages) {
            warning(u"No page count for "_s % path % u": "_s % reason);
            continue;
        }
        // Stores the name as canonical2file has it, not the joined path, so that the two tables
        // can be matched on file.
        run.execute(run.c(), insert, {file, *pages});
    }
    run.execute(run.c(), mysql ? u"ALTER TABLE page_count ADD FULLTEXT(file)"_s
                               : u"CREATE INDEX page_count_index ON page_count (file)"_s);
    run.commit();
}

} // namespace build_tables
