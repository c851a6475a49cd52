// The main-road benchmark: what a musician waits for between Return in the search
// panel and the results on screen. On the synthetic database (bench/run.sh builds it,
// bench_search adds its media tables), with the application's frame set up as the
// start-up makes it (services, the bus, the stand-ins and the PDF handler, the main
// window, the application-wide signals, the action slots, the wiring), it times for
// each search of the search benchmark
//
//   ours: the bus emission of sig_search_box_return_pressed with the panel's twelve
//         values, until the action slots have run the seven searches, all seven
//         result tables are filled, the counts are in the status bar, the tab of the
//         first table that found something is selected and its page is painted on
//         the screen (posted events processed, the page repainted, and, on X, a round
//         trip to the server so that its drawing is done);
//   fb:   the same seven searches with the same values through search/fb_search
//         alone, in the same run, alternating with ours;
//
// and prints per search the medians of both, their difference (what the widgets,
// the bus and the row conversion add) and their ratio, then the medians over the
// searches. Before each timed run the viewer's tab is selected, as it is while the
// musician reads a page, so that every run switches tabs as a real search does.
//
//   bench_main_road --db FILE [--runs N] [--width W --height H]
//
// It wants a screen: bench/run.sh --main-road runs it under xvfb-run.

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_io.h"
#include "core/tw_services.h"
#include "search/MyTable.h"
#include "search/fb_search.h"
#include "shell/shell_signals.h"
#include "shell/tw_main_tabbar.h"
#include "shell/tw_main_window.h"

#include "bench/search_terms.h"
#include "tests/shell/frame_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>

#ifdef TW_BENCH_X11
#include <QGuiApplication>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "ERROR: %s\n", qPrintable(what));
    std::exit(1);
}

// One search request as the search panel sends it, with the configuration flag the
// search benchmark sets for it.
struct Request {
    QString name;
    tw_actions::SearchRequest values;
    bool include_missing_files = false;
};

std::vector<Request> requests(const bench_terms::Terms &t)
{
    const auto title = [](const QString &term) {
        tw_actions::SearchRequest r;
        r.title = term;
        return r;
    };
    tw_actions::SearchRequest composer, src, book, album;
    composer.composer = t.composer;
    src.src = t.src;
    book.canonical = t.book;
    // The panel's join flag lets the album reach the music-index search.
    album.album = t.album;
    album.join_flag = true;
    const QString quoted = u'"' % t.title % u'"';
    return {
        {u"title: common word '"_s % t.common % u"'"_s, title(t.common)},
        {u"title: rare word '"_s % t.rare % u"'"_s, title(t.rare)},
        {u"title: two words '"_s % t.two_words % u"'"_s, title(t.two_words)},
        {u"title: quoted "_s % quoted, title(quoted)},
        {u"composer '"_s % t.composer % u"'"_s, composer},
        {u"src '"_s % t.src % u"'"_s, src},
        {u"book '"_s % t.book % u"'"_s, book},
        {u"album '"_s % t.album % u"', join flag"_s, album, true},
    };
}

// The payload of sig_search_box_return_pressed, in the panel's order.
QVariantList payload(const tw_actions::SearchRequest &r)
{
    return {r.title,     r.composer,  r.lyricist,    r.artist,          r.album,     r.src,
            r.canonical, r.xdup_none, r.xdup_titles, r.xdup_canonicals, r.xdup_srcs, r.join_flag};
}

// The seven searches as the action slots run them, without anything after them;
// the number of rows they gave.
qint64 fb_search_alone(const tw_actions::SearchRequest &r)
{
    using namespace fb_search;
    const QString album = r.join_flag ? r.album : QString();
    const QString artist = r.join_flag ? r.artist : QString();
    qint64 rows = 0;
    rows += qint64(do_query_music_file_index_with_join(r.title, r.composer, r.lyricist, album,
                                                       artist, r.src, r.canonical)
                       .rows.size());
    rows += qint64(do_query_audio_files_index(r.title, r.album, r.artist).rows.size());
    rows += qint64(do_query_music_filename(r.title).rows.size());
    rows += qint64(do_query_midi_filename(r.title, r.composer).rows.size());
    rows += qint64(do_query_chordpro(r.title, r.artist).rows.size());
    rows += qint64(do_query_jjazz_filename(r.title).rows.size());
    rows += qint64(do_query_youtube_index(r.title).rows.size());
    return rows;
}

