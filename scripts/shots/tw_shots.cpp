// tw_shots: shows widgets of the program on the display it is given and saves
// what the screen shows there, for review.
//
//   tw_shots viewer <folder>   the Viewer tab with a scanned page, then the zoom
//                              window opened beside it:
//                              viewer-tab.png, viewer-zoom-window.png
//   tw_shots splash <folder>   the splash with the start-up's four progress lines:
//                              splash.png
//   tw_shots editor <folder>   the canonical-to-file editor loaded from a small
//                              library, one new link made and selected:
//                              canon2file-editor.png
//   tw_shots settings <folder> <confdir> <datadir>
//                              the settings dialog on that configuration, in its
//                              style and theme, then with the MySQL login rows:
//                              settings-dialog.png, settings-dialog-mysql.png
//
// Run through scripts/screenshots, which starts it under Xvfb with a home folder of
// its own (the zoom window's keys go to the settings file there).

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/fb_config_dialog.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_constants.h"
#include "core/tw_io.h"
#include "core/tw_services.h"
#include "core/tw_style.h"
#include "media/PDF_Viewer.h"
#include "media/media_signals.h"
#include "resources/tw_resources_rc.h"
#include "search/tw_canon2file_tab.h"
#include "shell/tarnwick_qt.h"
#include "tests/support/pdf_files.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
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

bool save_window(const QWidget &window, const QString &folder, const QString &file)
{
    const QString path = QDir(folder).filePath(file);
    if (save_screen(window.frameGeometry(), path))
        return true;
    tw_io::print_line(stderr, u"tw_shots: cannot save "_s % path);
    return false;
}

int splash_shot(const QString &folder)
{
    tw_resources_rc::init();
    const Const c;
    tarnwick_qt::makeSplashPixmap picture(QPixmap(c.TW_Splash_Image), c.TW_Short_Title, c.Version);
    tarnwick_qt::SplashDialog splash(picture.pixmap());
    picture.setLabel(splash.getLabel());
    splash.show();
    settle(200);
    // The start-up paints each line as its step begins, on the splash that shows.
    for (const QString &step : {u"Startup"_s, u"Initialize modules"_s, u"Check configuration"_s,
                                u"Build User Interface"_s})
        picture.progress(step);
    settle(400);
    // The window is translucent and frameless: what it looks like is what the
    // screen shows in its place, not what the widget would render by itself.
    return save_window(splash, folder, u"splash.png"_s) ? 0 : 1;
}

// Shows the dialog at the size it opens with, lets it settle and saves it.
bool show_and_save(ConfigPopup &popup, const QString &folder, const QString &file)
{
    popup.show();
    settle(800);
    const bool saved = save_window(popup, folder, file);
    popup.hide();
    settle(100);
    return saved;
}

