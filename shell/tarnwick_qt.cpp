#include "shell/tarnwick_qt.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_make_desktop.h"
#include "core/fb_utils.h"
#include "core/fb_worker.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_message_box_ui.h"
#include "core/tw_services.h"
#include "media/media_signals.h"
#include "media/tw_media.h"
#include "media/tw_media_handlers.h"
#include "media/tw_media_pdf.h"
#include "resources/tw_resources_rc.h"
#include "search/search_signals.h"
#include "search/tw_actions.h"
#include "search/tw_setlist.h"
#include "shell/shell_signals.h"
#include "shell/tw_connections.h"
#include "shell/tw_main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using tarnwick_qt::GlobalShortcutFilter;
using tarnwick_qt::makeSplashPixmap;
using tarnwick_qt::Options;
using tarnwick_qt::SplashDialog;

// The error text of a failure, with the type's name and the trace where one was
// captured.
struct FailureText {
    QString type;
    QString value;
    QStringList trace;
};

FailureText describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TracedError &e) {
        return {tw_errors::type_name(e), QString::fromUtf8(e.what()), e.trace()};
    } catch (const std::exception &e) {
        return {tw_errors::type_name(e), QString::fromUtf8(e.what()), {}};
    } catch (...) {
        return {u"unknown"_s, u"an exception that is not a std::exception"_s, {}};
    }
}

QString error_text(const QString &heading, const QString &type, const QString &value,
                   const QStringList &trace)
{
    QStringList lines;
    for (const QString &line : trace)
        lines << line.toHtmlEscaped();
    QString text = heading % u"<br>type: '"_s % type.toHtmlEscaped() % u"'<br>value: '"_s %
                   value.toHtmlEscaped() % u"'<br>"_s % lines.join(u"<br>"_s);
    text.replace(u"\r\n"_s, u"<br>"_s).replace(u'\n', u"<br>"_s);
    return text;
}

// Qt's warnings and informational messages never reach the user; the other kinds go
// to standard error.
void message_handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    QString mode;
    switch (type) {
    case QtWarningMsg:
    case QtInfoMsg:
        return;
    case QtDebugMsg:
        mode = u"QtDebugMsg"_s;
        break;
    case QtCriticalMsg:
        mode = u"QtCriticalMsg"_s;
        break;
    case QtFatalMsg:
        mode = u"QtFatalMsg"_s;
        break;
    }
    tw_io::print_line(stderr, u"Mode:"_s % mode % u", "_s % message);
}

// The application object. No exception may cross Qt's event loop: one that leaves an
// event handler, a timer or a slot that Qt called is handed to the event-loop hook
// here; a request to end the process ends the event loop with its status.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    std::function<void(std::exception_ptr)> on_failure;
    std::function<void(int)> on_exit_request;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const ExitRequest &request) {
            if (on_exit_request)
                on_exit_request(request.status);
        } catch (...) {
            if (on_failure)
                on_failure(std::current_exception());
        }
        return false;
    }
};

// What the start-up makes, in the order it makes it; the members go in reverse, the
// window first, so that nothing outlives the bus it registered with.
class StartUp {
public:
    StartUp(Application &app, Services &services, Options options)
        : m_app(app), m_services(services), m_options(std::move(options))
    {}
    ~StartUp()
    {
        // The window and its widgets go while the bus and the configuration still
        // exist; then the holder of the application-wide signals and the modules.
        m_filter.reset();
        m_window.reset();
        m_sigs.reset();
        m_setlist.reset();
        Store().set(u"setlist"_s, Value());
        m_pdf.reset();
        Store().set(u"_pdf"_s, Value());
        // Each handler empties its own Store member as it goes; a program still
        // running is stopped with it.
        m_midi.reset();
        m_youtube.reset();
        m_chord.reset();
        m_jjazz.reset();
        Store().set(u"_jjazz"_s, Value());
        m_audio.reset();
        m_boxes.reset();
        Store().set(u"splash"_s, Value());
        Store().set(u"splash_pix"_s, Value());
    }
    StartUp(const StartUp &) = delete;
    StartUp &operator=(const StartUp &) = delete;

    // The status the process ends with: 1 after either error box or a request to end
    // with 1, else the event loop's.
    int status(int loop_status) const { return m_status != 0 ? m_status : loop_status; }