void set_include_missing_files(bool on)
{
    Store().conf()->v.insert(u"include_titles_missing_file"_s, on ? u"True"_s : u"False"_s);
}

// Sees whether a widget was painted.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Until the drawing has reached the screen: the posted events handled (the views'
// delayed layouts, the tab switch's update request, which paints what it made
// dirty), the page painted now if that did not paint it (painting it twice would
// time a second paint that no user waits for), and on X the server's answer to a
// round trip, which it sends after it has drawn what came before.
void paint_now(QWidget *page)
{
    const PaintSpy spy(page);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (!spy.painted)
        page->repaint();
#ifdef TW_BENCH_X11
    if (auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
        XSync(x11->display(), False);
#endif
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

QString option(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    return args.at(i + 1);
}

int filled_rows(TW_Main_TabBar &tabs)
{
    int rows = 0;
    for (int id : {MT::Index, MT::Files, MT::Audio, MT::Midi, MT::Chord, MT::JJazz, MT::YouTube}) {
        const QWidget *page = tabs.getTabWidgetFromId(id);
        for (const MyTable *table : page->findChildren<const MyTable *>())
            rows += table->row_count();
        if (const auto *table = qobject_cast<const MyTable *>(page))
            rows += table->row_count();
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    // The first start's files come from the source tree's package data.
    if (qEnvironmentVariableIsEmpty("TARNWICK_PACKAGE_DATA"))
        qputenv("TARNWICK_PACKAGE_DATA", TW_SOURCE_DIR "/package-data");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString db_file = option(args, u"--db"_s);
    if (db_file.isEmpty()) {
        std::fprintf(stderr,
                     "usage: bench_main_road --db FILE [--runs N] [--width W --height H]\n");
        return 2;
    }
    const int runs = std::max(1, option(args, u"--runs"_s, u"15"_s).toInt());
    const int width = option(args, u"--width"_s, u"1280"_s).toInt();
    const int height = option(args, u"--height"_s, u"800"_s).toInt();

    QTemporaryDir home;
    Services services;
    tw_test::start_frame_services(services, home.path());
    Config *conf = &services.conf();
    conf->v.insert(u"select_limit"_s, u"50"_s);
    set_include_missing_files(false);

    // The start-up's tab operations and its look (a style sheet costs paint time).
    const auto emit_bus = [](const char16_t *name, const QVariantList &values) {
        if (SigMan *bus = Store().sigman())
            bus->emit_signal(QString::fromUtf16(name), values);
    };
    store_hooks::set_select_tab(
        [emit_bus](int tab) { emit_bus(shell_signals::sig_select_tab, {QVariant(tab)}); });
    store_hooks::set_tab_visible([emit_bus](int tab, bool visible) {
        emit_bus(shell_signals::sig_set_tab_visibility, {QVariant(tab), QVariant(visible ? 1 : 0)});
    });
    const QString theme = conf->val_text(u"theme"_s);
    Config::setStyle(conf->val_text(u"style"_s));
    Config::setAppearance(theme);

    tw_test::Frame frame(services);
    Config::updateIcons(theme);
    store_hooks::setTabVisible(MT::Reports, false);
    store_hooks::setTabVisible(MT::Results, false);
    store_hooks::setTabVisible(MT::Edit, conf->val_bool(u"show_canon2file_tab"_s));
    store_hooks::setTabVisible(MT::IMgmt, conf->val_bool(u"show_index_mgmt_tabs"_s));
    fb_utils::set_driver(u"sqlite"_s);
    Store().fb()->set_database(DbConnection::open_sqlite(db_file));
    DbCursor *c = Store().fb()->database()->cursor(false);
    c->execute(
        u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'audio_files'"_s);
    if (c->fetchall().front().value(0).toInt() == 0)
        fail(u"the database has no media tables; run bench_search --db "_s % db_file %
             u" first (it adds them)"_s);
    c->execute(u"SELECT (SELECT COUNT(*) FROM titles), (SELECT COUNT(*) FROM audio_files)"_s);
    const DbRow counts = c->fetchall().front();

    Build_UI &window = frame.window();
    window.resize(width, height);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window.windowHandle() || !window.windowHandle()->isExposed())
        fail(u"the main window was not shown within 10 s"_s);
    TW_Main_TabBar &tabs = frame.tab_bar();
    QTabWidget *tab_widget = tabs.mainTabBar();

    std::printf("Database %s: %lld title rows, %lld audio rows; platform %s, window %d x %d\n",
                qPrintable(db_file), counts.value(0).toLongLong(), counts.value(1).toLongLong(),
                qPrintable(QGuiApplication::platformName()), window.width(), window.height());
    std::printf("\nMedian of %d runs, in milliseconds: ours from the search request to the "
                "seven tables filled\nand the current tab painted, fb the seven searches "
                "through fb_search alone\n\n",
                runs);
    std::printf("%-46s %5s %-12s %9s %9s %9s %7s\n", "search", "rows", "tab", "ours", "fb", "diff",
                "ratio");

    const std::vector<Request> list = requests(bench_terms::pick_terms(c));
    std::vector<double> all_ours, all_fb, all_diff;
    double worst_diff = 0;
    for (const Request &request : list) {
        set_include_missing_files(request.include_missing_files);
        const QVariantList values = payload(request.values);
        const qint64 rows = fb_search_alone(request.values);
        std::vector<double> ours, floor;
        // One run first of each, untimed, so that the statements are prepared and the
        // pages of the database read.
        for (int r = -1; r < runs; ++r) {
            store_hooks::selectTab(MT::Viewer);
            paint_now(tab_widget->currentWidget());

            QElapsedTimer t;
            t.start();
            frame.emit_signal(shell_signals::sig_search_box_return_pressed, values);
            paint_now(tab_widget->currentWidget());
            const double a = ms(t);

            t.restart();
            fb_search_alone(request.values);
            const double b = ms(t);
            if (r >= 0) {
                ours.push_back(a);
                floor.push_back(b);
            }
        }
        const int shown = filled_rows(tabs);
        if (shown != rows)
            fail(u"the tables hold "_s % QString::number(shown) % u" rows, fb_search gave "_s %
                 QString::number(rows) % u" for "_s % request.name);
        const double a = median(ours), b = median(floor);
        all_ours.push_back(a);
        all_fb.push_back(b);
        all_diff.push_back(a - b);
        worst_diff = std::max(worst_diff, a - b);
        std::printf("%-46s %5lld %-12s %9.2f %9.2f %9.2f %7.2f\n",
                    qPrintable(request.name.left(46)), static_cast<long long>(rows),
                    qPrintable(tab_widget->tabText(tab_widget->currentIndex()).left(12)), a, b,
                    a - b, b > 0 ? a / b : 0);
        tw_io::flush_standard_streams();
    }
    set_include_missing_files(false);
    const double mo = median(all_ours), mf = median(all_fb);
    std::printf("%-46s %5s %-12s %9.2f %9.2f %9.2f %7.2f\n", "median over the searches", "", "", mo,
                mf, median(all_diff), mf > 0 ? mo / mf : 0);
    std::printf("\nthe widgets add %.2f ms at the median, %.2f ms at most (goal: at most 20)\n",
                median(all_diff), worst_diff);
    std::printf("status bar: %s\n", qPrintable(window.statusBarLabel()->text()));
    store_hooks::set_select_tab({});
    store_hooks::set_tab_visible({});
    Store().fb()->close_database();
    return 0;
}
