// tw_demo: makes the demo set, a library to try the program on without books of
// one's own (scripts/make-demo runs it):
//
//   tw_demo [--exe PROGRAM] DIR
//
//   DIR/config/   the configuration directory, DIR/data/ the user data directory,
//                 both as the program's own first start leaves them, with the
//                 shipped example map as Canonical2File.txt and music_file_root
//                 pointing at DIR/books
//   DIR/books/    one generated PDF per book of the example map; each page prints
//                 the book's name, its page number and the titles that the sample
//                 index puts on it
//   DIR/data/Thumbnails/  the cover browser's covers of the books, built as the
//                 Database menu builds them
//   DIR/media/    audio/ and midi/: a short generated tune for each title with
//                 "Blue" in it, as a tagged WAV and as a MIDI file with its notes
//                 file; the audio index is scanned from them
//   DIR/home/     the home folder of the runs that made the set
//   DIR/make-demo.log  what the command tools printed while they made it
//
// The first start's file work runs here, in process, through the program's own
// first-run code with the message boxes unbound, and the conversion and the builds
// run as children of the program's command tools. Neither needs a display, so the
// set is made the same way whether the program's start opens windows or not.
//
// A set is made once: a second run on a complete set says so and changes nothing.
// A set that a stopped run left half made is removed and made again; a folder that
// holds anything else is never touched.

#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_ini.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "resources/tw_resources_rc.h"
#include "scripts/demo/tw_demo_covers.h"
#include "scripts/demo/tw_demo_media.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;
using tw_io::err_line;
using tw_io::out_line;

namespace {

// The marker of a set that is being made, and of one that is complete; the latter
// holds this version, so that a set made by an older generator is made again.
const QString making_marker = u".demo-making"_s;
const QString complete_marker = u".demo-complete"_s;
const QByteArray marker_text = "tw_demo 2\n";

struct MapLine {
    QString canonical;
    QString file;
};

// The titles that one index source puts on a sheet of a book.
struct SheetTitles {
    QString src;
    QString local;
    qint64 sheet = 0;
    QStringList titles;
};

struct DemoBook {
    MapLine map;
    int pages = 1;
    // Page number -> the sheets of the sources that land on it.
    std::map<int, std::vector<SheetTitles>> on_page;
};

struct Paths {
    QString dir;
    QString confdir;
    QString datadir;
    QString books;
    QString audio;
    QString midi;
    QString home;
    QString log;
};

Paths paths_of(const QString &dir)
{
    const QString root = QDir(dir).absolutePath();
    return {root,
            root % u"/config"_s,
            root % u"/data"_s,
            root % u"/books"_s,
            root % u"/media/audio"_s,
            root % u"/media/midi"_s,
            root % u"/home"_s,
            root % u"/make-demo.log"_s};
}

// "canonical | file" lines, as the program's maps hold them.
std::vector<MapLine> read_map(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw TracedError(u"Cannot read the map '"_s % path % u"': "_s % file.errorString());
    std::vector<MapLine> lines;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'|');
        if (fields.size() != 2 || fields[0].trimmed().isEmpty() || fields[1].trimmed().isEmpty())
            throw TracedError(u"Unexpected line in the map '"_s % path % u"': "_s % line);
        lines.push_back({fields[0].trimmed(), fields[1].trimmed()});
    }
    return lines;
}

bool set_complete(const Paths &p)
{
    QFile marker(p.dir % u'/' % complete_marker);
    if (!marker.open(QIODevice::ReadOnly) || marker.readAll() != marker_text)
        return false;
    if (!QFileInfo(p.confdir % u"/tarnwick_qt.conf"_s).isFile() ||
        !QFileInfo(p.datadir % u"/Tarnwick.db"_s).isFile())
        return false;
    try {
        for (const MapLine &line : read_map(p.confdir % u"/Canonical2File.txt"_s)) {
            if (!QFileInfo(p.books % u'/' % line.file).isFile())
                return false;
        }
    } catch (const TracedError &) {
        return false;
    }
    return true;
}

