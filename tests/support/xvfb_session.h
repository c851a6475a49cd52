#pragma once

// A private X display for the whole-program tests of the graphical application:
// Xvfb on a free display, openbox to manage the windows (placing, focusing, closing
// them as a desktop does), a D-Bus session of its own and, when asked, the
// accessibility bus through which a test reads what the windows show and finds
// where their fields and buttons are. The program under test runs as a child of
// the session and is driven by real X input (xdotool): key presses, clicks, typing.
//
// Everything the session starts leads a process session and group of its own and
// is ended with its group when the session goes, also when the test has failed;
// the D-Bus daemon's group holds the accessibility services that it starts. A test
// that failed keeps the session's folder (the program's output, a screenshot of the
// screen at the failure) and prints where it is.
//
//     XvfbSession x({.accessibility = true});
//     QVERIFY2(x.error().isEmpty(), qPrintable(x.error()));
//     GuiRun app(x, program, {}, x.environment(base));
//     QVERIFY(!x.wait_for_window(u"^Title$"_s, 30'000, app.pid()).isEmpty());

#include "core/tw_io.h"
#include "tests/support/processes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace tw_test {

// How long one helper command (xdotool, import, the accessibility query) may take;
// one that hangs (a --sync that never comes) fails its step instead of the test.
inline constexpr int x_helper_timeout_ms = 20'000;

// A program that runs for the whole session, or the program under test: started as
// the leader of a session and group of its own, its output going to files.
class SessionProcess {
public:
    SessionProcess() = default;
    ~SessionProcess() { stop(); }
    SessionProcess(const SessionProcess &) = delete;
    SessionProcess &operator=(const SessionProcess &) = delete;

    // False when it could not start; `error` then says why.
    bool start(const QString &program, const QStringList &args, const QProcessEnvironment &env,
               const QString &out_file, const QString &err_file, QString *error)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        m_process->setStandardOutputFile(out_file);
        m_process->setStandardErrorFile(err_file);
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setChildProcessModifier([] { ::setsid(); });
        m_process->start(program, args);
        if (!m_process->waitForStarted(10'000)) {
            *error = program + QStringLiteral(" could not be started: ") + m_process->errorString();
            m_process.reset();
            return false;
        }
        m_pid = m_process->processId();
        return true;
    }
    qint64 pid() const { return m_pid; }
    bool running() const { return m_pid > 0 && !process_ended(m_pid); }
    // Waits for its end; false when it still runs after `timeout_ms`.
    bool wait_for_end(int timeout_ms)
    {
        if (!m_process)
            return true;
        return m_process->state() == QProcess::NotRunning || m_process->waitForFinished(timeout_ms);
    }
    // The exit code, or the signal negated for a process that was killed; -1 while it
    // runs or when it never started.
    int status() const
    {
        if (!m_process || m_process->state() != QProcess::NotRunning)
            return -1;
        return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode()
                                                               : -m_process->exitCode();
    }
    // SIGTERM to the group, SIGKILL after `grace_ms`; what the group started in turn
    // and left behind is killed too.
    void stop(int grace_ms = 2000)
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            tw_io::signal_group(m_pid, SIGTERM);
            if (!m_process->waitForFinished(grace_ms)) {
                tw_io::signal_group(m_pid, SIGKILL);
                m_process->waitForFinished(5000);
            }
        }
        ::kill(-static_cast<pid_t>(m_pid), SIGKILL);
        m_process.reset();
    }

private:
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
};

// One node of an application's accessibility tree, as tests/support/atspi_query.py
// reads it. `path` addresses it for the actions; `window` is the index of the
// top-level window that holds it.
struct AccessibleNode {
    QString path;
    int depth = 0;
    int window = -1;
    QString window_name;
    QString role;
    QString name;
    std::optional<QString> text; // only nodes with a text interface have one
    QRect extents;               // in screen coordinates
    QStringList states;

