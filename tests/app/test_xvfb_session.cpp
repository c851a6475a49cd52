// The X session helper of the whole-program tests, proven on a small program whose
// windows are those of a first start in kind (a message box, an output window with
// a child, a login dialog whose fields Tab cannot reach, a main window): if these
// pass, a failure of the application's own tests under Xvfb is the application's.

#include "tests/support/processes.h"
#include "tests/support/xvfb_session.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using tw_test::AccessibleTree;
using tw_test::GuiRun;
using tw_test::XvfbSession;

namespace {

constexpr int window_timeout_ms = 30'000;

QProcessEnvironment fixture_environment(const XvfbSession &x, const QTemporaryDir &home,
                                        const QString &steps, int sleep_seconds = 0)
{
    QProcessEnvironment env = x.environment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/.config"_s);
    env.insert(u"FIXTURE_STEPS"_s, steps);
    env.insert(u"FIXTURE_SLEEP"_s, QString::number(sleep_seconds));
    return env;
}

// The live processes of a process group.
QList<qint64> group_members(qint64 group)
{
    QList<qint64> found;
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After the name: state, parent, group.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toLongLong() == group)
            found << entry.toLongLong();
    }
    return found;
}

} // namespace

class TestXvfbSession : public QObject {
    Q_OBJECT

private slots:
    void a_missing_program_is_named();
    void windows_of_a_first_start_are_answered();
    void geometry_is_read_back_after_a_restart();
    void the_session_leaves_nothing_running();
};

void TestXvfbSession::a_missing_program_is_named()
{
    // With nothing on PATH the session must say what is missing instead of hanging
    // or failing later on a display that never came.
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toUtf8());
    XvfbSession x;
    qputenv("PATH", path);
    QVERIFY2(x.error().contains(u"missing Xvfb, xdotool, dbus-daemon, openbox"_s),
             qPrintable(x.error()));
    QVERIFY(x.error().contains(u"scripts/install-deps.sh"_s));
    QVERIFY(x.display().isEmpty());
}