// Runs one command tool of the program, its output appended to the log. A tool that
// fails ends the run; the set stays marked as being made.
void run_tool(const QString &exe, const QStringList &args, const Paths &p)
{
    QFile log(p.log);
    if (!log.open(QIODevice::Append))
        throw TracedError(u"Cannot write the log '"_s % p.log % u"': "_s % log.errorString());
    log.write("\n$ tarnwick_qt " + args.join(u' ').toUtf8() + '\n');
    tw_io::Child child({.end_with_parent = true});
    if (!child.start(exe, args))
        throw TracedError(u"Cannot start "_s % exe % u": "_s % child.error_text());
    QByteArray tail;
    child.read_to_end([&](const QByteArray &bytes, bool) {
        log.write(bytes);
        tail = QByteArray(tail + bytes).right(2000);
    });
    const int status = child.status();
    if (status != 0) {
        err_line(QString::fromUtf8(tail).trimmed());
        throw TracedError(u"tarnwick_qt "_s % args.join(u' ') % u" ended with status "_s %
                          QString::number(status) % u"; its output is in "_s % p.log);
    }
}

// The pages of the mapped books: each title's sheet moved by the offset of the
// range that holds it, as the program turns a sheet into a page (the range listed
// last of those that start at or below the sheet).
std::vector<DemoBook> plan_books(const QString &db_path, const std::vector<MapLine> &map)
{
    auto connection = DbConnection::open_sqlite(db_path);
    DbCursor *cursor = connection->cursor(true);

    struct Range {
        qint64 start;
        qint64 offset;
    };
    std::map<std::pair<QString, QString>, std::vector<Range>> ranges;
    cursor->execute(u"SELECT src, local, sheet_start, sheet_offset FROM sheet_offsets "
                    "ORDER BY offset_id"_s);
    for (const DbRow &row : cursor->fetchall())
        ranges[{row[u"src"_s].toString(), row[u"local"_s].toString()}].push_back(
            {row[u"sheet_start"_s].toLongLong(), row[u"sheet_offset"_s].toLongLong()});

    std::vector<DemoBook> books;
    for (const MapLine &line : map) {
        DemoBook book{line, 1, {}};
        cursor->execute(u"SELECT titles.src AS src, titles.local AS local, titles.sheet AS "
                        "sheet, titles_distinct.title AS title FROM titles "
                        "LEFT JOIN titles_distinct ON titles_distinct.title_id = titles.title_id "
                        "JOIN local2canonical ON local2canonical.src = titles.src "
                        "AND local2canonical.local = titles.local "
                        "WHERE local2canonical.canonical = ? "
                        "ORDER BY titles.src, titles.local, titles_distinct.title"_s,
                        {line.canonical});
        for (const DbRow &row : cursor->fetchall()) {
            bool whole = false;
            const qint64 sheet = row[u"sheet"_s].toString().trimmed().toLongLong(&whole);
            const QString src = row[u"src"_s].toString();
            const QString local = row[u"local"_s].toString();
            const auto found = ranges.find({src, local});
            if (!whole || found == ranges.end())
                continue;
            const Range *holder = nullptr;
            for (const Range &range : found->second) {
                if (range.start <= sheet)
                    holder = &range;
            }
            if (!holder || sheet + holder->offset < 1)
                continue;
            const int page = static_cast<int>(sheet + holder->offset);
            std::vector<SheetTitles> &sheets = book.on_page[page];
            auto it = std::find_if(sheets.begin(), sheets.end(), [&](const SheetTitles &s) {
                return s.src == src && s.local == local && s.sheet == sheet;
            });
            if (it == sheets.end())
                it = sheets.insert(sheets.end(), {src, local, sheet, {}});
            // An entry whose title the builder refused still points at its page.
            if (const QVariant title = row[u"title"_s]; !title.isNull())
                it->titles << title.toString();
            book.pages = std::max(book.pages, page);
        }
        books.push_back(std::move(book));
    }
    return books;
}

