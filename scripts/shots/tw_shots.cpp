// tw_shots: shows widgets of the program on the display it is given and saves
// what the screen shows there, for review.
//
//   tw_shots viewer <folder>   the Viewer tab with a scanned page, then the zoom
//                              window opened beside it:
//                              viewer-tab.png, viewer-zoom-window.png
//
// Run through scripts/screenshots, which starts it under Xvfb with a home folder of
// its own (the zoom window's keys go to the settings file there).

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/tw_io.h"
#include "core/tw_services.h"
#include "core/tw_style.h"
#include "media/PDF_Viewer.h"
#include "media/media_signals.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/pdf_files.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

QString name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Runs the event loop for a while, so that windows are mapped, laid out and drawn.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// What the screen shows in the rectangle, as a person would see it.
bool save_screen(const QRect &area, const QString &path)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(path, "PNG");
}

int viewer_shots(const QString &folder)
{
    tw_resources_rc::init();
    QTemporaryDir dirs;
    Services services;
    services.start(dirs.filePath(u"conf"_s), dirs.filePath(u"data"_s));
    SigMan &bus = services.sigman();
    // The names that the key filter and the application-wide holder register.
    for (const char16_t *signal :
         {media_signals::sig_toggle_fullscreen, media_signals::sig_announce_do_fullscreen,
          media_signals::sig_announce_exit_fullscreen})
        bus.register_signal(name(signal), PayloadKinds{});

    qApp->setStyle(u"Fusion"_s);
    qApp->setStyleSheet(tw_style::getStyle(u"Dark"_s));

    QWidget main;
    main.setWindowTitle(u"Tarnwick Musician's Assistant - Music Viewer"_s);
    auto *layout = new QVBoxLayout(&main);
    auto *tab = new Viewer_Tab;
    layout->addWidget(tab);
    bus.connect(name(media_signals::sig_toggle_fullscreen),
                name(media_signals::slot_toggle_fullscreen));
    if (auto *controls = tab->findChild<PDFControls *>())
        controls->pdf_appearance(u"Dark"_s);
    main.setGeometry(20, 20, 1100, 760);
    main.show();
    settle(400);

    // A fake-book page as a 150-dpi scan would give it.
    const QByteArray scan = tw_test::scan_pdf(
        {tw_test::synthetic_scan(1275, 1650, 7), tw_test::synthetic_scan(1275, 1650, 8)});
    tab->pdf_viewer()->load_pdf(scan, u"Scanned fake book.pdf"_s, 1);
    settle(400);
    const QString tab_shot = QDir(folder).filePath(u"viewer-tab.png"_s);
    if (!save_screen(main.frameGeometry(), tab_shot)) {
        tw_io::print_line(stderr, u"tw_shots: cannot save "_s % tab_shot);
        return 1;
    }

    // The zoom window at its first size, beside the main window, on the second page.
    tab->pdf_viewer()->change_pdf_page(1);
    tab->do_fullscreen();
    if (makeFullScreenPdfWindow *window = tab->fullscreen_window())
        window->move(1140, 20);
    settle(600);
    const QString zoom_shot = QDir(folder).filePath(u"viewer-zoom-window.png"_s);
    const QRect both = main.frameGeometry().united(tab->fullscreen_window()->frameGeometry());
    if (!save_screen(both.adjusted(-10, -10, 10, 10), zoom_shot)) {
        tw_io::print_line(stderr, u"tw_shots: cannot save "_s % zoom_shot);
        return 1;
    }
    tab->slot_toggle_fullscreen();
    settle(100);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == u"viewer"_s)
        return viewer_shots(args[2]);
    tw_io::print_line(stderr, u"usage: tw_shots viewer <folder>"_s);
    return 2;
}
