// External commands on the worker thread, run against small shell scripts.

#include "core/SignalManager.h"
#include "core/core_signals.h"
#include "core/fb_worker.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/processes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Runs shell scripts through ExternalCommands and checks what reaches the rest of the program, and
// in which order. init() builds a fresh signal bus and runner for each test and hangs a recorder
// on every outlet: bus slots, message box, tab hooks and wait cursor. They all append tagged
// strings to one list, m_events, so a test can compare the whole sequence across outlets. Results
// arrive through the event loop, so tests start a command, wait with QTRY_VERIFY for an event,
// then compare. Exceptions that reach the bus's error hook collect in m_failures, which cleanup()
// requires to be empty.
QString shown(const QVariant &v)
{
    if (!v.isValid())
        return u"none"_s;
    if (v.typeId() == QMetaType::QByteArray)
        return u"bytes("_s % QString::fromUtf8(v.toByteArray()) % u")"_s;
    return v.toString();
}

} // namespace

class TestFbWorker : public QObject {
    Q_OBJECT

private:
    // One directory serves all tests and data rows, so a marker file left by one is still there
    // for the next. Marker names must therefore differ wherever a test waits for the file to
    // appear.
    QTemporaryDir m_dir;
    // Declared before m_runner, which holds a raw pointer to the bus: members are destroyed in
    // reverse order, so the runner also goes first when cleanup() has not run.
    std::unique_ptr<SigMan> m_bus;
    std::unique_ptr<ExternalCommands> m_runner;
    QStringList m_events;
    std::optional<tw_test::MessageRecorder> m_critical;
    QStringList m_failures;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Gives the full path of the written script, or an empty string when writing it fails.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString file = path(name);
        return tw_test::try_write_script(file, body) ? file : QString();
    }

    bool has_event(const QString &prefix) const
    {
        return std::any_of(m_events.begin(), m_events.end(),
                           [&prefix](const QString &e) { return e.startsWith(prefix); });
    }

    // The first recorded failure box, or an empty string when there is none, since value(0) on an
    // empty list gives a default string.
    QString box_event() const
    {
        const QStringList boxes = m_events.filter(QRegularExpression(u"^box:"_s));
        return boxes.value(0);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_events.clear();
        m_failures.clear();
        m_bus = std::make_unique<SigMan>();
        // The hook receives an exception_ptr, whose text can be read only by rethrowing and
        // catching it.
        m_bus->set_error_hook([this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                m_failures << QString::fromUtf8(e.what());
            }
        });
        m_bus->register_signal(QString::fromUtf16(core_signals::sig_clear_results), PayloadKinds{});
        m_bus->register_signal(QString::fromUtf16(core_signals::sig_addto_results),
                               PayloadKinds{PayloadKind::Text});
        m_bus->register_signal(QString::fromUtf16(core_signals::sig_search_results),
                               PayloadKinds{PayloadKind::Text});
        // Two completion signals of the same shape let a test tell the completion of a replaced
        // command from that of its successor.
        for (const QString &name : {u"sig_first"_s, u"sig_second"_s}) {
            m_bus->register_signal(name, PayloadKinds{PayloadKind::Integer, PayloadKind::Object});
            // The name is captured by value because the slot runs long after the loop variable is
            // gone. An event reads "done:<signal>:<code>:<data joined by |>", for example
            // "done:sig_first:1:aux-1|bytes(x)|none".
            m_bus->register_slot(
                u"slot_"_s % name,
                BusSlot::of(name, {u"rcode"_s, u"data"_s}, [this, name](const QVariantList &args) {
                    const QVariantList data = args.value(1).toList();
                    QStringList parts;
                    for (const QVariant &v : data)
                        parts << shown(v);
                    m_events << u"done:"_s % name % u":"_s % args.value(0).toString() % u":"_s %
                                    parts.join(u"|"_s);
                }));
            m_bus->connect(name, u"slot_"_s % name);
        }
        m_bus->register_slot(u"slot_clear"_s,
                             BusSlot::of(u"clear"_s, [this] { m_events << u"clear"_s; }));
        m_bus->register_slot(u"slot_add"_s,
                             BusSlot::of(u"add"_s, {u"text"_s}, [this](const QVariantList &a) {
                                 m_events << u"line:"_s % a.value(0).toString();
                             }));
        m_bus->register_slot(u"slot_status"_s,
                             BusSlot::of(u"status"_s, {u"text"_s}, [this](const QVariantList &a) {
                                 m_events << u"status:"_s % a.value(0).toString();
                             }));
        m_bus->connect(QString::fromUtf16(core_signals::sig_clear_results), u"slot_clear"_s);
        m_bus->connect(QString::fromUtf16(core_signals::sig_addto_results), u"slot_add"_s);
        m_bus->connect(QString::fromUtf16(core_signals::sig_search_results), u"slot_status"_s);

        // Failure boxes become "box:" events in the same list, so their place relative to the
        // cursor and completion events can be checked.
        m_critical.emplace(tw_test::MessageBox::critical,
                           [this](const QString &text) { m_events << u"box:"_s % text; });
        store_hooks::set_tab_visible([this](int tab, bool visible) {
            m_events << u"tab:"_s % QString::number(tab) % (visible ? u":shown"_s : u":hidden"_s);
        });
        store_hooks::set_select_tab(
            [this](int tab) { m_events << u"select:"_s % QString::number(tab); });

        m_runner = std::make_unique<ExternalCommands>(m_bus.get());
        // The two cursor callbacks are recorded as well; "pop" marks the end of a command's run
        // and comes before its failure box and its completion signal.
        m_runner->push_wait_cursor = [this] { m_events << u"push"_s; };
        m_runner->pop_wait_cursor = [this] { m_events << u"pop"_s; };
    }

    void cleanup()
    {
        // The runner goes before the bus it points to, and the bus before the recorders whose
        // events its slots write.
        m_runner.reset();
        // Let the released workers go before the bus does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_bus.reset();
        m_critical.reset();
        // The hooks are global and their lambdas capture this fixture, so they are emptied rather
        // than left set between tests.
        store_hooks::set_tab_visible({});
        store_hooks::set_select_tab({});
        // Any exception that reached the bus's hook fails the test here. A test that provokes one
        // on purpose must check m_failures and clear it before it returns.
        QCOMPARE(m_failures, QStringList());
    }

    void shown_lines_as_they_come()
    {
        const QString go = path(u"go"_s);
        // The script ends its lines in three ways: LF, CR LF and a lone CR. The octal bytes 303
        // 251 are the UTF-8 form of é. It then blocks until the file named by its first argument
        // exists, and its last output has no line end.
        const QString cmd = script(u"lines.sh"_s, "printf 'one\\n'\n"
                                                  "printf 'two\\r\\n'\n"
                                                  "printf 'three\\r'\n"
                                                  "printf 'caf\\303\\251\\n'\n"
                                                  "while [ ! -e \"$1\" ]; do sleep 0.05; done\n"
                                                  "printf 'last'\n");
        m_runner->run_external_command({cmd, go});
        // The lines arrive while the child still runs.
        QTRY_VERIFY(has_event(u"line:caf\u00e9"_s));
        QVERIFY(!has_event(u"line:last"_s));
        QFile marker(go);
        // Opening for writing creates the empty file the script is polling for, which lets it
        // print its last line and exit.
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QTRY_VERIFY(m_events.contains(u"pop"_s));
        // Each kind of line end arrives as a single "\n", while "last" arrives without one because
        // the script never wrote it. A shown command also brings its tab to the front and clears
        // the old results before the status line appears.
        const QStringList expected = {
            u"push"_s,
            u"tab:13:shown"_s,
            u"select:13"_s,
            u"clear"_s,
            u"status:Starting command: "_s % cmd % u" "_s % go,
            u"line:one\n"_s,
            u"line:two\n"_s,
            u"line:three\n"_s,
            u"line:caf\u00e9\n"_s,
            u"line:last"_s,
            u"status:Command completed with exit code 0"_s,
            u"pop"_s,
        };
        QCOMPARE(m_events, expected);
        // The runner still returns a worker thread after the command has ended.
        QVERIFY(m_runner->worker_thread());
    }

    // In quiet mode the output makes no "tab", "clear" or "line" events; it travels as bytes in
    // the completion payload, with stderr merged into stdout in the order written.
    void quiet_mode_bytes_and_payload()
    {
        const QString cmd = script(u"quiet.sh"_s, "printf 'bad <line>\\n'\nprintf 'err\\n' >&2\n"
                                                  "exit 1\n");
        m_runner->run_external_command_binary({cmd}, u"sig_first"_s, u"aux-1"_s);
        QTRY_VERIFY(has_event(u"done:"_s));
        // The box text is HTML, the payload raw. The output "bad <line>\nerr\n" becomes "bad
        // &lt;line&gt;<br>err<br>" in the box; two more breaks and "None" follow, which gives the
        // three breaks in a row. The payload keeps the brackets and newlines as they were.
        const QStringList expected = {
            u"push"_s,
            u"status:Starting command: "_s % cmd,
            u"status:Command completed with exit code 1"_s,
            u"pop"_s,
            u"box:ERROR: External command failed, exit code: 1<br>Command: "_s % cmd %
                u"<br><br>Stdout: bad &lt;line&gt;<br>err<br><br><br>None"_s,
            u"done:sig_first:1:aux-1|bytes(bad <line>\nerr\n)|none"_s,
        };
        QCOMPARE(m_events, expected);
    }

    void shown_failure_box()
    {
        const QString cmd = script(u"fails.sh"_s, "exit 2\n");
        m_runner->run_external_command({cmd, u"an argument"_s});
        QTRY_VERIFY(m_events.contains(u"pop"_s));
        // A shown command's output has gone to the results tab, and this script prints nothing, so
        // both output places read "None". Arguments are joined with plain spaces, so "an argument"
        // appears without quotes.
        QCOMPARE(box_event(), u"box:ERROR: External command failed, exit code: 2<br>Command: "_s %
                                  cmd % u" an argument<br><br>Stdout: None<br><br>None"_s);
        // With no completion signal or callback requested, nothing follows the box.
        QCOMPARE(m_events.last(), box_event());
    }

    // The callback hears the end after the failure box, may start the next command
    // from there, and a failure it throws goes to the bus's hook, not the event loop.
    void completion_callback_comes_last_and_may_chain()
    {
        const QString fails = script(u"fails.sh"_s, "exit 3\n");
        const QString next = script(u"next.sh"_s, "printf 'next\\n'\n");
        m_runner->run_external_command({fails}, [this, next](int rcode) {
            m_events << u"callback:"_s % QString::number(rcode);
            // Started from inside the first command's callback, so the runner must be ready for a
            // new command by the time it calls back.
            m_runner->run_external_command({next}, [this](int code) {
                m_events << u"callback:"_s % QString::number(code);
                throw std::runtime_error("from the callback");
            });
        });
        QTRY_VERIFY(m_events.contains(u"callback:0"_s));
        const qsizetype box = m_events.indexOf(box_event());
        // indexOf gives -1 when no box was recorded, so this check also guards the two positions
        // derived from it below.
        QVERIFY(box > 0);
        QCOMPARE(m_events.value(box + 1), u"callback:3"_s);
        QCOMPARE(m_events.value(box + 2), u"push"_s);
        QVERIFY(m_events.contains(u"line:next\n"_s));
        QCOMPARE(m_events.filter(u"callback:"_s), (QStringList{u"callback:3"_s, u"callback:0"_s}));
        QCOMPARE(m_failures.size(), 1);
        QVERIFY(m_failures.at(0).contains(u"from the callback"_s));
        // The exception was expected; left in the list it would fail the test in cleanup().
        m_failures.clear();
    }

    // A command replaced by the next one still calls back, with the code of its stop.
    void a_replaced_command_calls_back_with_its_stop()
    {
        const QString ready = path(u"ready-callback"_s);
        const QString first = script(u"slow.sh"_s, "touch \"$1\"\nsleep 30\n");
        const QString second = script(u"quick.sh"_s, "exit 0\n");
        QList<int> codes;
        m_runner->run_external_command({first, ready}, [&codes](int rcode) { codes << rcode; });
        // The script creates the file as its first act, so the replacement is sure to meet a
        // running command, not one still starting.
        QTRY_VERIFY(QFile::exists(ready));
        // Adding 100 tells the two callbacks apart in one list: the second command's exit code 0
        // is stored as 100, while the first stores its code unchanged.
        m_runner->run_external_command({second}, [&codes](int rcode) { codes << 100 + rcode; });
        // The limit is well under the script's 30 seconds of sleep, so the first command cannot
        // pass by simply finishing.
        QTRY_VERIFY_WITH_TIMEOUT(codes.size() == 2, 15000);
        // A command ended by a signal reports the negated signal number, here -15 for SIGTERM. The
        // replaced command calls back before its successor does.
        QCOMPARE(codes, (QList<int>{-15, 100}));
    }

    void second_command_stops_first_data()
    {
        QTest::addColumn<QByteArray>("first_body");
        QTest::addColumn<QString>("code");
        QTest::newRow("terminated") << QByteArray("touch \"$1\"\nsleep 30\n") << u"-15"_s;
        // The trap stands before the touch, so once the marker exists the terminate request is
        // already ignored and only SIGKILL, reported as -9, ends the script.
        QTest::newRow("ignores the terminate request, killed")
            << QByteArray("trap '' TERM\ntouch \"$1\"\nwhile :; do sleep 0.1; done\n") << u"-9"_s;
    }

    void second_command_stops_first()
    {
        QFETCH(QByteArray, first_body);
        QFETCH(QString, code);
        // The row's tag is part of the name because the directory is shared by the rows; a marker
        // left by the first row would end the wait of the second at once.
        const QString ready = path(u"ready-"_s % QString::fromLatin1(QTest::currentDataTag()));
        const QString first = script(u"first.sh"_s, first_body);
        const QString second = script(u"second.sh"_s, "printf 'hi\\n'\n");
        m_runner->run_external_command_binary({first, ready}, u"sig_first"_s, u"aux-1"_s);
        QTRY_VERIFY(QFile::exists(ready));
        m_runner->run_external_command_binary({second}, u"sig_second"_s, u"aux-2"_s);
        QTRY_VERIFY_WITH_TIMEOUT(has_event(u"done:sig_second"_s), 15000);

        // The first completes after the second has started, with its own values.
        QCOMPARE(m_events.value(0), u"push"_s);
        QCOMPARE(m_events.value(1),
                 QString(u"status:Starting command: "_s % first % u" "_s % ready));
        // The second command's cursor push and status come before the first one's completion
        // status, so the two runs overlap in the list. The pushes and pops still balance: two of
        // each.
        QCOMPARE(m_events.value(2), u"push"_s);
        QCOMPARE(m_events.value(3), QString(u"status:Starting command: "_s % second));
        QCOMPARE(m_events.value(4), QString(u"status:Command completed with exit code "_s % code));
        QCOMPARE(m_events.value(5), u"pop"_s);
        QVERIFY(m_events.value(6).startsWith(u"box:ERROR: External command failed, exit code: "_s %
                                             code % u"<br>Command: "_s % first));
        // "bytes()" means that output was captured and was empty, which differs from "none", where
        // the payload holds no value.
        QCOMPARE(m_events.value(7),
                 QString(u"done:sig_first:"_s % code % u":aux-1|bytes()|none"_s));
        QCOMPARE(m_events.mid(8),
                 (QStringList{u"status:Command completed with exit code 0"_s, u"pop"_s,
                              u"done:sig_second:0:aux-2|bytes(hi\n)|none"_s}));
    }

    // When the second command is refused, the first lives on and ends with 0 once released. When
    // it is replaced, it ends with -15. The last row shows that a finished build no longer blocks
    // a media command.
    void database_commands_are_not_stopped_data()
    {
        QTest::addColumn<QString>("first_name");  // the running command's name
        QTest::addColumn<QString>("second_name"); // the next command's name, "" for none
        QTest::addColumn<bool>("first_ended");    // the first had ended before the second
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("first_code");
        QTest::newRow("media command while a build runs")
            << u"build_tables"_s << QString() << false << true << u"0"_s;
        QTest::newRow("media command while the index comparison runs")
            << u"diff_index"_s << QString() << false << true << u"0"_s;
        QTest::newRow("a build replaces a running build")
            << u"build_tables"_s << u"build_tables"_s << false << false << u"-15"_s;
        QTest::newRow("the comparison replaces a running build")
            << u"build_tables"_s << u"diff_index"_s << false << false << u"-15"_s;
        QTest::newRow("media command once the build has ended")
            << u"build_tables"_s << QString() << true << false << u"0"_s;
    }

    void database_commands_are_not_stopped()
    {
        QFETCH(QString, first_name);
        QFETCH(QString, second_name);
        QFETCH(bool, first_ended);
        QFETCH(bool, refused);
        QFETCH(QString, first_code);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QString ready = path(u"ready-"_s % tag);
        const QString release = path(u"release-"_s % tag);
        // The script's arguments follow first_line below: $1 is the command name, $2 "--all", $3
        // "-x", $4 the ready file and $5 the release file. It signals through $4 and then runs
        // until $5 exists.
        const QString first =
            script(u"database.sh"_s, "touch \"$4\"\nwhile [ ! -e \"$5\" ]; do sleep 0.05; done\n");
        const QString second = script(u"media.sh"_s, "exit 0\n");
        // Local to the test, so the warning recorder lasts for one row only.
        std::optional<tw_test::MessageRecorder> warn;
        warn.emplace(tw_test::MessageBox::warn,
                     [this](const QString &text) { m_events << u"warn:"_s % text; });
        const QStringList first_line{first, first_name, u"--all"_s, u"-x"_s, ready, release};
        QVERIFY(m_runner->run_external_command_quiet(first_line, false, u"sig_first"_s));
        QTRY_VERIFY(QFile::exists(ready));
        QVERIFY(m_runner->database_command_running());
        if (first_ended) {
            tw_test::write_bytes(release);
            QTRY_VERIFY(has_event(u"done:sig_first:0"_s));
        }
        // Drops the first command's start events, and its completion if it has ended, so that the
        // refused branch can compare the entire list with a single warning.
        m_events.clear();

        const QStringList second_line = second_name.isEmpty()
                                            ? QStringList{second, u"in.mid"_s}
                                            : QStringList{second, second_name, u"--offset"_s};
        // The return value tells whether the command was accepted.
        QCOMPARE(m_runner->run_external_command_binary(second_line, u"sig_second"_s, u"aux"_s),
                 !refused);
        if (refused) {
            // Nothing of the second command: no cursor, no status, no completion.
            QCOMPARE(m_events,
                     QStringList{u"warn:"_s % fb_worker::refused_text(second_line, first_line)});
            QVERIFY(m_events.value(0).contains(u"A database command is running"_s));
            QVERIFY(m_runner->database_command_running());
            // The refusal has left the first command running; only this file lets it end by itself
            // with code 0.
            tw_test::write_bytes(release);
        } else {
            QVERIFY(m_events.filter(QRegularExpression(u"^warn:"_s)).isEmpty());
        }
        // When the first had already ended, its completion was waited for above and then cleared
        // from the list, so waiting again would time out. The closing colon keeps a code from
        // matching a longer one that starts with the same digits.
        if (!first_ended)
            QTRY_VERIFY_WITH_TIMEOUT(has_event(u"done:sig_first:"_s % first_code % u':'), 15000);
        if (!refused)
            QTRY_VERIFY(has_event(u"done:sig_second:0:aux"_s));
        // An absence cannot be waited for, so the event loop runs a little longer to give an
        // unwanted completion the chance to show up.
        QTest::qWait(50);
        QCOMPARE(has_event(u"done:sig_second"_s), !refused);
        tw_test::write_bytes(release);
    }

    void stop_ends_the_grandchild()
    {
        // The grandchild ignores the terminate request and outlives its parent; the
        // kill of the group still reaches it.
        const QString pid_file = path(u"grandchild.pid"_s);
        // exec replaces the subshell with sleep, so $! is the pid of the sleep itself, and the
        // ignored signal stays ignored across exec. The pid is written to a temporary name and
        // then renamed, so when the final name exists its content is complete.
        const QString cmd = script(u"parent.sh"_s, "(trap '' TERM; exec sleep 1000) &\n"
                                                   "echo $! > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n"
                                                   "wait\n");
        m_runner->run_external_command_binary({cmd, pid_file}, u"sig_first"_s);
        QTRY_VERIFY(QFile::exists(pid_file));
        QFile file(pid_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 pid = file.readAll().trimmed().toLongLong();
        // toLongLong gives 0 for text that is not a number, so this also catches an unreadable pid
        // file.
        QVERIFY(pid > 0);
        QVERIFY(!tw_test::process_ended(pid));

        m_runner->stop();
        QTRY_VERIFY(tw_test::process_ended(pid));
        // The code is that of the direct child, which ended on SIGTERM, even though its grandchild
        // needed the kill.
        QTRY_VERIFY(has_event(u"done:sig_first:-15:"_s));
    }

    // The codes follow the shell's convention: 127 for a program that is not found, 126 for one
    // that is found but cannot be executed.
    void command_that_cannot_start_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("code");
        QTest::newRow("missing, quiet") << u"missing"_s << false << u"127"_s;
        QTest::newRow("missing, shown") << u"missing"_s << true << u"127"_s;
        QTest::newRow("not executable") << u"plain"_s << false << u"126"_s;
    }

    void command_that_cannot_start()
    {
        QFETCH(QString, program);
        QFETCH(bool, show);
        QFETCH(QString, code);
        QString file = path(u"no-such-program"_s);
        if (program == u"plain"_s) {
            // QFile creates the file without execute permission, which is what makes this row fail
            // with 126 instead of 127.
            file = path(u"plain.txt"_s);
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("echo not a program\n");
        }
        m_runner->run_external_command_quiet({file, u"x"_s}, show, u"sig_first"_s, u"aux"_s);
        QTRY_VERIFY(has_event(u"done:sig_first"_s));
        QVERIFY(m_events.contains(u"status:Command completed with exit code "_s % code));
        QVERIFY(m_events.contains(u"pop"_s));
        QVERIFY(
            box_event().startsWith(u"box:ERROR: External command failed, exit code: "_s % code));
        const QString done = m_events.last();
        QVERIFY2(done.startsWith(u"done:sig_first:"_s % code % u":aux|"_s), qPrintable(done));
        // The start error takes the same route as output would: as a line in the results tab when
        // shown, leaving both payload places at "none", or as the captured bytes when quiet.
        if (show) {
            QVERIFY(has_event(u"line:ERROR: Cannot start command '"_s % file % u" x'"_s));
            QVERIFY(done.endsWith(u":aux|none|none"_s));
        } else {
            QVERIFY2(done.contains(u"|bytes(ERROR: Cannot start command '"_s % file % u" x'"_s),
                     qPrintable(done));
        }
    }

    void completion_name_not_registered()
    {
        // The bus's fatal error reaches its hook; nothing crosses the event loop.
        const QString cmd = script(u"ok.sh"_s, "exit 0\n");
        m_runner->run_external_command_binary({cmd}, u"sig_unknown"_s);
        QTRY_VERIFY(!m_failures.isEmpty());
        QCOMPARE(
            m_failures,
            QStringList{u"ERROR: At emit(): Signal 'sig_unknown' not registered in SigMan."_s});
        // The failure was expected, so it is removed before cleanup() checks the list.
        m_failures.clear();
    }
};

// The tests need an event loop for the worker's results and for the QTRY waits, but no GUI, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestFbWorker)
#include "test_fb_worker.moc"
