// Starts and conversions that are killed part-way, as a user's machine kills them
// (a crash, a power button, kill -9), and the start that comes after: nothing that
// an interrupted run left may pass for finished work. The first start runs the
// conversion and then the build as children of its own; each runs in a session of
// its own, so these tests find them by their command lines, which name the test's
// home folder. The start is the application's "Check configuration" step, run by the
// first-start driver with its windows answered (tests/support/first_start_driver.cpp).

#include "core/tw_io.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/run_tool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A home folder of its own for the starts of one case: the start finds its
// configuration and user data folders from it, as it does for a user.
class Home {
public:
    Home() { QVERIFY(m_dir.isValid()); }
    QString path() const { return m_dir.path(); }
    QString conf() const { return m_dir.path() % u"/.config/tarnwick_qt"_s; }
    QString data() const { return m_dir.path() % u"/.local/share/tarnwick_qt"_s; }
    QString music_index() const { return data() % u"/Music-Index"_s; }
    // The mark that a conversion run leaves when it has run to its end.
    QString finished_mark() const { return music_index() % u"/.conversion-finished"_s; }
    bool conversion_finished() const { return QFileInfo(finished_mark()).isFile(); }

    QProcessEnvironment environment(const QString &package_data) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, path());
        env.insert(u"XDG_CONFIG_HOME"_s, path() % u"/.config"_s);
        env.insert(u"XDG_DATA_HOME"_s, path() % u"/.local/share"_s);
        env.insert(u"TARNWICK_PACKAGE_DATA"_s, package_data);
        env.remove(u"TARNWICK_QT_OPTIONS"_s);
        return env;
    }

private:
    QTemporaryDir m_dir;
};

// A start without arguments, run to its end.
tw_test::Run start(const Home &home, const QString &package_data)
{
    tw_test::RunSetup setup;
    setup.environment = home.environment(package_data);
    return tw_test::run_first_start(setup.merged());
}

// The book files of a Music-Index folder, the hidden ones not counted.
QStringList book_files(const Home &home)
{
    return QDir(home.music_index()).entryList(QDir::Files, QDir::Name);
}

// The number of index entries in the start's SQLite database; -1 when it has none.
int title_count(const Home &home)
{
    const QString name = u"kill-loop "_s % home.path();
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(home.data() % u"/Tarnwick.db"_s);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(u"select count(*) from titles"_s) && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

// The signals waiting for a process (its own and its thread group's).
quint64 pending_signals(qint64 pid)
{
    const QString status = tw_test::read_text(u"/proc/"_s % QString::number(pid) % u"/status"_s);
    quint64 pending = 0;
    for (const QString &line : status.split(u'\n')) {
        if (line.startsWith(u"SigPnd:"_s) || line.startsWith(u"ShdPnd:"_s))
            pending |= line.section(u':', 1).trimmed().toULongLong(nullptr, 16);
    }
    return pending;
}

// The state letter of a process ("R", "S", "T" for stopped, "Z" for a zombie...);
// empty when it is gone.
QString process_state(qint64 pid)
{
    const QString status = tw_test::read_text(u"/proc/"_s % QString::number(pid) % u"/status"_s);
    for (const QString &line : status.split(u'\n')) {
        if (line.startsWith(u"State:"_s))
            return line.section(u':', 1).trimmed().left(1);
    }
    return QString();
}

// Stops a process and waits until it is stopped; false when it ended first.
bool stop_process(qint64 pid)
{
    ::kill(static_cast<pid_t>(pid), SIGSTOP);
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const QString state = process_state(pid);
        if (state == u"T"_s)
            return true;
        if (state.isEmpty() || state == u"Z"_s || state == u"X"_s)
            return false;
        QThread::msleep(1);
    }
    return false;
}

// A converter of the home's conversion: a process whose arguments name the home's
// configuration folder and a converter command.
bool is_converter(qint64 pid, const Home &home)
{
    QFile cmdline(u"/proc/"_s % QString::number(pid) % u"/cmdline"_s);
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    return args.size() > 2 && args[1].startsWith("do_") && args[2] == home.conf().toUtf8();
}

} // namespace

class TestKillLoop : public QObject {
    Q_OBJECT