int settings_shots(const QString &folder, const QString &confdir, const QString &datadir)
{
    tw_resources_rc::init();
    Services services;
    services.start(confdir, datadir);
    Config &conf = services.conf();
    conf.get_config();
    conf.set_class_variables();
    // The look the start-up gives the program before its windows are built.
    services.constants().set(u"theme"_s, Config::get_appearances());
    tw_constants::fill_system_styles(services.constants());
    const QString theme = conf.val_text(u"theme"_s);
    Config::setStyle(conf.val_text(u"style"_s));
    Config::setAppearance(theme);
    // In the program the viewer's controls take the theme's text colour for the
    // icons when the theme is announced, and the dialog's folder and file icons
    // follow FB's colour; the same colour here, without the viewer.
    const QString tone = theme == u"QDark"_s    ? u"Dark"_s
                         : theme == u"QLight"_s ? u"Light"_s
                                                : theme;
    services.fb().updateSvgIcons(tw_style::getOneStyle(tone, u"qwidget_text"_s));

    {
        ConfigPopup popup(conf, conf.config, conf.hostname);
        if (!show_and_save(popup, folder, u"settings-dialog.png"_s))
            return 1;
    }

    // A first start with "-d mysql" asks for the login in the same dialog, which then
    // has the two database rows at the end of the right column.
    fb_utils::set_driver(u"mysql"_s);
    conf.update_dict();
    ConfigPopup popup(conf, conf.config, conf.hostname);
    if (auto *password = qobject_cast<QLineEdit *>(popup.inputs().value(u"database_password"_s)))
        password->setText(u"not-a-real-password"_s);
    if (auto *user = qobject_cast<QLineEdit *>(popup.inputs().value(u"database_user"_s));
        user && user->text().isEmpty())
        user->setText(u"tarnwick"_s);
    popup.show();
    settle(400);
    if (auto *scroll = popup.findChild<QScrollArea *>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    return show_and_save(popup, folder, u"settings-dialog-mysql.png"_s) ? 0 : 1;
}

int editor_shot(const QString &folder)
{
    tw_resources_rc::init();
    QTemporaryDir dirs;
    Services services;
    services.start(dirs.filePath(u"conf"_s), dirs.filePath(u"data"_s));
    QDir().mkpath(dirs.filePath(u"conf"_s));
    fb_utils::set_driver(u"sqlite"_s);
    auto conn = DbConnection::open_sqlite(dirs.filePath(u"Tarnwick.db"_s));
    DbCursor *cursor = conn->cursor(false);
    cursor->execute(u"CREATE TABLE canonicals (canonical VARCHAR(255))"_s);
    const QStringList names = {u"Bossa Nova Fakebook"_s, u"Christmas Songbook"_s,
                               u"Jazz Classics Vol 1"_s, u"Latin Real Book"_s,
                               u"Real Book Vol 1"_s,     u"Real Book Vol 2"_s,
                               u"Real Book Vol 3"_s,     u"Standards Fakebook"_s};
    for (const QString &canonical : names)
        cursor->execute(u"INSERT INTO canonicals (canonical) VALUES (?)"_s, {canonical});
    services.fb().set_database(std::move(conn));

    // The editor lists names only, so empty files stand in for the scores.
    const QString music = dirs.filePath(u"music"_s);
    for (const QString &file :
         {u"Fakebooks/Bossa Nova.pdf"_s, u"Fakebooks/Christmas.pdf"_s, u"Fakebooks/Standards.PDF"_s,
          u"Real/Real Book 1.pdf"_s, u"Real/Real Book 2.pdf"_s, u"Real/Real Book 3.pdf"_s,
          u"Real/Latin/Latin Real Book.pdf"_s}) {
        QDir().mkpath(QFileInfo(music % u'/' % file).absolutePath());
        QFile(music % u'/' % file).open(QIODevice::WriteOnly);
    }
    QFile map(dirs.filePath(u"conf/Edit-Map.txt"_s));
    if (map.open(QIODevice::WriteOnly))
        map.write("Real Book Vol 1 | Real/Real Book 1.pdf\n"
                  "Real Book Vol 2 | Real/Real Book 2.pdf\n"
                  "Bossa Nova Fakebook | Fakebooks/Bossa Nova.pdf\n");
    map.close();
    Config &conf = services.conf();
    conf.v.insert(u"music_file_root"_s, music);
    conf.v.insert(u"c2f_editable_music_folders"_s, u"Fakebooks\nReal"_s);
    conf.v.insert(u"c2f_editable_map"_s, u"Edit-Map.txt"_s);

    qApp->setStyle(u"Fusion"_s);
    qApp->setStyleSheet(tw_style::getStyle(u"Dark"_s));
    QWidget main;
    main.setWindowTitle(u"Tarnwick Musician's Assistant - Edit Canonical->File"_s);
    auto *layout = new QVBoxLayout(&main);
    auto *editor = new Canon2FileTab;
    editor->setObjectName(u"canon2file-tab"_s);
    layout->addWidget(editor);
    main.setGeometry(20, 20, 1280, 600);
    main.show();
    settle(300);
    editor->my_load_clicked();
    editor->canon_find()->setText(u"vol 3"_s);
    editor->file_find()->setText(u"book 3"_s);
    editor->my_link_clicked();
    settle(400);
    const QString shot = QDir(folder).filePath(u"canon2file-editor.png"_s);
    if (!save_screen(main.frameGeometry(), shot)) {
        tw_io::print_line(stderr, u"tw_shots: cannot save "_s % shot);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == u"viewer"_s)
        return viewer_shots(args[2]);
    if (args.size() == 3 && args[1] == u"splash"_s)
        return splash_shot(args[2]);
    if (args.size() == 3 && args[1] == u"editor"_s)
        return editor_shot(args[2]);
    if (args.size() == 5 && args[1] == u"settings"_s)
        return settings_shots(args[2], args[3], args[4]);
    tw_io::print_line(stderr, u"usage: tw_shots viewer <folder>\n"
                              u"       tw_shots splash <folder>\n"
                              u"       tw_shots editor <folder>\n"
                              u"       tw_shots settings <folder> <confdir> <datadir>"_s);
    return 2;
}
