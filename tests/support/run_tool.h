#pragma once

// Runs a child process for a test: our own executable (a command tool, a converter)
// or a helper program (sox, cp, the benchmark generator). Every child goes through
// tw_io::run_child, which starts it as the leader of a process group of its own, so
// a child that outlives the one time limit is killed together with everything it
// started, and the test goes on with a failure instead of hanging.

#include "core/tw_io.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <optional>
#include <utility>

namespace tw_test {

// The time limit of every child of a test. It is far above what the slowest child
// takes under the sanitizers, and below the test's own limit in CTest, so that the
// report names the child that hung.
inline constexpr int child_timeout_ms = 300'000;

// How a child is run: its environment (the test's own, with changes), its working
// directory, whether standard error is merged into standard output, and what it
// reads on standard input.
struct RunSetup {
    std::optional<QProcessEnvironment> environment;
    QString working_directory;
    bool merge_channels = false;
    QByteArray input;

    // Sets one variable on top of the test's environment.
    RunSetup &env(const QString &name, const QString &value)
    {
        if (!environment)
            environment = QProcessEnvironment::systemEnvironment();
        environment->insert(name, value);
        return *this;
    }
    RunSetup &cwd(const QString &directory)
    {
        working_directory = directory;
        return *this;
    }
    RunSetup &merged()
    {
        merge_channels = true;
        return *this;
    }
};

struct Run {
    // The exit code, or the signal negated for a child that was killed; -1 when it
    // never started.
    int status = -1;
    bool timed_out = false;
    QString out; // with standard error when the channels were merged
    QString err;
};

inline Run run_program(const QString &program, const QStringList &args, const RunSetup &setup = {})
{
    tw_io::RunOptions options;
    options.timeout_ms = child_timeout_ms;
    options.input = setup.input;
    options.child.merge_channels = setup.merge_channels;
    options.child.working_directory = setup.working_directory;
    options.child.environment = setup.environment;
    const tw_io::ChildResult child = tw_io::run_child(program, args, options);
    if (!child.started)
        qWarning("%s could not be started: %s", qPrintable(program), qPrintable(child.error));
    if (child.timed_out)
        qWarning("%s %s was killed after %d s", qPrintable(program), qPrintable(args.join(u' ')),
                 child_timeout_ms / 1000);
    Run run;
    run.status = child.started ? child.status : -1;
    run.timed_out = child.timed_out;
    run.out = QString::fromUtf8(child.out);
    run.err = QString::fromUtf8(child.err);
    return run;
}

// The executable under test with the given arguments (the first one names the tool).
inline Run run_exe(const QStringList &args, const RunSetup &setup = {})
{
    return run_program(QStringLiteral(TW_EXE), args, setup);
}

#ifdef TW_FIRST_START_DRIVER
// The graphical start-up's "Check configuration" step in a process of its own
// (tests/support/first_start_driver.cpp): every box and output window it opens is
// answered as a user who goes on would, and what each showed is printed ("BOX: ",
// "POPUP: " and the command, then the window's text).
inline Run run_first_start(const RunSetup &setup = {})
{
    return run_program(QStringLiteral(TW_FIRST_START_DRIVER), {}, setup);
}
#endif

} // namespace tw_test