    // A generated data set of a few thousand rows per source, large enough that a
    // kill at a random moment lands in the conversion or the build as often as not,
    // and what an uninterrupted first start makes of it.
    QTemporaryDir m_set_dir;
    QString m_package_data;
    QStringList m_reference_books;
    int m_reference_titles = -1;
    qint64 m_reference_ms = 0;

private slots:
    void initTestCase();
    void killed_builder_leaves_no_converter_and_is_converted_again();
    void finished_conversion_with_failures_is_not_repeated();
    void first_start_killed_at_random_moments();
};

void TestKillLoop::initTestCase()
{
    QVERIFY(m_set_dir.isValid());
    const tw_test::Run gen = tw_test::run_program(
        QStringLiteral(TW_GEN_SYNTHETIC),
        {u"--out"_s, m_set_dir.path(), u"--rows"_s, u"1000"_s, u"--seed"_s, u"12"_s,
         u"--template"_s, QStringLiteral(TW_SOURCE_DIR "/resources/tarnwick.conf.proto")});
    QVERIFY2(gen.status == 0, qPrintable(gen.err));
    m_package_data = m_set_dir.path() % u"/package-data"_s;

    Home home;
    QElapsedTimer clock;
    clock.start();
    const tw_test::Run r = start(home, m_package_data);
    m_reference_ms = clock.elapsed();
    QVERIFY2(r.status == 0, qPrintable(r.out.right(3000)));
    // The mark of the finished conversion is no book file for the builder.
    QVERIFY(home.conversion_finished());
    QVERIFY2(!r.out.contains(u"names no configured index source"_s), qPrintable(r.out));
    m_reference_books = book_files(home);
    m_reference_titles = title_count(home);
    QVERIFY(m_reference_books.size() > 100);
    QVERIFY(m_reference_titles > 1000);
}

