// bench_startup: the time from a process start to its main window painted and idle,
// measured from outside on an X display (bench/run.sh --startup runs it under Xvfb),
// for the program on the demo set and for a bare Qt window in the same run.
//
//   bench_startup --program EXE --demo DIR --bare EXE [--runs N] [--timeout S]
//                 [--settle MS]
//
// Per run it starts the child and polls the display every few milliseconds: it
// looks for a mapped window with the expected title (the program's long title, or
// the bare window's), reads its pixels from the screen, and reads the child's CPU
// time. The window counts as painted once its pixels are not all one colour, and as
// painted and idle at the first moment after which, for --settle milliseconds (300
// by default), its pixels did not change (a change of fewer than 200 pixels, a text
// cursor's blink, is no change) and the child did not use more than half a CPU over
// any 50 ms. That moment, from just before the child's start, is the figure. A child
// that shows no such window within --timeout seconds (20 by default), or that ends
// first, is reported as such and not run again.
//
// The two sides alternate, --runs N times each (5 by default); the medians are
// printed with their ratio against the goals: at most 1 s, at most 4 times the bare
// window. The status is 1 when a side could not be measured; a missed goal is
// printed, not failed.
//
// With --covers N both sides are the program on the demo set, each with a copy of
// its configuration whose cover browser shows the folder "Books" of a music root of
// its own: empty on one side, N books whose covers are already in the thumbnail
// folder (200 x 259 PNG files) on the other. It prints both medians, their ratio
// (goal: at most 1.5) and each side's peak resident memory at the moment it was
// idle (goal: at most 0.5 MB added per cover).

#include "core/fb_config.h"
#include "core/fb_ini.h"
#include "core/tw_constants.h"
#include "core/tw_io.h"

#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int poll_ms = 5;
constexpr qsizetype minor_change_pixels = 200;
constexpr qint64 busy_window_ms = 50;

void say(const QString &line)
{
    tw_io::print_line(stdout, line);
}

// A window may go between the look-up and the read; such an error only means
// that this poll saw nothing.
int ignore_x_error(Display *, XErrorEvent *)
{
    return 0;
}

QString window_title(Display *display, Window window)
{
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char *data = nullptr;
    QString title;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format,
                           &items, &left, &data) == Success &&
        data) {
        title =
            QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(items));
        XFree(data);
        return title;
    }
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = QString::fromLatin1(name);
        XFree(name);
    }
    return title;
}