    void show_splash();
    void do_main();
    void failure_in_event_loop(std::exception_ptr failure);
    void exit_request(int status);

private:
    void do_main_continue_a();
    void do_main_continue_b();
    void initialize_modules();
    void check_configuration();
    void connect_database();
    void build_user_interface();
    void show_window();
    void finish_splash();
    void preparing_to_exit();
    void do_full_exit();
    void close_splash();
    QSettings settings() const;

    Application &m_app;
    Services &m_services;
    Options m_options;
    int m_status = 0;
    bool m_reporting = false;

    std::unique_ptr<makeSplashPixmap> m_splash_pix;
    std::unique_ptr<SplashDialog> m_splash;
    std::unique_ptr<MessageBoxes> m_boxes;
    std::unique_ptr<SetList> m_setlist;
    // The media information that every media handler describes its media through.
    FileInfo m_file_info;
    // The media handlers, made once each; the start-up owns them.
    std::unique_ptr<Audio> m_audio;
    std::unique_ptr<JJazzLab> m_jjazz;
    std::unique_ptr<ChordPro> m_chord;
    std::unique_ptr<YouTube> m_youtube;
    std::unique_ptr<Midi> m_midi;
    std::unique_ptr<PDF> m_pdf;
    std::unique_ptr<Build_UI> m_window;
    std::unique_ptr<GlobalShortcutFilter> m_filter;
    std::unique_ptr<RegisterNonClassSignals> m_sigs;
};

void StartUp::show_splash()
{
    Const &c = m_services.constants();
    Store().set(u"originalStyle"_s, Value(m_app.style()->objectName()));
    // The styles the platform offers, for the settings dialog's Style choice; they
    // are known only once the application object exists.
    tw_constants::fill_system_styles(c);
    m_splash_pix =
        std::make_unique<makeSplashPixmap>(QPixmap(c.TW_Splash_Image), c.TW_Short_Title, c.Version);
    Store().set_service(u"splash_pix"_s, m_splash_pix.get());
    m_splash = std::make_unique<SplashDialog>(m_splash_pix->pixmap());
    Store().set_service(u"splash"_s, m_splash.get());
    m_splash_pix->setLabel(m_splash->getLabel());
    m_splash->show();
    QApplication::processEvents();
}

void StartUp::do_main()
{
    // The boxes and popups of the first start come and go while the splash is the
    // only other window; closing one of them must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer::singleShot(100, &m_app, [this] { do_main_continue_a(); });
}

void StartUp::do_main_continue_a()
{
    try {
        do_main_continue_b();
    } catch (const ExitRequest &request) {
        // A step that ended the program has said why; no box.
        exit_request(request.status);
    } catch (...) {
        const FailureText f = describe(std::current_exception());
        const QString text = tarnwick_qt::startup_error_text(f.type, f.value, f.trace);
        tw_io::print_line(stderr, u"ERROR: unhandled exception during startup: "_s % f.type %
                                      u": "_s % f.value);
        myMessageBox box;
        box.Critical(text);
        close_splash();
        m_status = 1;
        QApplication::quit();
    }
}

void StartUp::exit_request(int status)
{
    close_splash();
    m_status = status;
    QApplication::exit(status);
}

void StartUp::failure_in_event_loop(std::exception_ptr failure)
{
    // A failure while the box of an earlier one is up ends the run just the same; it
    // does not stack a second box.
    m_status = 1;
    if (m_reporting) {
        QApplication::quit();
        return;
    }
    m_reporting = true;
    const FailureText f = describe(failure);
    tw_io::print_line(stderr,
                      u"ERROR: unhandled exception in event loop: "_s % f.type % u": "_s % f.value);
    myMessageBox box;
    box.Critical(tarnwick_qt::event_loop_error_text(f.type, f.value, f.trace));
    m_reporting = false;
    QApplication::quit();
}

