// The graphical application as a person meets it: the built executable started
// without arguments on a private X display (tests/support/xvfb_session.h), its
// boxes and output windows answered with real clicks and key presses, what they
// show read through the accessibility bus, and its files looked at afterwards.
// The MySQL case uses the private server of scripts/test-services (TW_USES_MYSQL).

#include "core/fb_db.h"
#include "tests/support/db_fixture.h"
#include "tests/support/files.h"
#include "tests/support/first_start.h"
#include "tests/support/run_tool.h"
#include "tests/support/xvfb_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using tw_test::AccessibleNode;
using tw_test::AccessibleTree;
using tw_test::GuiRun;
using tw_test::XvfbSession;

namespace {

// A first start converts and builds under whatever load the machine has.
constexpr int step_timeout_ms = 120'000;
const QString short_title = u"^Tarnwick Qt Lite$"_s;
const QString main_title = u"^Tarnwick Musician's Assistant - Qt Lite Version$"_s;

QString package_data()
{
    return QStringLiteral(TW_SOURCE_DIR "/package-data");
}

// A home folder of its own for the starts of one case. The configuration and user
// data directories are its standard ones, as for a user, or two folders of its own
// that each start names with -c and -u; the settings file of the window stays in
// the standard configuration folder either way.
class Home {
public:
    enum class Dirs { Standard, Named };
    explicit Home(Dirs dirs = Dirs::Standard) : m_named(dirs == Dirs::Named)
    {
        QVERIFY(m_dir.isValid());
    }
    QString path() const { return m_dir.path(); }
    QString conf() const
    {
        return m_dir.path() % (m_named ? u"/conf"_s : u"/.config/tarnwick_qt"_s);
    }
    QString data() const
    {
        return m_dir.path() % (m_named ? u"/data"_s : u"/.local/share/tarnwick_qt"_s);
    }
    QString settings_file() const
    {
        return m_dir.path() % u"/.config/tarnwick_qt/tarnwick_qt.settings.conf"_s;
    }
    // The options of a start: the named directories first, then `more`.
    QString options(const QString &more) const
    {
        const QString dirs = m_named ? u"-c "_s % conf() % u" -u "_s % data() : QString();
        return QString(dirs % u' ' % more).trimmed();
    }

    QProcessEnvironment environment(const XvfbSession &x, const QString &options) const
    {
        QProcessEnvironment env = x.environment();
        env.insert(u"HOME"_s, path());
        env.insert(u"XDG_CONFIG_HOME"_s, path() % u"/.config"_s);
        env.insert(u"XDG_DATA_HOME"_s, path() % u"/.local/share"_s);
        env.insert(u"TARNWICK_PACKAGE_DATA"_s, package_data());
        env.insert(u"TARNWICK_QT_OPTIONS"_s, this->options(options));
        return env;
    }