// A builder killed while one of its converters runs takes the converter with it
// (the converter is stopped first, so that it cannot end on its own before the
// builder's end reaches it). The run took the folder's mark away when it began,
// so the next start converts again and gets every book.
void TestKillLoop::killed_builder_leaves_no_converter_and_is_converted_again()
{
    Home home;
    tw_test::Run r = start(home, m_package_data);
    QVERIFY2(r.status == 0, qPrintable(r.out.right(3000)));
    QVERIFY(home.conversion_finished());

    tw_io::ChildOptions options;
    options.environment = home.environment(m_package_data);
    options.output_file = home.path() % u"/builder.log"_s;
    tw_io::Child builder(options);
    QVERIFY(builder.start(QStringLiteral(TW_EXE), {u"build_tables"_s, u"--convert_raw"_s, u"-c"_s,
                                                   home.conf(), u"-u"_s, home.data()}));
    qint64 converter = 0;
    const QDeadlineTimer deadline(60'000);
    while (converter == 0 && builder.process().state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        for (const qint64 pid : tw_test::processes_with_argument(home.conf())) {
            if (!is_converter(pid, home))
                continue;
            // It may end between the look and the stop.
            if (stop_process(pid)) {
                converter = pid;
                break;
            }
        }
    }
    const auto cleanup = qScopeGuard([&home] { tw_test::kill_processes_with(home.path()); });
    QVERIFY2(converter != 0, "no converter was seen running");
    QVERIFY(!home.conversion_finished());

    builder.signal_group(SIGKILL);
    builder.process().waitForFinished(-1);
    // The builder's end has reached the converter: a stop is waiting for it.
    QVERIFY2(pending_signals(converter) & (quint64{1} << (SIGTERM - 1)),
             "the converter was not told that its builder has gone");
    ::kill(static_cast<pid_t>(converter), SIGCONT);
    QVERIFY2(tw_test::wait_for_no_process_with(home.path(), 10'000),
             "a converter is still running after its builder was killed");

    r = start(home, m_package_data);
    QVERIFY2(r.status == 0, qPrintable(r.out.right(3000)));
    QVERIFY2(r.out.contains(u"BOX: The music index directory "_s % home.music_index() %
                            u" holds a conversion that did not finish."_s),
             qPrintable(r.out.left(3000)));
    QVERIFY2(r.out.contains(u"Music-Index build completed successfully."_s),
             qPrintable(r.out.right(3000)));
    QVERIFY(home.conversion_finished());
    QCOMPARE(book_files(home), m_reference_books);
}

// A conversion that ran to its end is not run again at the next start, even when
// one of its sources failed: the failure is reported, and the user repeats the
// conversion from the menus.
void TestKillLoop::finished_conversion_with_failures_is_not_repeated()
{
    // A copy, since the converters write their prototype files into the package.
    Home home;
    const QString shipped = home.path() % u"/package-data"_s;
    QVERIFY(tw_test::copy_tree(QStringLiteral(TW_SOURCE_DIR "/package-data"), shipped));
    tw_test::Run r = start(home, shipped);
    QVERIFY2(r.status == 0, qPrintable(r.out.right(3000)));
    QVERIFY(tw_test::replace_in_file(home.conf() % u"/tarnwick_qt.conf"_s, u"[[Velk]]"_s,
                                     u"[[Broken]]\nsrc = Brk\nfolder = Broken\n"
                                     u"command = ./do_nonesuch\n\n[[Velk]]"_s));
    QVERIFY(QFile::remove(home.finished_mark()));

    r = start(home, shipped);
    QVERIFY2(r.out.contains(u"ERROR: Conversion failed for 1 of 10 sources: Broken\n\n"
                            u"Music-Index build failed\n"_s) &&
                 r.out.contains(u"\nReturned exit code: 1\n"_s),
             qPrintable(r.out.right(3000)));
    // The box that names the source that failed.
    QVERIFY2(r.out.contains(u"BOX: "_s) && r.out.contains(u"Broken"_s),
             qPrintable(r.out.right(3000)));
    QVERIFY(home.conversion_finished());

    r = start(home, shipped);
    QVERIFY2(r.status == 0, qPrintable(r.out.right(3000)));
    QVERIFY2(!r.out.contains(u"Processing: "_s), qPrintable(r.out));
}

// The first start killed at a random moment (with every process it started), then
// started again as the user would: the database that the next start leaves holds
// every index entry of an uninterrupted first start, whatever the moment was. The
// seed is printed; TW_KILL_LOOP_SEED repeats a run.
void TestKillLoop::first_start_killed_at_random_moments()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("TW_KILL_LOOP_SEED").toUInt(&given);
    const quint32 used = given ? seed : QRandomGenerator::global()->generate();
    QRandomGenerator random(used);
    qInfo("kill loop seed %u (TW_KILL_LOOP_SEED=%u repeats this run); an uninterrupted first "
          "start took %lld ms",
          used, used, m_reference_ms);

    const int rounds = 8 + random.bounded(5);
    for (int round = 1; round <= rounds; ++round) {
        Home home;
        const int delay_ms = random.bounded(static_cast<int>(m_reference_ms) + 1);
        {
            tw_io::ChildOptions options;
            options.environment = home.environment(m_package_data);
            options.output_file = home.path() % u"/killed-start.log"_s;
            tw_io::Child killed(options);
            QVERIFY(killed.start(QStringLiteral(TW_FIRST_START_DRIVER), {}));
            killed.process().waitForFinished(delay_ms);
            killed.signal_group(SIGKILL);
            killed.process().waitForFinished(-1);
        }
        // The start's children end with it; the next start must not meet one.
        const bool none_left = tw_test::wait_for_no_process_with(home.path(), 10'000);
        if (!none_left)
            tw_test::kill_processes_with(home.path());
        const QString where = u"seed "_s % QString::number(used) % u", round "_s %
                              QString::number(round) % u", killed after "_s %
                              QString::number(delay_ms) % u" ms"_s;
        QVERIFY2(none_left,
                 qPrintable(where % u": a child of the killed start is still running"_s));

        const tw_test::Run r = start(home, m_package_data);
        QVERIFY2(r.status == 0, qPrintable(where % u'\n' % r.out.right(3000)));
        QVERIFY2(title_count(home) == m_reference_titles,
                 qPrintable(where % u": "_s % QString::number(title_count(home)) %
                            u" titles, not "_s % QString::number(m_reference_titles) % u'\n' %
                            r.out.right(3000)));
        QVERIFY2(book_files(home) == m_reference_books,
                 qPrintable(where % u": the Music-Index folder differs"_s));
        qInfo("%s: the next start ended with every title", qPrintable(where));
    }
}

QTEST_GUILESS_MAIN(TestKillLoop)
#include "test_kill_loop.moc"