// Draws text wrapped into the width at `y` and gives the y below it.
qreal draw_block(QPainter &painter, const QFont &font, qreal y, qreal width, const QString &text)
{
    painter.setFont(font);
    const QRectF area(0, y, width, 10000);
    QRectF used;
    painter.drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text, &used);
    return used.bottom();
}

QFont font_of(qreal points, bool bold = false, bool italic = false)
{
    QFont font(u"DejaVu Sans"_s);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// One PDF of Letter pages in points: the name, the page number and the sheets'
// titles in large type, the titles' size brought down where a page holds many.
void write_book(const DemoBook &book, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw TracedError(u"Cannot create the folder of '"_s % path % u"'"_s);
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(54, 54, 54, 54), QPageLayout::Point);
    writer.setTitle(book.map.canonical);
    writer.setCreator(u"Tarnwick demo set"_s);
    QPainter painter;
    if (!painter.begin(&writer))
        throw TracedError(u"Cannot write the PDF '"_s % path % u"'"_s);
    const QRect page_area = writer.pageLayout().paintRectPixels(writer.resolution());
    const qreal width = page_area.width();
    const qreal height = page_area.height();

    for (int page = 1; page <= book.pages; ++page) {
        if (page > 1)
            writer.newPage();
        qreal y = draw_block(painter, font_of(26, true), 0, width, book.map.canonical);
        y = draw_block(painter, font_of(44, true), y + 8, width,
                       u"Page "_s % QString::number(page));
        const auto found = book.on_page.find(page);
        if (found == book.on_page.end()) {
            draw_block(painter, font_of(18, false, true), y + 16, width,
                       u"No indexed title on this page"_s);
        } else {
            qsizetype lines = 0;
            for (const SheetTitles &sheet : found->second)
                lines += sheet.titles.size() + 1;
            // About 1.4 lines of type per point size, in the room left below.
            const qreal room = height - y - 40;
            const qreal size = std::clamp(room / (1.45 * static_cast<qreal>(lines)), 9.0, 24.0);
            for (const SheetTitles &sheet : found->second) {
                y = draw_block(painter, font_of(size * 0.7, false, true), y + size * 0.5, width,
                               u"Sheet "_s % QString::number(sheet.sheet) % u" in "_s % sheet.src %
                                   u": "_s % sheet.local);
                for (const QString &title : sheet.titles)
                    y = draw_block(painter, font_of(size), y, width, title);
            }
        }
        painter.setFont(font_of(9, false, true));
        painter.drawText(QRectF(0, height - 14, width, 14), Qt::AlignRight | Qt::AlignBottom,
                         u"Tarnwick demo set: a generated sample page"_s);
    }
    if (!painter.end())
        throw TracedError(u"Cannot finish the PDF '"_s % path % u"'"_s);
}

// Points this host's settings at the demo books, through the program's own reader
// and writer of the configuration file.
void point_config_at_books(Config &conf, const Paths &p)
{
    conf.get_config();
    fb_ini::Section *host = conf.config.section(u"Host"_s);
    fb_ini::Section *mine = host ? host->section(conf.hostname) : nullptr;
    if (!mine)
        throw TracedError(u"The demo configuration has no section for host "_s % conf.hostname);
    mine->set(u"music_file_root"_s, p.books);
    // The whole tree: the example map puts books in several folders and at the top.
    mine->set(u"music_file_folders"_s, u"."_s);
    mine->set(u"c2f_editable_music_folders"_s, u"."_s);
    mine->set(u"browser_folders"_s, u"."_s);
    mine->set(u"audio_file_root"_s, p.audio);
    mine->set(u"audio_folders"_s, u"."_s);
    mine->set(u"midi_file_root"_s, p.midi);
    mine->set(u"midi_folders"_s, u"."_s);
    // Debian's small General MIDI SoundFont, when it is there, so that the built-in
    // player plays the demo's MIDI files without asking for one.
    const QString soundfont = u"/usr/share/sounds/sf2/TimGM6mb.sf2"_s;
    if (QFileInfo(soundfont).isFile())
        mine->set(u"soundfont_file"_s, soundfont);
    conf.save_config();
}

