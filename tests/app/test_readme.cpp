// Every command that README.md shows in its example blocks, read from the README at
// test time and run in a shell of its own, with a temporary home folder and the
// built executable in place of build/dev/tarnwick_qt, so that an example that no
// longer works fails here before a newcomer meets it.
//
// Left out, each with its reason in the test's output:
//  - `bash scripts/run` and `bash scripts/test` (and make): they install the
//    packages and build the tree (this test runs on the built tree and is itself
//    part of the test command);
//  - install and build commands (scripts/install-deps.sh, cmake): the same;
//  - a start of the graphical application (`tarnwick_qt` without arguments, with
//    or without `TARNWICK_QT_OPTIONS=...`), which opens a window and waits for its
//    user.
// Commands on the demo set (build/dev/demo) run on a set that the test makes with
// the same generator.
// The examples come after the run command, whose last step, the program's first start,
// makes the configuration and user data folders and runs build_tables
// --convert_raw and build_tables --all. The test makes the same state with the
// first-run code and those two commands, since a start without arguments will open
// a window too.

#include "tests/support/files.h"
#include "tests/support/first_start.h"
#include "tests/support/run_tool.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using tw_test::Run;
using tw_test::RunSetup;

namespace {

// The lines of the README's fenced shell blocks (sh, bash, shell), without blank
// and comment lines.
QStringList example_commands()
{
    const QString readme = tw_test::read_text(QStringLiteral(TW_SOURCE_DIR "/README.md"));
    QStringList commands;
    bool in_fence = false;
    bool shell = false;
    for (const QString &raw : readme.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"```"_s)) {
            in_fence = !in_fence;
            const QString language = line.mid(3).trimmed();
            shell = in_fence &&
                    (language == u"sh"_s || language == u"bash"_s || language == u"shell"_s);
            continue;
        }
        if (shell && !line.isEmpty() && !line.startsWith(u'#'))
            commands << line;
    }
    return commands;
}

// Why a command is not run, or nothing for a command that is.
std::optional<QString> reason_to_leave_out(const QString &command)
{
    static const QRegularExpression make(u"^(make\\s|bash\\s+scripts/(run|test)\\b)"_s);
    static const QRegularExpression setup(u"^(sudo\\s+)?(bash\\s+)?(scripts/install-deps\\.sh|"
                                          "apt(-get)?\\s|cmake\\s)"_s);
    static const QRegularExpression gui_start(
        u"^(TARNWICK_QT_OPTIONS=.*\\s)?(\\S*/)?tarnwick_qt\\s*$"_s);
    if (make.match(command).hasMatch())
        return u"make installs and builds first; this test runs on the built tree"_s;
    if (setup.match(command).hasMatch())
        return u"an install or build command"_s;
    if (gui_start.match(command).hasMatch())
        return u"starts the graphical application, which opens a window"_s;
    return std::nullopt;
}

} // namespace

class TestReadme : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    QString demo_dir() const { return m_home.filePath(u"demo"_s); }

    RunSetup in_home() const
    {
        RunSetup setup;
        setup.env(u"HOME"_s, m_home.path())
            .env(u"XDG_CONFIG_HOME"_s, m_home.filePath(u".config"_s))
            .env(u"XDG_DATA_HOME"_s, m_home.filePath(u".local/share"_s))
            .cwd(m_home.path());
        setup.environment->remove(u"TARNWICK_PACKAGE_DATA"_s);
        return setup;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        const Run demo = tw_test::run_program(QStringLiteral(TW_MAKE_DEMO),
                                              {u"--exe"_s, QStringLiteral(TW_EXE), demo_dir()});
        QVERIFY2(demo.status == 0, qPrintable(demo.out % demo.err));
        tw_test::make_first_start(m_home.filePath(u".config/tarnwick_qt"_s),
                                  m_home.filePath(u".local/share/tarnwick_qt"_s));
        for (const QString &job : {u"--convert_raw"_s, u"--all"_s}) {
            const Run r = tw_test::run_exe({u"build_tables"_s, job}, in_home());
            QVERIFY2(r.status == 0, qPrintable(job % u": "_s % r.out.right(1000) % r.err));
        }
    }

    // The README shows examples, and this test runs some of them: a change of the
    // block markup must not leave the test with nothing to do.
    void examples_found()
    {
        const QStringList commands = example_commands();
        QVERIFY2(!commands.isEmpty(), "no example block found in README.md");
        const auto runnable = std::count_if(commands.begin(), commands.end(), [](const QString &c) {
            return !reason_to_leave_out(c);
        });
        QVERIFY2(runnable > 0, qPrintable(commands.join(u'\n')));
    }

    void example_data()
    {
        QTest::addColumn<QString>("command");
        for (const QString &command : example_commands())
            QTest::newRow(qPrintable(command)) << command;
    }

    // A command runs to a status of 0 and prints something: an example that shows
    // nothing shows a reader nothing.
    void example()
    {
        QFETCH(QString, command);
        if (const std::optional<QString> reason = reason_to_leave_out(command))
            QSKIP(qPrintable(u"left out: "_s % *reason));
        QString line = command;
        line.replace(QRegularExpression(u"(^|[\\s;&|(=\"'])(\\./)?build/dev/demo\\b"_s),
                     u"\\1"_s % demo_dir());
        line.replace(QRegularExpression(u"(^|[\\s;&|(])(\\./)?build/dev/tarnwick_qt\\b"_s),
                     u"\\1'"_s % QStringLiteral(TW_EXE) % u"'"_s);
        const Run r = tw_test::run_program(u"sh"_s, {u"-c"_s, line}, in_home());
        QVERIFY2(r.status == 0,
                 qPrintable(u"status "_s % QString::number(r.status) % u"\n"_s % r.out % r.err));
        QVERIFY2(!r.out.trimmed().isEmpty(), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestReadme)
#include "test_readme.moc"