    bool has_state(const QString &state) const { return states.contains(state); }
    QPoint centre() const { return extents.center(); }
};

// The whole tree of one application at one moment, with the look-ups the tests need.
class AccessibleTree {
public:
    AccessibleTree() = default;
    explicit AccessibleTree(QList<AccessibleNode> nodes) : m_nodes(std::move(nodes)) {}

    const QList<AccessibleNode> &nodes() const { return m_nodes; }
    bool empty() const { return m_nodes.isEmpty(); }

    // The top-level windows that are on screen, with a title matching `name_regex`.
    QList<AccessibleNode> windows(const QString &name_regex = QStringLiteral(".*")) const
    {
        const QRegularExpression re(name_regex);
        QList<AccessibleNode> found;
        for (const AccessibleNode &n : m_nodes) {
            if (n.depth == 0 && n.has_state(QStringLiteral("showing")) &&
                re.match(n.name).hasMatch())
                found << n;
        }
        return found;
    }
    // The nodes inside one window with the role (any when empty) and a name matching
    // `name_regex`, in tree order. Nodes of hidden widgets are left out.
    QList<AccessibleNode> find(int window, const QString &role,
                               const QString &name_regex = QStringLiteral(".*")) const
    {
        const QRegularExpression re(name_regex);
        QList<AccessibleNode> found;
        for (const AccessibleNode &n : m_nodes) {
            if (n.window == window && n.depth > 0 && (role.isEmpty() || n.role == role) &&
                n.has_state(QStringLiteral("showing")) && re.match(n.name).hasMatch())
                found << n;
        }
        return found;
    }
    // The first on-screen window (matching `name_regex`) that holds a push button
    // named `button`: that tells a message box (OK) from an output window (Close)
    // when both have the same title.
    std::optional<AccessibleNode> window_with_button(const QString &name_regex,
                                                     const QString &button) const
    {
        for (const AccessibleNode &w : windows(name_regex)) {
            if (!find(w.window, QStringLiteral("push button"),
                      QStringLiteral("^") + QRegularExpression::escape(button) +
                          QStringLiteral("$"))
                     .isEmpty())
                return w;
        }
        return std::nullopt;
    }
    // What the window shows to read: the names of its labels and the contents of its
    // text fields, in tree order, one line each.
    QString window_text(int window) const
    {
        QStringList lines;
        for (const AccessibleNode &n : m_nodes) {
            if (n.window != window || n.depth == 0 || !n.has_state(QStringLiteral("showing")))
                continue;
            if (n.role == QStringLiteral("label") && !n.name.isEmpty())
                lines << n.name;
            else if (n.text && !n.text->isEmpty())
                lines << *n.text;
        }
        return lines.join(u'\n');
    }
    // The editable field on the same row as the label `label` and right of it: the
    // fields of a form grid carry no name of their own.
    std::optional<AccessibleNode> field_beside(int window, const QString &label) const
    {
        const QList<AccessibleNode> labels =
            find(window, QStringLiteral("label"),
                 QStringLiteral("^") + QRegularExpression::escape(label) + QStringLiteral("$"));
        if (labels.isEmpty())
            return std::nullopt;
        const QRect l = labels.first().extents;
        std::optional<AccessibleNode> best;
        for (const AccessibleNode &n : m_nodes) {
            if (n.window != window || !n.has_state(QStringLiteral("editable")) ||
                n.extents.left() < l.right())
                continue;
            const int dy = std::abs(n.extents.top() - l.top());
            if (dy > l.height())
                continue;
            if (!best || n.extents.left() < best->extents.left())
                best = n;
        }
        return best;
    }

private:
    QList<AccessibleNode> m_nodes;
};

struct XvfbOptions {
    // 1366 x 768: the laptop size; the default window size follows from its width.
    QSize screen{1366, 768};
    bool window_manager = true;
    // The accessibility bus, and the program told to join it.
    bool accessibility = false;
};