void StartUp::do_main_continue_b()
{
    Const &c = m_services.constants();

    // Step 1: the options, the hooks and the message boxes.
    m_splash_pix->progress(u"Startup"_s);
    if (m_options.confdir.isEmpty())
        m_options.confdir = c.Confdir;
    if (m_options.userdatadir.isEmpty())
        m_options.userdatadir = c.Datadir;
    Store().set(u"Options"_s,
                Value(DotDict::from_pairs({
                    {u"confdir"_s, Value(m_options.confdir)},
                    {u"userdatadir"_s, Value(m_options.userdatadir)},
                    {u"database"_s, Value(m_options.database)},
                    {u"progress"_s, Value(m_options.progress)},
                    {u"verbose"_s, Value(m_options.verbose)},
                    {u"record"_s, m_options.record ? Value(*m_options.record) : Value()},
                    {u"playback"_s, m_options.playback ? Value(*m_options.playback) : Value()},
                    {u"debug"_s, Value(m_options.debug)},
                })));
    if (!fb_utils::set_driver(m_options.database)) {
        tw_io::print_line(stderr,
                          u"ERROR: Unexpected --database option value "_s % m_options.database);
        throw ExitRequest{1};
    }
    qInstallMessageHandler(message_handler);
    const QString me = tw_constants::executable_path();
    c.set(u"Me"_s, me);
    Store().set_program_executable(me);
    QObject::connect(&m_app, &QCoreApplication::aboutToQuit, &m_app, [this] { do_full_exit(); });
    Store().set(u"verbose"_s, Value(m_options.verbose));
    const QIcon icon(c.TW_Icon_PNG);
    Store().set(u"icon"_s, Value::object(icon));
    QApplication::setWindowIcon(icon);
    m_boxes = tw_message_box::bind_message_boxes();

    // Step 2: the modules, then the bus's trace and record.
    m_splash_pix->progress(u"Initialize modules"_s);
    initialize_modules();
    SigMan &bus = m_services.sigman();
    bus.set_verbose(m_options.verbose);
    if (m_options.record)
        bus.set_record(*m_options.record);
    bus.register_slot(QString::fromUtf16(shell_signals::slot_preparing_to_exit),
                      BusSlot::of(u"preparing_to_exit"_s, [this] { preparing_to_exit(); }));
    c.set(u"theme"_s, Config::get_appearances());
    Config::setStyle(u"Fusion"_s);
    Config::setAppearance(u"Dark-Blue"_s);

    // Step 3: the checks and repairs of the configuration.
    m_splash_pix->progress(u"Check configuration"_s);
    m_services.conf().check_configuration(m_options.database, m_options.progress);

    // Step 4: the database of the process.
    connect_database();

    // Step 5: the desktop entry. A menu entry that cannot be written is no reason to
    // stop. On macOS the search path gets the usual program folders instead.
    if (c.Platform == u"MacOS"_s)
        qputenv("PATH", QFile::encodeName(tarnwick_qt::extended_path(
                            c.MacExtraPaths, qEnvironmentVariable("PATH"), u':')));
    if (c.Platform == u"Linux"_s) {
        QString reason;
        if (!make_desktop(&reason))
            store_hooks::msgWarn(u"The desktop entry could not be written:<br>"_s %
                                 reason.toHtmlEscaped() %
                                 u"<br>Tarnwick starts all the same; the application menu "
                                 "may not list it."_s);
    }

    // Step 6: the tab operations and the configured look.
    const auto emit_bus = [](const char16_t *name, QVariantList args) {
        if (SigMan *b = Store().sigman())
            b->emit_signal(QString::fromUtf16(name), args);
    };
    store_hooks::set_select_tab(
        [emit_bus](int tab) { emit_bus(shell_signals::sig_select_tab, {QVariant(tab)}); });
    store_hooks::set_tab_visible([emit_bus](int tab, bool visible) {
        emit_bus(shell_signals::sig_set_tab_visibility, {QVariant(tab), QVariant(visible ? 1 : 0)});
    });
    store_hooks::set_toggle_tab_visible([emit_bus](int tab) {
        emit_bus(shell_signals::sig_toggle_tab_visibility, {QVariant(tab)});
    });
    Config *conf = &m_services.conf();
    Store().set(u"Settings"_s, Value::object(std::function<QVariant(const QString &)>(
                                   [conf](const QString &key) { return conf->val(key); })));
    const QString style = conf->val_text(u"style"_s);
    const QString theme = conf->val_text(u"theme"_s);
    Config::setStyle(style);
    Config::setAppearance(theme);

    // Step 7: the window, the application-wide signals and the wiring.
    m_splash_pix->progress(u"Build User Interface"_s);
    build_user_interface();
    Config::updateIcons(theme);
    m_setlist->initialize();
    bus.emit_signal(QString::fromUtf16(shell_signals::sig_starting));
    store_hooks::setTabVisible(MT::Reports, false);
    store_hooks::setTabVisible(MT::Results, false);
    store_hooks::setTabVisible(MT::Edit, conf->val_bool(u"show_canon2file_tab"_s));
    store_hooks::setTabVisible(MT::IMgmt, conf->val_bool(u"show_index_mgmt_tabs"_s));
    store_hooks::selectTab(MT::Viewer);

    // Step 8: geometry and showing.
    show_window();

    // Step 9: the quick-start guide, at every start.
    bus.emit_signal(
        QString::fromUtf16(search_signals::sig_showFt),
        {QVariant(c.QuickStartFile), QVariant(), QVariant(u"Tarnwick-Qt Quick-Start Guide"_s)});

    // From here on a failure of an emission is the event loop's.
    bus.set_error_hook([this](std::exception_ptr failure) { failure_in_event_loop(failure); });

    // Step 10.
    QTimer::singleShot(50, &m_app, [this] { finish_splash(); });
}