    // The directories as a finished first start leaves them: configuration, user
    // data, the converted Music-Index and, for SQLite, the database. Made with the
    // command tools, so that a case that is not about the first start meets no box.
    bool prepare(bool with_database = true) const
    {
        tw_test::make_first_start(conf(), data());
        const tw_test::Run convert = tw_test::run_exe(
            {u"build_tables"_s, u"--convert_raw"_s, u"-c"_s, conf(), u"-u"_s, data()});
        if (convert.status != 0) {
            qWarning("conversion: %s%s", qPrintable(convert.out), qPrintable(convert.err));
            return false;
        }
        if (!with_database)
            return true;
        const tw_test::Run build = tw_test::run_exe({u"build_tables"_s, u"--all"_s, u"-c"_s, conf(),
                                                     u"-u"_s, data(), u"-d"_s, u"sqlite"_s});
        if (build.status != 0)
            qWarning("build: %s%s", qPrintable(build.out), qPrintable(build.err));
        return build.status == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_named = false;
};

// The X window of the program that the accessible window is: the one of its title
// with the same size (a message box and an output window share the title).
QString x_window(const XvfbSession &x, const GuiRun &app, const AccessibleNode &window)
{
    const QStringList ids =
        x.windows(u'^' + QRegularExpression::escape(window.name) + u'$', app.pid());
    for (const QString &id : ids) {
        if (x.geometry(id).size() == window.extents.size())
            return id;
    }
    return ids.isEmpty() ? QString() : ids.last();
}

// Waits for the program's window of `title` that holds the button `button` and
// shows `text`, and gives the tree of that moment with the window.
struct Shown {
    AccessibleTree tree;
    AccessibleNode window;
    QString text;
    AccessibleNode button(const QString &name) const
    {
        return tree.find(window.window, u"push button"_s, u'^' + name + u'$').value(0);
    }
};
std::optional<Shown> wait_for(const XvfbSession &x, const GuiRun &app, const QString &title,
                              const QString &button, const QString &text,
                              int timeout_ms = step_timeout_ms)
{
    const auto tree = x.wait_for_tree(
        app.pid(),
        [&](const AccessibleTree &t) {
            const auto w = t.window_with_button(title, button);
            return w && t.window_text(w->window).contains(text);
        },
        timeout_ms, u"a window with "_s % button % u" showing \""_s % text % u'"');
    if (!tree)
        return std::nullopt;
    const AccessibleNode w = *tree->window_with_button(title, button);
    return Shown{*tree, w, tree->window_text(w.window)};
}

// A message box of the program: its title, rich text read as shown, OK alone, at
// least 800 x 600. Answered with a click on OK.
bool answer_box(XvfbSession &x, const GuiRun &app, const QString &text, QString *shown = nullptr)
{
    const auto box = wait_for(x, app, short_title, u"OK"_s, text);
    if (!box)
        return false;
    if (shown)
        *shown = box->text;
    const QList<AccessibleNode> buttons = box->tree.find(box->window.window, u"push button"_s);
    if (buttons.size() != 1 || box->window.extents.width() < 800 ||
        box->window.extents.height() < 600) {
        qWarning("the box is %dx%d with %lld buttons", box->window.extents.width(),
                 box->window.extents.height(), static_cast<long long>(buttons.size()));
        return false;
    }
    return x.click(box->button(u"OK"_s).centre());
}

// An output window of the program (1000 x 600, a read-only text, Close): waits until
// the text says `end` and the child is gone, then closes it with Escape (which acts
// as its Close: pressed while the child ran it would stop the child).
bool answer_popup(XvfbSession &x, GuiRun &app, const QString &end, QString *shown = nullptr)
{
    const auto popup = wait_for(x, app, short_title, u"Close"_s, end);
    if (!popup)
        return false;
    if (shown)
        *shown = popup->text;
    if (popup->window.extents.size() != QSize(1000, 600)) {
        qWarning("the output window is %dx%d", popup->window.extents.width(),
                 popup->window.extents.height());
        return false;
    }
    if (!app.wait_for_no_children(step_timeout_ms)) {
        qWarning("the output window's child still runs");
        return false;
    }
    const QString id = x_window(x, app, popup->window);
    if (id.isEmpty() || !x.key(id, u"Escape"_s))
        return false;
    // Gone from the screen before the next step looks at what is there.
    const QDeadlineTimer deadline(step_timeout_ms);
    while (x.windows(short_title, app.pid()).contains(id)) {
        if (deadline.hasExpired()) {
            qWarning("the output window stays open after Escape");
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// Waits for the main window and gives its X window. A box or output window that
// comes instead fails at once, with what it says.
QString wait_for_main(const XvfbSession &x, const GuiRun &app)
{
    const auto tree = x.wait_for_tree(
        app.pid(),
        [](const AccessibleTree &t) {
            return !t.windows(main_title).isEmpty() || !t.windows(short_title).isEmpty();
        },
        step_timeout_ms, u"the main window"_s);
    if (!tree)
        return {};
    const QList<AccessibleNode> other = tree->windows(short_title);
    if (!other.isEmpty()) {
        qWarning("Instead of the main window: %s",
                 qPrintable(tree->window_text(other.first().window)));
        return {};
    }
    return x.wait_for_window(main_title, step_timeout_ms, app.pid());
}

// The line numbers at which each heading begins, in the order given; -1 for one
// that is missing.
QList<int> line_of_each(const QString &text, const QStringList &headings)
{
    const QStringList lines = text.split(u'\n');
    QList<int> found;
    for (const QString &heading : headings) {
        int at = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(heading)) {
                at = i;
                break;
            }
        }
        found << at;
    }
    return found;
}

} // namespace

class TestGuiStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void first_start_on_empty_directories();
    void later_starts_keep_the_window_geometry();
    void first_start_with_mysql_asks_for_the_login();
    void errors_end_with_a_box_and_status_1_data();
    void errors_end_with_a_box_and_status_1();
    void without_a_display_the_start_says_so();
    void a_desktop_entry_that_cannot_be_written_warns_and_starts();
};

void TestGuiStart::initTestCase()
{
    // For the directories that the cases make in this process.
    qputenv("TARNWICK_PACKAGE_DATA", QFile::encodeName(package_data()));
}

void TestGuiStart::first_start_on_empty_directories()
{
    XvfbSession x({.accessibility = true});
    QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
    Home home;
    GuiRun app(x, QStringLiteral(TW_EXE), {}, home.environment(x, u"-p"_s));
    QVERIFY(app.started());

    // The splash comes first and stays while the first start asks its questions.
    const QString splash = x.wait_for_window(u"^Splash$"_s, step_timeout_ms, app.pid());
    QVERIFY(!splash.isEmpty());
    QCOMPARE(x.geometry(splash).size(), QSize(640, 427));

    QString report;
    QVERIFY(
        answer_box(x, app, u"This appears to be the first time you launched Tarnwick."_s, &report));
    QVERIFY2(report.contains(u"Creating your configuration directory:"_s), qPrintable(report));
    QVERIFY2(report.contains(u"Creating your data directory:"_s), qPrintable(report));
    QVERIFY2(report.contains(u"Adding a host-specific section for your host"_s),
             qPrintable(report));
    QVERIFY(answer_box(x, app, u"The music index directory"_s));
    QVERIFY(answer_popup(x, app, u"Press Close to continue with startup."_s));
    QVERIFY(answer_box(x, app, u"The database file"_s));
    QString build;
    QVERIFY(answer_popup(x, app, u"Then go to File->Settings"_s, &build));
    QVERIFY2(build.contains(u"Database build completed successfully."_s), qPrintable(build));

    const QString main = wait_for_main(x, app);
    QVERIFY(!main.isEmpty());
    QVERIFY(QFileInfo(home.data() % u"/Tarnwick.db"_s).size() > 0);
    QVERIFY(x.close_window(main));
    QVERIFY(app.wait_for_end(step_timeout_ms));
    QCOMPARE(app.status(), 0);

    // With -p each repair's heading comes first on standard error, in the order of
    // the repairs.
    const QList<int> at = line_of_each(
        app.err(), {u"Initializing config directory"_s, u"Initializing user data directory:"_s,
                    u"Initializing hostname configuration:"_s,
                    u"Initializing user data Music-Index directory:"_s,
                    u"Initializaing database configuration:"_s});
    QVERIFY2(!at.contains(-1), qPrintable(app.err()));
    QVERIFY2(std::is_sorted(at.begin(), at.end()), qPrintable(app.err()));
}

void TestGuiStart::later_starts_keep_the_window_geometry()
{
    XvfbSession x({.accessibility = true});
    QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
    Home home(Home::Dirs::Named);
    QVERIFY(home.prepare());
    const QString record = home.path() % u"/record.jsonl"_s;

    QRect saved;
    {
        GuiRun app(x, QStringLiteral(TW_EXE), {}, home.environment(x, u"-r "_s % record),
                   u"second"_s);
        // No first-start box on prepared directories.
        const QString main = wait_for_main(x, app);
        QVERIFY(!main.isEmpty());
        // Without a settings file: 0.8 of min(1800, screen width) wide, that over 1.61
        // high.
        QVERIFY(!QFileInfo::exists(home.settings_file()));
        const int width = std::min(1800, x.screen().width());
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(main).size(),
                                  QSize(int(0.8 * width), int(0.8 * (width / 1.61))), 10'000);

        // A person moves and resizes the window, then closes it.
        QVERIFY(x.resize(main, QSize(900, 560)));
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(main).size(), QSize(900, 560), 10'000);
        saved = x.geometry(main);
        QVERIFY(x.close_window(main));
        QVERIFY(app.wait_for_end(step_timeout_ms));
        QCOMPARE(app.status(), 0);
    }
    QSettings settings(home.settings_file(), QSettings::IniFormat);
    for (const QString &key :
         {u"geometry"_s, u"windowState"_s, u"isMaximized"_s, u"isFullScreen"_s})
        QVERIFY2(settings.contains(key), qPrintable(key));
    QCOMPARE(settings.value(u"isMaximized"_s).toString(), u"false"_s);
    QCOMPARE(settings.value(u"isFullScreen"_s).toString(), u"false"_s);

    // The record file holds the run's emissions, one JSON object a line.
    const QStringList lines = tw_test::read_text(record).split(u'\n', Qt::SkipEmptyParts);
    QStringList names;
    for (const QString &line : lines)
        names << QJsonDocument::fromJson(line.toUtf8()).object().value(u"signal_name"_s).toString();
    // The start's and the exit's own emissions, in their order: the guide shown, the
    // splash gone (the focus to the search), the window's geometry saved, the media
    // stopped.
    const QStringList steps = {u"sig_starting"_s, u"sig_showFt"_s, u"sig_title_focus"_s,
                               u"sig_preparing_to_exit"_s, u"sig_stopping"_s};
    QStringList seen;
    for (const QString &name : names) {
        if (steps.contains(name))
            seen << name;
    }
    QCOMPARE(seen, steps);

    GuiRun third(x, QStringLiteral(TW_EXE), {}, home.environment(x, QString()), u"third"_s);
    const QString main = wait_for_main(x, third);
    QVERIFY(!main.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(x.geometry(main), saved, 10'000);
}

void TestGuiStart::first_start_with_mysql_asks_for_the_login()
{
    // TW_USES_MYSQL: the build fills the program's database on the private server.
    auto db = db_fixture::open_mysql();
    QVERIFY2(db, "the private MySQL server does not answer");
    DbCursor *c = db->cursor(false);
    c->execute(u"SHOW TABLES"_s);
    for (const DbRow &row : c->fetchall())
        c->execute(u"DROP TABLE IF EXISTS `"_s % row.value(0).toString() % u'`');

    XvfbSession x({.accessibility = true});
    QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
    Home home;
    QVERIFY(home.prepare(false));
    GuiRun app(x, QStringLiteral(TW_EXE), {}, home.environment(x, u"-d mysql"_s));

    QVERIFY(answer_box(x, app, u"You have launched Tarnwick with the -d mysql option"_s));
    const auto dialog = wait_for(x, app, u"^Configuration Options$"_s, u"Save"_s, QString());
    QVERIFY(dialog);
    const auto user = dialog->tree.field_beside(dialog->window.window, u"Database User:"_s);
    const auto password = dialog->tree.field_beside(dialog->window.window, u"Database Password:"_s);
    QVERIFY(user && password);
    QCOMPARE(password->role, u"password text"_s);
    QVERIFY(x.fill(app.pid(), *user, db_fixture::mysql_user()));
    QVERIFY(x.fill(app.pid(), *password, db_fixture::mysql_password()));
    QVERIFY(x.click(dialog->button(u"Save"_s).centre()));

    QVERIFY(answer_box(x, app, u"The database Tarnwick will be built"_s));
    QString build;
    QVERIFY(answer_popup(x, app, u"Then go to File->Settings"_s, &build));
    QVERIFY2(build.contains(u"Database build completed successfully."_s), qPrintable(build));
    QVERIFY(!wait_for_main(x, app).isEmpty());

    c->execute(u"SHOW TABLES"_s);
    QStringList tables;
    for (const DbRow &row : c->fetchall())
        tables << row.value(0).toString();
    QVERIFY2(tables.contains(u"titles"_s), qPrintable(tables.join(u' ')));
    // The login was saved for the next start.
    QVERIFY(tw_test::read_text(home.conf() % u"/tarnwick_qt.conf"_s)
                .contains(u"database_user = "_s % db_fixture::mysql_user()));
}

void TestGuiStart::errors_end_with_a_box_and_status_1_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("cause");
    // A replayed emission of a name no one registered fails in the event loop.
    QTest::newRow("in the event loop")
        << u"playback"_s << u"ERROR: unhandled exception in event loop:"_s
        << u"Signal 'sig_nobody_registered' not registered"_s;
    // The Development menu's "Div-Zero Error", chosen through a replayed menu action.
    QTest::newRow("div-zero entry")
        << u"div zero"_s << u"ERROR: unhandled exception in event loop:"_s
        << u"integer division by zero"_s;
    // Without [Host] the configuration check itself fails.
    QTest::newRow("during start-up")
        << u"no host"_s << u"ERROR unhandled exception during startup:"_s
        << u"tarnwick_qt.conf has no 'Host' section"_s;
}

void TestGuiStart::errors_end_with_a_box_and_status_1()
{
    QFETCH(QString, fault);
    QFETCH(QString, heading);
    QFETCH(QString, cause);
    XvfbSession x({.accessibility = true});
    QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
    Home home;
    QVERIFY(home.prepare());
    QString options;
    if (fault == u"playback"_s) {
        const QString playback = home.path() % u"/playback.jsonl"_s;
        tw_test::write_text(playback,
                            u"{\"delta\": 0.2, \"signal_name\": \"sig_nobody_registered\", "
                            "\"args\": [], \"kwargs\": {}, \"timestamp\": 1767225600.5}\n"_s);
        options = u"-R "_s % playback;
    } else if (fault == u"div zero"_s) {
        const QString playback = home.path() % u"/playback.jsonl"_s;
        tw_test::write_text(playback, u"{\"delta\": 0.2, \"signal_name\": \"sig_menu_action\", "
                                      "\"args\": [\"menu-show-div-zero\"], \"kwargs\": {}, "
                                      "\"timestamp\": 1767225600.5}\n"_s);
        options = u"-D -R "_s % playback;
    } else {
        const QString file = home.conf() % u"/tarnwick_qt.conf"_s;
        QString text = tw_test::read_text(file);
        const qsizetype from = text.indexOf(u"\n[Host]"_s);
        const qsizetype to = text.indexOf(u"\n[Source]"_s);
        QVERIFY(from > 0 && to > from);
        text.remove(from, to - from);
        tw_test::write_text(file, text);
    }
    GuiRun app(x, QStringLiteral(TW_EXE), {}, home.environment(x, options));

    const auto box = wait_for(x, app, short_title, u"OK"_s, heading);
    QVERIFY(box);
    // The box names the fault, then where it arose.
    QVERIFY2(box->text.startsWith(heading % u"\ntype: '"_s), qPrintable(box->text));
    QVERIFY2(box->text.contains(cause), qPrintable(box->text));
    const QString id = x_window(x, app, box->window);
    QVERIFY(x.key(id, u"Escape"_s));
    QVERIFY(app.wait_for_end(step_timeout_ms));
    QCOMPARE(app.status(), 1);
}

// The applications folder is a plain file, so the desktop entry cannot be written:
// a warning says so and the start goes on to the main window.
void TestGuiStart::a_desktop_entry_that_cannot_be_written_warns_and_starts()
{
    XvfbSession x({.accessibility = true});
    QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
    Home home;
    QVERIFY(home.prepare());
    const QString applications = home.path() % u"/.local/share/applications"_s;
    QDir(applications).removeRecursively();
    tw_test::write_text(applications, u"not a folder"_s);
    GuiRun app(x, QStringLiteral(TW_EXE), {}, home.environment(x, QString()));

    QString shown;
    QVERIFY(answer_box(x, app, u"The desktop entry could not be written"_s, &shown));
    QVERIFY2(shown.contains(u"tarnwick_qt.desktop"_s), qPrintable(shown));
    const QString main = wait_for_main(x, app);
    QVERIFY(!main.isEmpty());
    QVERIFY(x.close_window(main));
    QVERIFY(app.wait_for_end(step_timeout_ms));
    QCOMPARE(app.status(), 0);
}

void TestGuiStart::without_a_display_the_start_says_so()
{
    Home home;
    tw_test::RunSetup setup;
    setup.env(u"HOME"_s, home.path());
    setup.environment->remove(u"DISPLAY"_s);
    setup.environment->remove(u"WAYLAND_DISPLAY"_s);
    setup.environment->remove(u"QT_QPA_PLATFORM"_s);
    const tw_test::Run r = tw_test::run_exe({}, setup.merged());
    QCOMPARE(r.status, 1);
    const QStringList errors = r.out.split(u'\n').filter(QRegularExpression(u"^ERROR:"_s));
    QVERIFY2(errors.size() == 1, qPrintable(r.out));
}

QTEST_GUILESS_MAIN(TestGuiStart)
#include "test_gui_start.moc"