// The mapped window with the title, searched below the root to some depth, since
// a window manager puts each top-level window into a frame of its own.
std::optional<Window> find_window(Display *display, Window parent, const QString &title, int depth)
{
    Window root_return = 0;
    Window parent_return = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        if (window_title(display, children[i]) == title)
            found = children[i];
        else if (depth > 0)
            found = find_window(display, children[i], title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

// The window's pixels as the screen shows them (the part on the screen), one
// 32-bit value per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<quint32> pixels;
};

std::optional<Picture> grab(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return std::nullopt;
    const Window root = DefaultRootWindow(display);
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return std::nullopt;
    const int screen_width = DisplayWidth(display, DefaultScreen(display));
    const int screen_height = DisplayHeight(display, DefaultScreen(display));
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    const int right = std::min(screen_width, x + attributes.width);
    const int bottom = std::min(screen_height, y + attributes.height);
    if (right <= left || bottom <= top)
        return std::nullopt;
    XImage *image = XGetImage(display, root, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    Picture picture{right - left, bottom - top, {}};
    const auto width = static_cast<size_t>(picture.width);
    picture.pixels.resize(width * static_cast<size_t>(picture.height));
    for (int row = 0; row < picture.height; ++row) {
        quint32 *line = picture.pixels.data() + static_cast<size_t>(row) * width;
        if (image->bits_per_pixel == 32) {
            std::memcpy(line, image->data + static_cast<ptrdiff_t>(row) * image->bytes_per_line,
                        width * sizeof(quint32));
        } else {
            for (int column = 0; column < picture.width; ++column)
                line[column] = static_cast<quint32>(XGetPixel(image, column, row));
        }
    }
    XDestroyImage(image);
    return picture;
}

bool blank(const Picture &picture)
{
    return std::all_of(picture.pixels.begin(), picture.pixels.end(),
                       [&](quint32 p) { return p == picture.pixels.front(); });
}

// The pixels that differ; every pixel when the size changed.
qsizetype changed_pixels(const Picture &a, const Picture &b)
{
    if (a.width != b.width || a.height != b.height)
        return static_cast<qsizetype>(std::max(a.pixels.size(), b.pixels.size()));
    qsizetype changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        changed += a.pixels[i] != b.pixels[i] ? 1 : 0;
    return changed;
}

// The CPU time of a process (all its threads) in clock ticks.
qint64 cpu_ticks(qint64 pid)
{
    QFile stat(u"/proc/"_s % QString::number(pid) % u"/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold blanks, in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the 14th and 15th fields of the whole line.
    if (fields.size() < 13)
        return 0;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// The child's last line of output, for the report of a side that failed.
QString last_output_line(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).trimmed().split(u'\n');
    return lines.last().isEmpty() ? QString() : u"; its last line: "_s % lines.last().trimmed();
}

// The peak resident memory of a process so far, in KiB (0 when unknown).
qint64 peak_kib(qint64 pid)
{
    QFile status(u"/proc/"_s % QString::number(pid) % u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Measured {
    std::optional<double> painted; // first non-blank picture, seconds
    std::optional<double> ready;   // painted and idle, seconds
    QString failure;
    qint64 peak_kib = 0; // when it was idle
};

struct Side {
    QString name;
    QString program;
    QStringList args;
    QProcessEnvironment environment;
    QString title;
};

Measured measure(Display *display, const Side &side, int timeout_s, int settle_ms,
                 const QString &log)
{
    tw_io::Child child({.merge_channels = true,
                        .end_with_parent = true,
                        .working_directory = {},
                        .environment = side.environment,
                        .write_stdin = false,
                        .output_file = log});
    QElapsedTimer clock;
    clock.start();
    if (!child.start(side.program, side.args))
        return {std::nullopt, std::nullopt, u"cannot start "_s % side.program};
    const qint64 pid = child.group();
    const double clock_tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    const Window root = DefaultRootWindow(display);

    Measured out;
    std::optional<Picture> last;
    qint64 last_change_ms = -1;
    qint64 last_busy_ms = 0;
    std::deque<std::pair<qint64, qint64>> cpu; // (ms, ticks)
    for (;;) {
        const qint64 now = clock.elapsed();
        if (child.process().waitForFinished(0) || child.process().state() == QProcess::NotRunning) {
            out.failure = u"no window within "_s % QString::number(timeout_s) % u" s: "_s %
                          QFileInfo(side.program).fileName() % u" ended after "_s %
                          QString::number(static_cast<double>(now) / 1000.0, 'f', 2) %
                          u" s (status "_s % QString::number(child.status()) %
                          u") without showing one"_s % last_output_line(log);
            return out;
        }
        if (now > timeout_s * 1000) {
            out.failure = u"no window within "_s % QString::number(timeout_s) % u" s"_s %
                          (last ? u" that was painted and idle"_s : QString()) %
                          last_output_line(log);
            child.stop();
            return out;
        }

        const qint64 ticks = cpu_ticks(pid);
        cpu.emplace_back(now, ticks);
        while (cpu.size() > 1 && cpu[1].first <= now - busy_window_ms)
            cpu.pop_front();
        if (cpu.front().first <= now - busy_window_ms &&
            static_cast<double>(ticks - cpu.front().second) * clock_tick_ms >
                0.5 * static_cast<double>(now - cpu.front().first))
            last_busy_ms = now;

        if (const std::optional<Window> window = find_window(display, root, side.title, 3)) {
            if (std::optional<Picture> picture = grab(display, *window); picture) {
                if (!blank(*picture)) {
                    if (!out.painted)
                        out.painted = static_cast<double>(now) / 1000.0;
                    if (!last || changed_pixels(*last, *picture) >= minor_change_pixels)
                        last_change_ms = now;
                    last = std::move(picture);
                }
            }
        }
        if (last && now - std::max(last_change_ms, last_busy_ms) >= settle_ms) {
            out.ready = static_cast<double>(std::max(last_change_ms, last_busy_ms)) / 1000.0;
            out.peak_kib = peak_kib(pid);
            child.stop();
            return out;
        }
        QThread::msleep(poll_ms);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString seconds(double s)
{
    return QString::number(s, 'f', 3) % u" s"_s;
}

bool copy_folder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to % u'/' % QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

// A copy of the demo set's configuration whose cover browser shows `root`/Books,
// with its thumbnails in `thumbnails`.
bool cover_config(const QString &demo, const QString &confdir, const QString &root,
                  const QString &thumbnails)
{
    if (!copy_folder(demo % u"/config"_s, confdir))
        return false;
    const Const constants;
    Config conf(constants, confdir, demo % u"/data"_s);
    const QString file = confdir % u"/tarnwick_qt.conf"_s;
    fb_ini::Document doc = fb_ini::read_file(file);
    const QMap<QString, QString> values = {{u"music_file_root"_s, root},
                                           {u"browser_folders"_s, u"Books"_s},
                                           {u"thumbnail_dir"_s, thumbnails}};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const SettingEntry *entry = conf.table().find(it.key());
        fb_ini::Section *host = doc.section(u"Host"_s);
        if (entry && entry->section == u"Host"_s && host && host->section(conf.hostname))
            host->section(conf.hostname)->set(it.key(), it.value());
        else if (fb_ini::Section *system = doc.section(u"System"_s))
            system->set(it.key(), it.value());
        else
            return false;
    }
    if (tw_io::try_save_file(file, fb_ini::write(doc).toUtf8(), {.owner_only = true}))
        return false;
    // Read back as the program reads it, so that a set-up that missed its keys is
    // not measured as an empty library.
    Config check(constants, confdir, demo % u"/data"_s);
    check.get_config();
    check.set_class_variables();
    return check.val_text(u"music_file_root"_s) == root &&
           check.val_list(u"browser_folders"_s) == QStringList{u"Books"_s} &&
           check.val_text(u"thumbnail_dir"_s) == thumbnails;
}

// N books in `root`/Books and their covers as a build would have left them: the
// PDFs are never opened at a start, so a few bytes stand for each; each cover is
// a noisy page so that its PNG file is as large as a scanned cover's.
bool cached_books(const QString &root, const QString &thumbnails, int count)
{
    if (!QDir().mkpath(root % u"/Books"_s) || !QDir().mkpath(thumbnails))
        return false;
    QRandomGenerator random(20240611);
    for (int i = 0; i < count; ++i) {
        const QString path =
            root % u"/Books/Book "_s % QString::number(i).rightJustified(4, u'0') % u".pdf"_s;
        if (tw_io::try_save_file(path, "%PDF-1.4\n"))
            return false;
        QImage cover(200, 259, QImage::Format_RGB32);
        cover.fill(QColor(240, 238, 230));
        for (int y = 0; y < cover.height(); y += 3)
            for (int x = 0; x < cover.width(); x += 2)
                cover.setPixel(x, y, qRgb(0, 0, int(random.bounded(256))));
        const QString name = QString::fromLatin1(
            QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex());
        if (!cover.save(thumbnails % u'/' % name % u".png"_s, "PNG"))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString program;
    QString demo;
    QString bare;
    int runs = 5;
    int covers = 0;
    int timeout_s = 20;
    int settle_ms = 300;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const QString &name = args[i];
        const QString &value = args[i + 1];
        if (name == u"--program"_s)
            program = value;
        else if (name == u"--demo"_s)
            demo = QDir(value).absolutePath();
        else if (name == u"--bare"_s)
            bare = value;
        else if (name == u"--runs"_s)
            runs = std::max(1, value.toInt());
        else if (name == u"--covers"_s)
            covers = std::max(1, value.toInt());
        else if (name == u"--timeout"_s)
            timeout_s = std::max(1, value.toInt());
        else if (name == u"--settle"_s)
            settle_ms = std::max(50, value.toInt());
        else {
            tw_io::err_line(u"bench_startup: unknown argument "_s % name);
            return 2;
        }
    }
    if (program.isEmpty() || demo.isEmpty() || bare.isEmpty() || args.size() % 2) {
        tw_io::err_line(u"usage: bench_startup --program EXE --demo DIR --bare EXE [--runs N] "
                        "[--timeout S] [--settle MS] [--covers N]"_s);
        return 2;
    }

    XSetErrorHandler(ignore_x_error);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        tw_io::err_line(u"bench_startup: cannot open the X display '"_s %
                        qEnvironmentVariable("DISPLAY") % u"' (run it under Xvfb)"_s);
        return 1;
    }

    // Both sides start as a user's first window would: on the X display, with a home
    // of their own, so that no setting of the user's changes what they do.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u".local/share"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u".cache"_s));
    // Qt asks for a private runtime folder, which a bare session lacks.
    const QString runtime = home.filePath(u"runtime"_s);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    environment.remove(u"TARNWICK_QT_OPTIONS"_s);
    QProcessEnvironment program_environment = environment;
    program_environment.insert(u"TARNWICK_QT_OPTIONS"_s,
                               u"-c "_s % demo % u"/config -u "_s % demo % u"/data"_s);

    const Const constants;
    const QString bare_title = u"Bare Qt window, fourteen tabs"_s;
    std::vector<Side> sides{
        {u"bare QMainWindow with 14 tabs"_s, bare, {bare_title}, environment, bare_title},
        {u"tarnwick_qt on the demo set"_s,
         program,
         {},
         program_environment,
         constants.TW_Long_Title}};

    if (covers > 0) {
        const QString empty_root = home.filePath(u"music-empty"_s);
        const QString books_root = home.filePath(u"music-books"_s);
        const QString empty_conf = home.filePath(u"config-empty"_s);
        const QString books_conf = home.filePath(u"config-books"_s);
        if (!QDir().mkpath(empty_root % u"/Books"_s) ||
            !cover_config(demo, empty_conf, empty_root, home.filePath(u"thumbs-empty"_s)) ||
            !cover_config(demo, books_conf, books_root, home.filePath(u"thumbs-books"_s)) ||
            !cached_books(books_root, home.filePath(u"thumbs-books"_s), covers)) {
            tw_io::err_line(u"bench_startup: cannot prepare the cover sets in "_s % home.path());
            return 1;
        }
        sides.clear();
        for (const auto &[name, conf] :
             {std::pair{u"empty music folder"_s, empty_conf},
              std::pair{QString(QString::number(covers) % u" books, covers cached"_s),
                        books_conf}}) {
            QProcessEnvironment side_environment = environment;
            side_environment.insert(u"TARNWICK_QT_OPTIONS"_s,
                                    u"-c "_s % conf % u" -u "_s % demo % u"/data"_s);
            sides.push_back({name, program, {}, side_environment, constants.TW_Long_Title});
        }
    }

    say(u"Start-up to the main window painted and idle, under X display "_s %
        qEnvironmentVariable("DISPLAY") % u" ("_s % QString::number(runs) %
        u" runs of each side, settled for "_s % QString::number(settle_ms) % u" ms):"_s);
    std::vector<std::vector<double>> ready(sides.size());
    std::vector<std::vector<double>> painted(sides.size());
    std::vector<QString> failure(sides.size());
    std::vector<std::vector<double>> peaks(sides.size());
    for (int run = 0; run < runs; ++run) {
        for (size_t s = 0; s < sides.size(); ++s) {
            if (!failure[s].isEmpty())
                continue;
            const QString log = home.filePath(u"side-"_s % QString::number(s) % u"-run-"_s %
                                              QString::number(run + 1) % u".log"_s);
            const Measured m = measure(display, sides[s], timeout_s, settle_ms, log);
            if (!m.ready) {
                failure[s] = m.failure;
                continue;
            }
            ready[s].push_back(*m.ready);
            painted[s].push_back(m.painted.value_or(*m.ready));
            peaks[s].push_back(static_cast<double>(m.peak_kib));
        }
    }

    std::vector<std::optional<double>> medians(sides.size());
    for (size_t s = 0; s < sides.size(); ++s) {
        if (!failure[s].isEmpty()) {
            say(u"  "_s % sides[s].name % u": "_s % failure[s]);
            continue;
        }
        medians[s] = median(ready[s]);
        say(u"  "_s % sides[s].name % u": median "_s % seconds(*medians[s]) % u" (fastest "_s %
            seconds(*std::min_element(ready[s].begin(), ready[s].end())) % u", slowest "_s %
            seconds(*std::max_element(ready[s].begin(), ready[s].end())) %
            u"); first painted at "_s % seconds(median(painted[s])));
    }
    if (covers > 0) {
        if (!medians[0] || !medians[1]) {
            say(u"  ratio: not measured"_s);
            XCloseDisplay(display);
            return 1;
        }
        const double ratio = *medians[1] / *medians[0];
        const double empty_mib = median(peaks[0]) / 1024.0;
        const double books_mib = median(peaks[1]) / 1024.0;
        const double per_cover = (books_mib - empty_mib) / covers;
        say(u"  peak memory when idle: "_s % QString::number(empty_mib, 'f', 1) %
            u" MiB with the empty folder, "_s % QString::number(books_mib, 'f', 1) %
            u" MiB with "_s % QString::number(covers) % u" books ("_s %
            QString::number(per_cover * 1024.0, 'f', 1) % u" KiB added per cover)"_s);
        say(u"  ratio: "_s % QString::number(ratio, 'f', 2) % u" x the empty folder"_s);
        say(u"  goals: at most 1.5 x ("_s % (ratio <= 1.5 ? u"met"_s : u"MISSED"_s) %
            u"), at most 0.5 MB added per cover ("_s %
            (per_cover * 1048576.0 <= 500000.0 ? u"met"_s : u"MISSED"_s) % u")"_s);
        XCloseDisplay(display);
        return 0;
    }
    if (medians[0] && medians[1]) {
        const double ratio = *medians[1] / *medians[0];
        say(u"  ratio: "_s % QString::number(ratio, 'f', 2) % u" x the bare window"_s);
        say(u"  goals: at most 1 s ("_s % (*medians[1] <= 1.0 ? u"met"_s : u"MISSED"_s) %
            u"), at most 4 x the bare window ("_s % (ratio <= 4.0 ? u"met"_s : u"MISSED"_s) %
            u")"_s);
    } else {
        say(u"  ratio: not measured"_s);
    }
    XCloseDisplay(display);
    return medians[0] && medians[1] ? 0 : 1;
}