void StartUp::initialize_modules()
{
    m_services.start(m_options.confdir, m_options.userdatadir);
    if (m_options.database == u"mysql"_s)
        m_services.conf().update_dict();
    // The set list and the six media handlers register their bus names as they are
    // made; the Store holds each under its member. The PDF handler comes last.
    m_setlist = std::make_unique<SetList>();
    Store().set_service<QObject>(u"setlist"_s, m_setlist.get());
    m_audio.reset(Audio::make(m_file_info));
    m_jjazz = std::make_unique<JJazzLab>(m_file_info);
    Store().set_service<QObject>(u"_jjazz"_s, m_jjazz.get());
    m_chord.reset(ChordPro::make(m_file_info));
    m_youtube.reset(YouTube::make(m_file_info));
    m_midi.reset(Midi::make(m_file_info));
    m_pdf = std::make_unique<PDF>(m_file_info);
    Store().set_service<QObject>(u"_pdf"_s, m_pdf.get());
}

void StartUp::connect_database()
{
    Config &conf = m_services.conf();
    FB &fb = m_services.fb();
    std::unique_ptr<DbConnection> connection;
    try {
        if (m_options.database == u"mysql"_s) {
            connection = conf.open_mysql();
        } else {
            const QString path = Config::join_path(conf.user_data_directory, conf.sqlite_database);
            if (QFileInfo::exists(path)) {
                connection = DbConnection::open_sqlite(path);
                FB::register_my_match_c(*connection);
            }
        }
    } catch (const std::exception &e) {
        tw_io::print_line(stderr, u"ERROR on connect() or cursor(), type: "_s %
                                      tw_errors::type_name(e) % u", value: "_s %
                                      QString::fromUtf8(e.what()));
        connection.reset();
    }
    if (!connection) {
        tw_io::print_line(stderr, u"ERROR-BUG: Connect to database failed after initialization"_s);
        throw ExitRequest{1};
    }
    fb.set_database(std::move(connection));
}

void StartUp::build_user_interface()
{
    m_window = std::make_unique<Build_UI>();
    Store().set_service<QMainWindow>(u"window"_s, m_window.get());
    m_filter = std::make_unique<GlobalShortcutFilter>(m_window.get());
    m_app.installEventFilter(m_filter.get());
    m_sigs.reset(RegisterNonClassSignals::make());
    tw_actions::register_action_slots();
    MakeConnections connections(m_services.sigman());
}

QSettings StartUp::settings() const
{
    const Const &c = m_services.constants();
    return QSettings(c.stdConfig % u'/' % c.Settings_Config_File, QSettings::IniFormat);
}