class XvfbSession {
public:
    using Options = XvfbOptions;

    explicit XvfbSession(Options options = {}) : m_options(options)
    {
        m_dir.setAutoRemove(true);
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder for the X session");
            return;
        }
        if (!find_programs())
            return;
        QDir().mkpath(runtime_dir());
        QFile::setPermissions(runtime_dir(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (start_xvfb() && start_dbus() && start_accessibility())
            start_window_manager();
    }

    ~XvfbSession()
    {
        if (QTest::currentTestFailed() && m_error.isEmpty()) {
            if (!m_shot_taken)
                screenshot(QStringLiteral("at-failure"));
            m_dir.setAutoRemove(false);
            qWarning("The X session's files (output, screenshots) are kept in %s",
                     qPrintable(m_dir.path()));
        }
        m_wm.stop();
        m_dbus.stop();
        m_xvfb.stop();
    }
    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;

    // Empty when the session is up; otherwise what is missing or what failed.
    QString error() const { return m_error; }
    QString display() const { return m_display; }
    QString folder() const { return m_dir.path(); }
    QSize screen() const { return m_options.screen; }
    // The process ids of the session's own programs (the X server, the window
    // manager, the D-Bus daemon), for a test that checks they end with it.
    QList<qint64> own_processes() const { return {m_xvfb.pid(), m_wm.pid(), m_dbus.pid()}; }

    // The environment for a program on this display: `base` with the display, the
    // session bus and the runtime folder of the session, and without what would send
    // it to another display or to the offscreen platform.
    QProcessEnvironment environment(QProcessEnvironment base) const
    {
        base.remove(QStringLiteral("QT_QPA_PLATFORM"));
        base.remove(QStringLiteral("WAYLAND_DISPLAY"));
        base.remove(QStringLiteral("XAUTHORITY"));
        base.insert(QStringLiteral("DISPLAY"), m_display);
        base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir());
        if (!m_bus_address.isEmpty())
            base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus_address);
        if (m_options.accessibility) {
            base.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
            base.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        }
        return base;
    }
    QProcessEnvironment environment() const
    {
        return environment(QProcessEnvironment::systemEnvironment());
    }

    // ---- X windows ---------------------------------------------------------

    // The visible windows whose title matches `name_regex` (of process `pid` when it
    // is not 0), as xdotool's window ids.
    QStringList windows(const QString &name_regex, qint64 pid = 0) const
    {
        QStringList args{QStringLiteral("search"), QStringLiteral("--all"),
                         QStringLiteral("--onlyvisible")};
        if (pid > 0)
            args << QStringLiteral("--pid") << QString::number(pid);
        args << QStringLiteral("--name") << name_regex;
        const tw_io::ChildResult r = helper(m_xdotool, args);
        return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    }
    // Waits until such a window is visible and gives its id (the newest when there
    // are several); empty after `timeout_ms`, with a warning that lists what is on
    // screen. It asks again and again rather than with "search --sync", which has no
    // time limit of its own.
    QString wait_for_window(const QString &name_regex, int timeout_ms, qint64 pid = 0) const
    {
        const QDeadlineTimer deadline(timeout_ms);
        for (;;) {
            const QStringList ids = windows(name_regex, pid);
            if (!ids.isEmpty())
                return ids.last();
            if (deadline.hasExpired())
                break;
            QThread::msleep(100);
        }
        qWarning("No window named /%s/ came within %d ms; on screen: %s", qPrintable(name_regex),
                 timeout_ms, qPrintable(window_names().join(QStringLiteral(" | "))));
        return {};
    }
    // Waits until no such window is visible; false when one still is.
    bool wait_for_no_window(const QString &name_regex, int timeout_ms, qint64 pid = 0) const
    {
        const QDeadlineTimer deadline(timeout_ms);
        while (!windows(name_regex, pid).isEmpty()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(100);
        }
        return true;
    }
    // The titles of all visible windows (for the messages of a failure).
    QStringList window_names() const
    {
        QStringList names;
        for (const QString &id : windows(QStringLiteral("."))) {
            const tw_io::ChildResult r = helper(m_xdotool, {QStringLiteral("getwindowname"), id});
            names << QString::fromUtf8(r.out).trimmed();
        }
        return names;
    }
    // The window's geometry as X reports it (position on the screen, size of its
    // client area); empty when the window is gone.
    QRect geometry(const QString &id) const
    {
        const tw_io::ChildResult r =
            helper(m_xdotool, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        QHash<QString, int> v;
        for (const QString &line : QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                v.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        if (r.status != 0 || !v.contains(QStringLiteral("WIDTH")))
            return {};
        return {v.value(QStringLiteral("X")), v.value(QStringLiteral("Y")),
                v.value(QStringLiteral("WIDTH")), v.value(QStringLiteral("HEIGHT"))};
    }
    // Raises the window and gives it the focus, as a click on its title does.
    bool activate(const QString &id) const
    {
        return helper(m_xdotool, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id})
                   .status == 0;
    }
    // Activates the window and presses the keys ("Escape", "alt+F4", "Return").
    bool key(const QString &id, const QString &keys) const
    {
        return activate(id) &&
               helper(m_xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys})
                       .status == 0;
    }
    // Asks for a new size of the window's client area, as dragging its border does
    // (the window manager may adjust it).
    bool resize(const QString &id, QSize size) const
    {
        return helper(m_xdotool, {QStringLiteral("windowsize"), id, QString::number(size.width()),
                                  QString::number(size.height())})
                   .status == 0;
    }
    // Closes the window through the window manager, as a person does with Alt+F4.
    bool close_window(const QString &id) const { return key(id, QStringLiteral("alt+F4")); }
    // A left click at a point of the screen. Not "mousemove --sync": it waits for a
    // motion that never comes when the pointer is already there (two boxes' OK
    // buttons in one place).
    bool click(QPoint at) const
    {
        return helper(m_xdotool,
                      {QStringLiteral("mousemove"), QString::number(at.x()),
                       QString::number(at.y()), QStringLiteral("sleep"), QStringLiteral("0.05"),
                       QStringLiteral("click"), QStringLiteral("1")})
                   .status == 0;
    }
    // Moves the pointer to a point of the screen, without a click.
    bool move_pointer(QPoint to) const
    {
        return helper(m_xdotool, {QStringLiteral("mousemove"), QString::number(to.x()),
                                  QString::number(to.y())})
                   .status == 0;
    }
    // Types the text into the widget that has the keyboard focus.
    bool type(const QString &text) const
    {
        return helper(m_xdotool, {QStringLiteral("type"), QStringLiteral("--delay"),
                                  QStringLiteral("20"), QStringLiteral("--"), text})
                   .status == 0;
    }
    // A picture of the whole screen in the session's folder; gives its path (empty
    // when none could be taken) and prints it, so that a failure can be looked at.
    QString screenshot(const QString &name)
    {
        m_shot_taken = true;
        const QString path = m_dir.filePath(name + QStringLiteral(".png"));
        bool ok = false;
        if (!m_import.isEmpty())
            ok = helper(m_import, {QStringLiteral("-window"), QStringLiteral("root"), path})
                     .status == 0;
        qWarning("Screenshot %s: %s", ok ? "taken" : "failed", qPrintable(path));
        return ok ? path : QString();
    }

    // ---- What the windows show to assistive technology ----------------------

    // The accessibility tree of the application with process id `pid`; empty while
    // it has not joined the bus (or without the accessibility option).
    AccessibleTree accessible_tree(qint64 pid) const
    {
        if (!m_options.accessibility)
            return {};
        const tw_io::ChildResult r =
            helper(m_python, {atspi_script(), QStringLiteral("tree"), QString::number(pid)});
        const QJsonArray array = QJsonDocument::fromJson(r.out).array();
        QList<AccessibleNode> nodes;
        for (const QJsonValue &value : array) {
            const QJsonObject o = value.toObject();
            AccessibleNode n;
            n.path = o.value(QStringLiteral("path")).toString();
            n.depth = o.value(QStringLiteral("depth")).toInt();
            n.window = n.path.section(u'/', 0, 0).toInt();
            n.window_name = o.value(QStringLiteral("window")).toString();
            n.role = o.value(QStringLiteral("role")).toString();
            n.name = o.value(QStringLiteral("name")).toString();
            if (o.contains(QStringLiteral("text")))
                n.text = o.value(QStringLiteral("text")).toString();
            const QJsonArray e = o.value(QStringLiteral("extents")).toArray();
            n.extents = QRect(e.at(0).toInt(), e.at(1).toInt(), e.at(2).toInt(), e.at(3).toInt());
            for (const QJsonValue &s : o.value(QStringLiteral("states")).toArray())
                n.states << s.toString();
            nodes << n;
        }
        return AccessibleTree(nodes);
    }
    // Reads the tree until `ready` holds for it; gives that tree, or nothing after
    // `timeout_ms` (with a warning naming `what` and the windows on screen then).
    std::optional<AccessibleTree>
    wait_for_tree(qint64 pid, const std::function<bool(const AccessibleTree &)> &ready,
                  int timeout_ms, const QString &what) const
    {
        const QDeadlineTimer deadline(timeout_ms);
        AccessibleTree tree;
        for (;;) {
            tree = accessible_tree(pid);
            if (!tree.empty() && ready(tree))
                return tree;
            if (deadline.hasExpired() || process_ended(pid))
                break;
            QThread::msleep(150);
        }
        QStringList shown;
        for (const AccessibleNode &w : tree.windows())
            shown << w.name + QStringLiteral(": ") + tree.window_text(w.window).left(200);
        qWarning("Waited %d ms for %s; the program %s; its windows: %s", timeout_ms,
                 qPrintable(what), process_ended(pid) ? "has ended" : "runs",
                 qPrintable(shown.join(QStringLiteral(" | "))));
        return std::nullopt;
    }
    // Gives the node the keyboard focus (a field that Tab cannot reach).
    bool focus(qint64 pid, const AccessibleNode &node) const
    {
        return helper(m_python,
                      {atspi_script(), QStringLiteral("focus"), QString::number(pid), node.path})
                   .status == 0;
    }
    // Focuses an editable field, selects what it holds and types `text` over it with
    // real key presses.
    bool fill(qint64 pid, const AccessibleNode &field, const QString &text) const
    {
        return focus(pid, field) &&
               helper(m_xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                  QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")})
                       .status == 0 &&
               type(text);
    }

private:
    QString runtime_dir() const { return m_dir.filePath(QStringLiteral("run")); }
    static QString atspi_script()
    {
        return QStringLiteral(TW_SOURCE_DIR "/tests/support/atspi_query.py");
    }

    tw_io::ChildResult helper(const QString &program, const QStringList &args) const
    {
        tw_io::RunOptions options;
        options.timeout_ms = x_helper_timeout_ms;
        options.child.environment = environment();
        return tw_io::run_child(program, args, options);
    }

    bool find_programs()
    {
        struct Need {
            QString *path;
            QString name;
            bool needed;
        };
        const Need needs[] = {
            {&m_xvfb_program, QStringLiteral("Xvfb"), true},
            {&m_xdotool, QStringLiteral("xdotool"), true},
            {&m_dbus_daemon, QStringLiteral("dbus-daemon"), true},
            {&m_openbox, QStringLiteral("openbox"), m_options.window_manager},
            {&m_dbus_send, QStringLiteral("dbus-send"), m_options.accessibility},
            {&m_import, QStringLiteral("import"), false},
        };
        QStringList missing;
        for (const Need &need : needs) {
            *need.path = QStandardPaths::findExecutable(need.name);
            if (need.path->isEmpty() && need.needed)
                missing << need.name;
        }
        if (m_options.accessibility) {
            // The system's Python, which has the bindings; a virtual environment's
            // first on PATH may not.
            m_python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                           ? QStringLiteral("/usr/bin/python3")
                           : QStandardPaths::findExecutable(QStringLiteral("python3"));
            const tw_io::ChildResult r =
                m_python.isEmpty() ? tw_io::ChildResult{}
                                   : tw_io::run_child(m_python, {QStringLiteral("-c"),
                                                                 QStringLiteral("import pyatspi")});
            if (!r.started || r.status != 0)
                missing << QStringLiteral("python3 with pyatspi (python3-pyatspi)");
        }
        if (missing.isEmpty())
            return true;
        m_error = QStringLiteral("The X session cannot start: missing ") +
                  missing.join(QStringLiteral(", ")) +
                  QStringLiteral(". scripts/install-deps.sh installs them.");
        return false;
    }

    // Waits until the file holds a first whole line and gives it.
    static QString first_line(const QString &path, int timeout_ms, const SessionProcess &owner)
    {
        const QDeadlineTimer deadline(timeout_ms);
        while (!deadline.hasExpired()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.readAll();
                const qsizetype end = bytes.indexOf('\n');
                if (end > 0)
                    return QString::fromUtf8(bytes.left(end)).trimmed();
            }
            if (!owner.running())
                break;
            QThread::msleep(20);
        }
        return {};
    }

    QProcessEnvironment base_environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The session's programs keep their files in the session's folder.
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir());
        return env;
    }

    bool start_xvfb()
    {
        // -displayfd: the server takes the first free display and writes its number,
        // so sessions of parallel runs never meet. -noreset: the server stays as it
        // is between two programs when no client is left.
        const QString out = m_dir.filePath(QStringLiteral("xvfb.out"));
        const QString screen =
            QStringLiteral("%1x%2x24").arg(m_options.screen.width()).arg(m_options.screen.height());
        if (!m_xvfb.start(
                m_xvfb_program,
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                 QStringLiteral("-noreset")},
                base_environment(), out, m_dir.filePath(QStringLiteral("xvfb.err")), &m_error))
            return false;
        const QString number = first_line(out, 15'000, m_xvfb);
        if (number.isEmpty()) {
            m_error = QStringLiteral("Xvfb gave no display number; see ") +
                      m_dir.filePath(QStringLiteral("xvfb.err"));
            return false;
        }
        m_display = u':' + number;
        return true;
    }

    bool start_dbus()
    {
        QProcessEnvironment env = base_environment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        const QString out = m_dir.filePath(QStringLiteral("dbus.out"));
        if (!m_dbus.start(m_dbus_daemon,
                          {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")},
                          env, out, m_dir.filePath(QStringLiteral("dbus.err")), &m_error))
            return false;
        m_bus_address = first_line(out, 10'000, m_dbus);
        if (m_bus_address.isEmpty()) {
            m_error = QStringLiteral("the D-Bus session daemon gave no address");
            return false;
        }
        return true;
    }

    bool start_accessibility()
    {
        if (!m_options.accessibility)
            return true;
        // Asking for the accessibility bus's address starts its launcher on the
        // session bus (and so in the daemon's group), before the program looks for it.
        const tw_io::ChildResult r = helper(
            m_dbus_send, {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                          QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.a11y.Bus.GetAddress")});
        if (r.status != 0) {
            m_error = QStringLiteral("the accessibility bus did not start: ") +
                      QString::fromUtf8(r.err).trimmed();
            return false;
        }
        return true;
    }

    bool start_window_manager()
    {
        if (!m_options.window_manager)
            return true;
        // openbox runs its start-up command once it manages the screen.
        const QString ready = m_dir.filePath(QStringLiteral("wm-ready"));
        QProcessEnvironment env = base_environment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus_address);
        if (!m_wm.start(m_openbox,
                        {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                         QStringLiteral("touch ") + ready},
                        env, m_dir.filePath(QStringLiteral("openbox.out")),
                        m_dir.filePath(QStringLiteral("openbox.err")), &m_error))
            return false;
        const QDeadlineTimer deadline(15'000);
        while (!QFileInfo::exists(ready)) {
            if (deadline.hasExpired() || !m_wm.running()) {
                m_error = QStringLiteral("openbox did not start; see ") +
                          m_dir.filePath(QStringLiteral("openbox.err"));
                return false;
            }
            QThread::msleep(20);
        }
        return true;
    }

    Options m_options;
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/tw-xvfb-XXXXXX")};
    QString m_error;
    QString m_display;
    QString m_bus_address;
    QString m_xvfb_program, m_xdotool, m_dbus_daemon, m_openbox, m_dbus_send, m_import, m_python;
    SessionProcess m_xvfb, m_dbus, m_wm;
    bool m_shot_taken = false;
};

// The program under test, started on the session's display. Its standard output and
// error go to files in the session's folder and can be read at any time. When the
// test failed while it still runs, the screen is photographed before it is stopped.
class GuiRun {
public:
    GuiRun(XvfbSession &session, const QString &program, const QStringList &args,
           const QProcessEnvironment &env, const QString &name = QStringLiteral("app"))
        : m_session(session), m_out(session.folder() + u'/' + name + QStringLiteral(".out")),
          m_err(session.folder() + u'/' + name + QStringLiteral(".err"))
    {
        QFile::remove(m_out);
        QFile::remove(m_err);
        m_started = m_process.start(program, args, env, m_out, m_err, &m_error);
        if (!m_started)
            qWarning("%s", qPrintable(m_error));
    }
    ~GuiRun()
    {
        if (m_process.running() && QTest::currentTestFailed())
            m_session.screenshot(QStringLiteral("at-failure"));
        m_process.stop();
        // The program's children live in sessions of their own; one that its stop
        // left behind is ended too.
        for (const qint64 child : m_children_seen) {
            if (!process_ended(child))
                ::kill(-static_cast<pid_t>(child), SIGKILL);
        }
    }
    GuiRun(const GuiRun &) = delete;
    GuiRun &operator=(const GuiRun &) = delete;

    bool started() const { return m_started; }
    qint64 pid() const { return m_process.pid(); }
    bool running() const { return m_process.running(); }
    bool wait_for_end(int timeout_ms) { return m_process.wait_for_end(timeout_ms); }
    int status() const { return m_process.status(); }
    QString out() const { return read(m_out); }
    QString err() const { return read(m_err); }

    // The program's own running children (a command it started), as pgrep -P gives.
    QList<qint64> children()
    {
        QList<qint64> found;
        const QStringList entries =
            QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const qsizetype close = text.lastIndexOf(')');
            const QList<QByteArray> fields = text.mid(close + 2).split(' ');
            // After the name: state, parent.
            if (fields.size() > 1 && fields.at(0) != "Z" && fields.at(1).toLongLong() == pid()) {
                found << entry.toLongLong();
                if (!m_children_seen.contains(found.last()))
                    m_children_seen << found.last();
            }
        }
        return found;
    }
    // Waits until the program has no running child; false when one still runs.
    bool wait_for_no_children(int timeout_ms)
    {
        const QDeadlineTimer deadline(timeout_ms);
        while (!children().isEmpty()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }

private:
    static QString read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    XvfbSession &m_session;
    QString m_out;
    QString m_err;
    QString m_error;
    SessionProcess m_process;
    bool m_started = false;
    QList<qint64> m_children_seen;
};

} // namespace tw_test