// The index's titles that hold `word`, in alphabetical order.
QStringList titles_with(const QString &database, const QString &word)
{
    auto connection = DbConnection::open_sqlite(database);
    DbCursor *cursor = connection->cursor(true);
    cursor->execute(u"SELECT title FROM titles_distinct WHERE title LIKE ? ORDER BY title"_s,
                    {QString(u'%' % word % u'%')});
    QStringList titles;
    for (const DbRow &row : cursor->fetchall())
        titles << row.value(0).toString();
    return titles;
}

// After the last build: the builder counted the pages that were planned, and the
// search finds titles in mapped books.
int check_built(const Paths &p, const std::vector<DemoBook> &books, qsizetype *entries)
{
    auto connection = DbConnection::open_sqlite(p.datadir % u"/Tarnwick.db"_s);
    DbCursor *cursor = connection->cursor(true);
    int problems = 0;
    for (const DemoBook &book : books) {
        cursor->execute(u"SELECT page_count FROM page_count WHERE file = ?"_s, {book.map.file});
        const std::optional<DbRow> row = cursor->fetchone();
        if (!row || row->value(0).toInt() != book.pages) {
            err_line(u"ERROR: the database counts "_s % (row ? row->value(0).toString() : u"no"_s) %
                     u" pages in "_s % book.map.file % u", the demo book has "_s %
                     QString::number(book.pages));
            ++problems;
        }
    }
    cursor->execute(
        u"SELECT COUNT(*) FROM titles JOIN local2canonical "
        "ON local2canonical.src = titles.src AND local2canonical.local = titles.local "
        "JOIN canonical2file ON canonical2file.canonical = local2canonical.canonical"_s);
    *entries = cursor->fetchone()->value(0).toLongLong();
    if (*entries == 0) {
        err_line(u"ERROR: no index entry of the demo database is in a mapped book"_s);
        ++problems;
    }
    return problems;
}

// Removes a set that a stopped run left, and refuses a folder that is not one.
bool prepare_folder(const Paths &p)
{
    const QDir dir(p.dir);
    if (!dir.exists())
        return QDir().mkpath(p.dir);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return true;
    if (!entries.contains(making_marker) && !entries.contains(complete_marker)) {
        err_line(u"ERROR: "_s % p.dir % u" is not empty and holds no demo set; left as it is"_s);
        return false;
    }
    out_line(u"The demo set in "_s % p.dir %
             u" is not complete (a run was stopped); "
             "making it again"_s);
    return QDir(p.dir).removeRecursively() && QDir().mkpath(p.dir);
}