void StartUp::show_window()
{
    QSettings s = settings();
    Build_UI &w = *m_window;
    w.setMinimumSize(1, 1);
    w.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (s.contains(u"geometry"_s)) {
        w.restoreGeometry(s.value(u"geometry"_s).toByteArray());
    } else {
        const QScreen *screen = QGuiApplication::primaryScreen();
        w.resize(tarnwick_qt::default_window_size(screen ? screen->geometry().width() : 1800));
    }
    if (s.contains(u"windowState"_s))
        w.restoreState(s.value(u"windowState"_s).toByteArray());
    if (s.value(u"isFullScreen"_s).toString() == u"true"_s)
        w.showFullScreen();
    else if (s.value(u"isMaximized"_s).toString() == u"true"_s)
        w.showMaximized();
    else
        w.show();
    QApplication::setQuitOnLastWindowClosed(true);
}

void StartUp::finish_splash()
{
    close_splash();
    SigMan &bus = m_services.sigman();
    if (m_options.playback)
        bus.do_playback(*m_options.playback);
    bus.emit_signal(QString::fromUtf16(shell_signals::sig_title_focus));
}

void StartUp::close_splash()
{
    if (m_splash) {
        m_splash->close();
        Store().set(u"splash"_s, Value());
    }
}

void StartUp::preparing_to_exit()
{
    if (!m_window || !m_window->isVisible())
        return;
    QSettings s = settings();
    s.setValue(u"geometry"_s, m_window->saveGeometry());
    s.setValue(u"isMaximized"_s, m_window->isMaximized());
    s.setValue(u"isFullScreen"_s, m_window->isFullScreen());
    s.setValue(u"windowState"_s, m_window->saveState());
    s.sync();
}

void StartUp::do_full_exit()
{
    if (m_services.started()) {
        SigMan &bus = m_services.sigman();
        if (bus.sig_registered(QString::fromUtf16(shell_signals::sig_stopping)))
            bus.emit_signal(QString::fromUtf16(shell_signals::sig_stopping));
        m_services.commands().stop();
    }
}

} // namespace

namespace tarnwick_qt {

std::variant<Options, QString> parse_options(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({{u"c"_s, u"confdir"_s}, u"Use alternate config directory"_s, u"directory"_s});
    parser.addOption(
        {{u"u"_s, u"userdatadir"_s}, u"Use alternate user-data directory"_s, u"directory"_s});
    parser.addOption({{u"d"_s, u"database"_s},
                      u"Use database sqlite or mysql, default sqlite"_s,
                      u"database"_s,
                      u"sqlite"_s});
    parser.addOption({{u"p"_s, u"progress"_s}, u"Show initialization progress to stderr"_s});
    parser.addOption({{u"v"_s, u"verbose"_s}, u"Show system info and media activity"_s});
    parser.addOption({{u"r"_s, u"record"_s}, u"Record user interactions"_s, u"file"_s});
    parser.addOption({{u"R"_s, u"playback"_s}, u"Playback user interactions"_s, u"file"_s});
    parser.addOption({{u"D"_s, u"debug"_s}, u"Debug - enable selected messages"_s});
    if (!parser.parse(arguments))
        return parser.errorText();
    if (!parser.positionalArguments().isEmpty())
        return u"Unexpected argument '"_s % parser.positionalArguments().first() % u"'"_s;
    Options o;
    o.confdir = parser.value(u"confdir"_s);
    o.userdatadir = parser.value(u"userdatadir"_s);
    o.database = parser.value(u"database"_s);
    o.progress = parser.isSet(u"progress"_s);
    o.verbose = parser.isSet(u"verbose"_s);
    if (parser.isSet(u"record"_s))
        o.record = parser.value(u"record"_s);
    if (parser.isSet(u"playback"_s))
        o.playback = parser.value(u"playback"_s);
    o.debug = parser.isSet(u"debug"_s);
    return o;
}

QString missing_display_reason()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return u"No display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set "
           "(and QT_QPA_PLATFORM names no platform). Start Tarnwick from a desktop session, "
           "or run a command tool (tarnwick_qt build_tables --help)."_s;
}

QSize default_window_size(int screen_width)
{
    const double width = std::min(1800, screen_width);
    const double height = width / 1.61;
    return {static_cast<int>(0.8 * width), static_cast<int>(0.8 * height)};
}

QString extended_path(const QStringList &extra, const QString &path, QChar separator)
{
    QStringList parts = extra;
    for (const QString &element : path.split(separator, Qt::SkipEmptyParts)) {
        if (!parts.contains(element))
            parts << element;
    }
    return parts.join(separator);
}