void TestXvfbSession::windows_of_a_first_start_are_answered()
{
    XvfbSession x({.accessibility = true});
    QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
    QTemporaryDir home;
    GuiRun app(x, QStringLiteral(TW_FIXTURE_APP), {u"Fixture Main"_s},
               fixture_environment(x, home, u"box,popup,box,login,main"_s, 60));
    QVERIFY(app.started());

    // The message box: its rich text read as a person reads it, OK clicked.
    const auto box_showing = [&x, &app](const QString &text) {
        return x.wait_for_tree(
            app.pid(),
            [&text](const AccessibleTree &t) {
                const auto w = t.window_with_button(u"^Fixture Box$"_s, u"OK"_s);
                return w && t.window_text(w->window).contains(text);
            },
            window_timeout_ms, u"the message box with "_s + text);
    };
    auto tree = box_showing(u"Box 1."_s);
    QVERIFY(tree);
    const auto box = tree->window_with_button(u"^Fixture Box$"_s, u"OK"_s);
    QCOMPARE(tree->window_text(box->window), u"Box 1.\nClick OK to continue."_s);
    QVERIFY(x.click(tree->find(box->window, u"push button"_s, u"^OK$"_s).first().centre()));

    // The output window: its child runs; Escape stops it (the window stays and says
    // so), and only a second Escape after the child's end closes it.
    const QString popup = x.wait_for_window(u"^Fixture Popup$"_s, window_timeout_ms, app.pid());
    QVERIFY(!popup.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!app.children().isEmpty(), 10'000);
    QVERIFY(x.key(popup, u"Escape"_s));
    QVERIFY(app.wait_for_no_children(10'000));
    tree = x.wait_for_tree(
        app.pid(),
        [](const AccessibleTree &t) {
            const auto w = t.window_with_button(u"^Fixture Popup$"_s, u"Close"_s);
            return w && t.window_text(w->window).contains(u"Press Close to continue."_s);
        },
        window_timeout_ms, u"the end of the popup's child"_s);
    QVERIFY(tree);
    QVERIFY(!x.windows(u"^Fixture Popup$"_s, app.pid()).isEmpty());
    QVERIFY(x.key(popup, u"Escape"_s));

    // The same box again with a new text, answered from the keyboard this time.
    QVERIFY(box_showing(u"Box 2."_s));
    QVERIFY(
        x.key(x.wait_for_window(u"^Fixture Box$"_s, window_timeout_ms, app.pid()), u"Return"_s));

    // The login dialog: the multi-line box above the fields takes Tab, so the fields
    // are found beside their labels, focused and typed into.
    tree = x.wait_for_tree(
        app.pid(),
        [](const AccessibleTree &t) {
            return t.window_with_button(u"^Fixture Login$"_s, u"Save"_s).has_value();
        },
        window_timeout_ms, u"the login dialog"_s);
    QVERIFY(tree);
    const int login = tree->window_with_button(u"^Fixture Login$"_s, u"Save"_s)->window;
    const auto user = tree->field_beside(login, u"User:"_s);
    const auto password = tree->field_beside(login, u"Password:"_s);
    QVERIFY(user && password);
    QCOMPARE(password->role, u"password text"_s);
    QVERIFY(x.fill(app.pid(), *user, u"tarnwick"_s));
    QVERIFY(x.fill(app.pid(), *password, u"s3cret word"_s));
    QVERIFY(x.click(tree->find(login, u"push button"_s, u"^Save$"_s).first().centre()));

    // The main window, closed through the window manager: an orderly end.
    const QString main = x.wait_for_window(u"^Fixture Main$"_s, window_timeout_ms, app.pid());
    QVERIFY(!main.isEmpty());
    QVERIFY(x.close_window(main));
    QVERIFY(app.wait_for_end(window_timeout_ms));
    QCOMPARE(app.status(), 0);
    QCOMPARE(app.out(), u"box 1 answered 1024\n"
                        "popup stopping child\n"
                        "popup child ended 15\n"
                        "popup closed\n"
                        "box 2 answered 1024\n"
                        "login saved user=tarnwick password=s3cret word\n"
                        "main shown\n"
                        "main closed\n"_s);
}

void TestXvfbSession::geometry_is_read_back_after_a_restart()
{
    XvfbSession x;
    QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
    QTemporaryDir home;
    QRect first;
    {
        GuiRun app(x, QStringLiteral(TW_FIXTURE_APP), {u"Fixture Main"_s},
                   fixture_environment(x, home, u"main"_s));
        const QString id = x.wait_for_window(u"^Fixture Main$"_s, window_timeout_ms, app.pid());
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(id).size(), QSize(640, 400), 10'000);
        first = x.geometry(id);
        QVERIFY(x.close_window(id));
        QVERIFY(app.wait_for_end(window_timeout_ms));
        QCOMPARE(app.status(), 0);
    }
    GuiRun again(x, QStringLiteral(TW_FIXTURE_APP), {u"Fixture Main"_s},
                 fixture_environment(x, home, u"main"_s));
    const QString id = x.wait_for_window(u"^Fixture Main$"_s, window_timeout_ms, again.pid());
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(x.geometry(id), first, 10'000);
}

void TestXvfbSession::the_session_leaves_nothing_running()
{
    QList<qint64> pids;
    QString folder;
    {
        XvfbSession x({.accessibility = true});
        QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
        folder = x.folder();
        QTemporaryDir home;
        GuiRun app(x, QStringLiteral(TW_FIXTURE_APP), {u"Fixture Main"_s},
                   fixture_environment(x, home, u"main"_s));
        QVERIFY(!x.wait_for_window(u"^Fixture Main$"_s, window_timeout_ms, app.pid()).isEmpty());
        // The accessibility services that D-Bus started are in the daemon's group.
        const QList<qint64> bus_group = group_members(x.own_processes().at(2));
        QVERIFY2(bus_group.size() >= 3, "the session bus, the accessibility bus and its launcher");
        pids = x.own_processes() + bus_group;
        pids << app.pid();
    }
    for (const qint64 pid : pids)
        QVERIFY2(tw_test::process_ended(pid), qPrintable(QString::number(pid)));
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_GUILESS_MAIN(TestXvfbSession)
#include "test_xvfb_session.moc"