int make_demo(const QString &exe, const Paths &p)
{
    if (set_complete(p)) {
        out_line(u"The demo set in "_s % p.dir % u" is complete; nothing to do"_s);
        return 0;
    }
    if (!prepare_folder(p))
        return 2;
    tw_io::save_file(p.dir % u'/' % making_marker, marker_text);
    QDir().mkpath(p.home);

    // The first start's file work, as the program's start does it, without boxes.
    tw_resources_rc::init();
    const Const constants;
    Config conf(constants, p.confdir, p.datadir);
    conf.check_and_repair_files();
    QDir().mkpath(conf.val_text(u"music_index_dir"_s));
    out_line(u"First start done: "_s % p.confdir % u", "_s % p.datadir);

    // The conversion and the first build, as the first start runs them.
    const QStringList dirs{u"-c"_s, p.confdir, u"-u"_s, p.datadir};
    run_tool(exe, QStringList{u"build_tables"_s, u"--convert_raw"_s} + dirs, p);
    run_tool(exe, QStringList{u"build_tables"_s, u"--all"_s} + dirs, p);
    out_line(u"Music-Index converted and database built"_s);

    const std::vector<MapLine> map = read_map(conf.confdir % u'/' % conf.example_canonical2file);
    const std::vector<DemoBook> books = plan_books(p.datadir % u"/Tarnwick.db"_s, map);
    int pages = 0;
    for (const DemoBook &book : books) {
        write_book(book, p.books % u'/' % book.map.file);
        pages += book.pages;
    }
    out_line(u"Demo books written: "_s % QString::number(books.size()) % u" PDF files, "_s %
             QString::number(pages) % u" pages, in "_s % p.books);

    // The example map becomes the map in force, and the database is built again: the
    // first build ran with the empty map, and a search lists only titles whose book
    // maps to a file.
    QFile example(conf.confdir % u'/' % conf.example_canonical2file);
    if (!example.open(QIODevice::ReadOnly))
        throw TracedError(u"Cannot read the example map: "_s % example.errorString());
    tw_io::save_file(conf.confdir % u'/' % conf.canonical2file, example.readAll());
    const QStringList media_titles = titles_with(p.datadir % u"/Tarnwick.db"_s, u"Blue"_s);
    tw_demo_media::write_media(p.audio, p.midi, media_titles);
    out_line(u"Demo media written: "_s % QString::number(media_titles.size()) %
             u" titles as WAV and MIDI files, in "_s % p.dir % u"/media"_s);
    point_config_at_books(conf, p);
    run_tool(exe, QStringList{u"build_tables"_s, u"--scan_audio"_s} + dirs, p);
    run_tool(exe, QStringList{u"build_tables"_s, u"--all"_s} + dirs, p);

    qsizetype entries = 0;
    if (check_built(p, books, &entries) != 0)
        return 1;
    out_line(u"Database built again with the map: "_s % QString::number(entries) %
             u" index entries in mapped books"_s);

    const int covers = tw_demo_covers::make_covers(p.confdir, p.datadir);
    if (covers != int(books.size())) {
        err_line(u"ERROR: "_s % QString::number(covers) % u" covers built for "_s %
                 QString::number(books.size()) % u" demo books"_s);
        return 1;
    }
    out_line(u"Cover browser thumbnails built: "_s % QString::number(covers));

    tw_io::save_file(p.dir % u'/' % complete_marker, marker_text);
    QFile::remove(p.dir % u'/' % making_marker);
    out_line(u"The demo set is ready in "_s % p.dir);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QString exe = tw_constants::executable_dir() % u"/tarnwick_qt"_s;
    if (args.size() == 3 && args[0] == u"--exe"_s) {
        exe = args[1];
        args = args.mid(2);
    }
    if (args.size() != 1 || args[0].startsWith(u'-')) {
        err_line(u"usage: tw_demo [--exe PROGRAM] DIR"_s);
        return 2;
    }
    const Paths p = paths_of(args[0]);

    // The runs that make the set, this one and its children, have a home inside
    // it, and the children read the package data that this one copies.
    qputenv("HOME", QFile::encodeName(p.home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(p.home % u"/.config"_s));
    qputenv("XDG_DATA_HOME", QFile::encodeName(p.home % u"/.local/share"_s));
    // Qt's platform asks for a private runtime folder, which a bare session lacks.
    const QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("TARNWICK_PACKAGE_DATA", QFile::encodeName(tw_constants::package_data_directory()));
    // PDF text needs the font database of a GUI application, and the set must be
    // made where there is no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    try {
        return make_demo(exe, p);
    } catch (const ExitRequest &request) {
        return request.status;
    } catch (const std::exception &e) {
        tw_io::print_lines(stderr, tw_errors::guard_lines(e));
        return 1;
    }
}