QString startup_error_text(const QString &type, const QString &value, const QStringList &trace)
{
    return error_text(u"ERROR unhandled exception during startup:"_s, type, value, trace);
}

QString event_loop_error_text(const QString &type, const QString &value, const QStringList &trace)
{
    return error_text(u"ERROR: unhandled exception in event loop:"_s, type, value, trace);
}

makeSplashPixmap::makeSplashPixmap(const QPixmap &picture, const QString &title,
                                   const QString &version)
    : m_pixmap(picture)
{
    if (m_pixmap.isNull()) {
        tw_io::print_line(stdout, u"ERROR-DEV: pixmap is null at makeSplashPixmap()"_s);
        throw ExitRequest{1};
    }
    QPainter painter(&m_pixmap);
    painter.setPen(Qt::white);
    QFont title_font(u"Arial"_s, 18, QFont::Bold);
    painter.setFont(title_font);
    const int title_y = m_pixmap.height() - 60;
    painter.drawText(40, title_y, title);
    QFont version_font(u"Arial"_s, 12, QFont::Bold);
    painter.setFont(version_font);
    painter.drawText(40, title_y + QFontMetrics(version_font).height(), version);
}

void makeSplashPixmap::progress(const QString &text)
{
    const QFont font(u"Arial"_s, 10);
    {
        QPainter painter(&m_pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(40, m_y, text);
    }
    if (m_label) {
        m_label->setPixmap(m_pixmap);
        m_label->repaint();
    }
    m_y += QFontMetrics(font).height();
}

SplashDialog::SplashDialog(const QPixmap &picture) : QDialog(nullptr)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(u"Splash"_s);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setPixmap(picture);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    setFixedSize(picture.size());
}

GlobalShortcutFilter::GlobalShortcutFilter(QMainWindow *window) : QObject(window), m_window(window)
{
    SigMan *bus = Store().sigman();
    for (const char16_t *name :
         {media_signals::sig_toggle_fullscreen, media_signals::sig_do_fullscreen,
          media_signals::sig_exit_fullscreen})
        bus->register_signal(QString::fromUtf16(name), PayloadKinds{});
}

bool GlobalShortcutFilter::eventFilter(QObject *watched, QEvent *event)
{
    // One key press passes the filter once for each object it travels through; it
    // passes the window system's window exactly once, also when a child takes it.
    if (event->type() == QEvent::KeyPress && qobject_cast<QWindow *>(watched) &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (SigMan *bus = Store().sigman())
            bus->emit_signal(QString::fromUtf16(media_signals::sig_fullscreen_button_clicked));
    }
    return false;
}

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "qt.multimedia.*=false");
    const QString no_display = missing_display_reason();
    if (!no_display.isEmpty()) {
        tw_io::print_line(stderr, u"ERROR: "_s % no_display);
        return 1;
    }

    const QStringList option_words =
        QStringList{u"tarnwick_qt"_s} +
        QProcess::splitCommand(qEnvironmentVariable("TARNWICK_QT_OPTIONS"));
    auto parsed = parse_options(option_words);
    if (const QString *error = std::get_if<QString>(&parsed)) {
        tw_io::print_line(stderr, u"ERROR: "_s % *error % u" in TARNWICK_QT_OPTIONS"_s);
        return 1;
    }

    // No OpenGL context is asked for: nothing in the program draws with OpenGL, and
    // sharing contexts (Qt::AA_ShareOpenGLContexts) makes the application object
    // set up OpenGL at once, a fifth of the whole start on an X display.
    Application app(argc, argv);
    Store().set_service<QApplication>(u"app"_s, &app);
    // After the application object, so that the services end before it does.
    Services services;
    tw_resources_rc::init();

    StartUp startup(app, services, std::get<Options>(std::move(parsed)));
    app.on_failure = [&startup](std::exception_ptr failure) {
        startup.failure_in_event_loop(failure);
    };
    app.on_exit_request = [&startup](int status) { startup.exit_request(status); };
    startup.show_splash();
    startup.do_main();
    const int loop_status = QApplication::exec();
    const int status = startup.status(loop_status);
    Store().set(u"app"_s, Value());
    return status;
}

} // namespace tarnwick_qt
