// The entry's dispatch, run as a child process of the real executable.

#include "tests/support/first_start.h"
#include "tests/support/run_tool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using tw_test::Run;
using tw_test::run_exe;
using tw_test::RunSetup;

// Runs the built executable as a child process and judges it by exit status, standard output and
// standard error. The first tests cover the first argument: unknown names, the converters with
// their folders, and the tools that work in the caller's directory. The later tests spoil a
// database or a configuration and watch what the start does with it. Each slot whose name ends in
// _data fills the rows for the slot named without that ending, which Qt Test then calls once per
// row. The tests share no members: those that need folders make temporary ones, so the order of
// the slots does not matter.
class TestTarnstart : public QObject {
    Q_OBJECT

private slots:
    void unexpected_command_data();
    void unexpected_command();
    void converter_arguments_data();
    void converter_arguments();
    void missing_converter_folder();
    void tool_runs_in_start_directory();
    void start_rebuilds_an_unusable_database_data();
    void start_rebuilds_an_unusable_database();
    void start_ends_with_1_after_a_fatal_error_data();
    void start_ends_with_1_after_a_fatal_error();
};

void TestTarnstart::unexpected_command_data()
{
    // The rows are near misses of real command names, so matching that ignored case, trimmed
    // blanks, stripped a path or accepted a prefix would fail here.
    QTest::addColumn<QString>("arg");
    QTest::newRow("option -c") << u"-c"_s;
    QTest::newRow("--help") << u"--help"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("other letter case") << u"Build_Tables"_s;
    QTest::newRow("leading ./") << u"./build_tables"_s;
    QTest::newRow("added extension") << u"do_user.exe"_s;
    QTest::newRow("prefix of a name") << u"do_"_s;
    QTest::newRow("trailing blank") << u"diff_index "_s;
}

void TestTarnstart::unexpected_command()
{
    QFETCH(QString, arg);
    // The second argument shows that only the first one is judged and quoted: the row "trailing
    // blank" expects 'diff_index ' with its blank inside the quotes, and the row "empty" expects
    // ''.
    const Run r = run_exe({arg, u"--all"_s});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, u"ERROR: Unexpected command '"_s % arg % u"' in tarnstart\n"_s);
    // This error belongs on standard output; the converters' errors below are looked for on
    // standard error.
    QCOMPARE(r.err, QString());
}

void TestTarnstart::converter_arguments_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("directories");
    QTest::addColumn<bool>("enough");
    const QList<std::pair<QString, QString>> converters = {
        {u"do_orvalle"_s, u"Orvalle"_s},
        {u"do_buffalo"_s, u"Buffalo"_s},
        {u"do_extractedindex"_s, u"ExtractedIndex"_s},
        {u"do_brenmoor"_s, u"Brenmoor"_s},
        {u"do_dunthorpe"_s, u"Dunthorpe"_s},
        {u"do_velk"_s, u"Velk"_s},
        {u"do_skrivarna"_s, u"Skrivarna"_s},
        {u"do_stompbox"_s, u"StompBox"_s},
        {u"do_user"_s, u"User"_s}};
    for (const auto &[command, folder] : converters) {
        // Counts on both sides of the limit of two: 0 and 1 are too few, 2 is just enough, and 3
        // shows that a surplus directory leads to the same result as two. Nine converters with
        // four counts give 36 rows.
        for (int n = 0; n <= 3; ++n) {
            QTest::addRow("%s with %d directories", qPrintable(command), n)
                << command << folder << n << (n >= 2);
        }
    }
}

// A converter runs in its folder under the package data; with fewer than its two
// directories it fails with one ERROR line. With them, the fixture has no
// configuration file, so the converter fails with one ERROR line naming the file in
// the first directory: status 1 either way, never the guard's line.
void TestTarnstart::converter_arguments()
{
    QFETCH(QString, command);
    QFETCH(QString, folder);
    QFETCH(int, directories);
    QFETCH(bool, enough);

    QTemporaryDir pkg;
    QVERIFY(pkg.isValid());
    const QString source_dir = pkg.path() % u"/Index-Sources/"_s % folder;
    // The source folder may be empty but has to exist; without it the run ends in the guard's
    // "ERROR in main()" line, which missing_converter_folder() checks.
    QVERIFY(QDir().mkpath(source_dir));
    QTemporaryDir dirs;
    QStringList args{command};
    for (int i = 0; i < directories; ++i) {
        // With n = 2 the arguments become the command, .../d0 and .../d1. Both directories exist
        // and are empty, so the lack of a configuration file is what the converter meets.
        const QString d = dirs.path() % u"/d"_s % QString::number(i);
        QVERIFY(QDir().mkpath(d));
        args << d;
    }
    const Run r =
        run_exe(args, RunSetup().env(u"TARNWICK_PACKAGE_DATA"_s, pkg.path()).cwd(dirs.path()));
    QCOMPARE(r.status, 1);
    // Dropping empty parts removes the one after the final newline, so a size of 1 means exactly
    // one line of text.
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    if (!enough) {
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(u"ERROR: "_s % command), qPrintable(r.err));
        QVERIFY2(lines.first().contains(u"configuration directory"_s), qPrintable(r.err));
    } else {
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(u"ERROR: "_s), qPrintable(r.err));
        // Finding d0 in the message, not d1, shows that the first directory is taken as the
        // configuration's.
        QVERIFY2(lines.first().contains(dirs.path() % u"/d0/tarnwick_qt.conf"_s),
                 qPrintable(r.err));
    }
    QVERIFY(!r.err.contains(u"ERROR in main()"_s));
}

void TestTarnstart::missing_converter_folder()
{
    QTemporaryDir pkg;
    QTemporaryDir dirs;
    // Two existing directories satisfy the argument count, which leaves the absent
    // Index-Sources/Velk under the package data as the cause of the failure.
    const Run r = run_exe({u"do_velk"_s, dirs.path(), dirs.path()},
                          RunSetup().env(u"TARNWICK_PACKAGE_DATA"_s, pkg.path()));
    QCOMPARE(r.status, 1);
    // The guard's line names an error type after this prefix; the test leaves the type open and
    // asks only that the folder's path is in the text.
    QVERIFY2(r.err.startsWith(u"ERROR in main() type: "_s), qPrintable(r.err));
    QVERIFY2(r.err.contains(pkg.path() % u"/Index-Sources/Velk"_s), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

// build_tables and diff_index run in the directory the process was started in:
// relative directories are found from there (a converter, which runs in its
// source's folder, gets them made absolute first).
void TestTarnstart::tool_runs_in_start_directory()
{
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    tw_test::make_first_start(cwd.filePath(u"conf"_s), cwd.filePath(u"data"_s));
    const QStringList dirs{u"-c"_s, u"conf"_s, u"-u"_s, u"data"_s};

    Run r = run_exe(QStringList{u"build_tables"_s} + dirs + QStringList{u"--canonical"_s},
                    RunSetup().cwd(cwd.path()));
    QVERIFY2(r.status == 0, qPrintable(r.out % r.err));
    // The check uses the full path, while the child was given just "data": the file is there only
    // if the child resolved the name from its own working directory.
    QVERIFY(QFileInfo::exists(cwd.filePath(u"data/Tarnwick.db"_s)));

    r = run_exe(QStringList{u"diff_index"_s} + dirs + QStringList{u"--list"_s, u"Harbour"_s},
                RunSetup().cwd(cwd.path()));
    QVERIFY2(r.status == 0, qPrintable(r.out % r.err));
    QCOMPARE(r.out, u"'Harbour Lights Fake Book'\n"_s);

    // From another folder the same relative names lead nowhere.
    QVERIFY(QDir(cwd.path()).mkdir(u"elsewhere"_s));
    r = run_exe(QStringList{u"diff_index"_s} + dirs + QStringList{u"--list"_s, u"Harbour"_s},
                RunSetup().cwd(cwd.filePath(u"elsewhere"_s)));
    QCOMPARE(r.status, 1);
    // The message quotes the directory as it was typed, 'conf', and not as an absolute path.
    QCOMPARE(r.out, u"Configuration directory 'conf' not found\n"_s);
}

void TestTarnstart::start_rebuilds_an_unusable_database_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("set_aside");
    QTest::newRow("not a database") << QByteArray(3000, '\x5a') << true;
    // SQLite accepts a file of zero bytes as an empty database, so this one is not refused and
    // nothing is expected to be set aside.
    QTest::newRow("no tables") << QByteArray() << false;
}

// A database file that SQLite refuses, or one without tables (a first build that
// was killed), is no database for the application: the next start builds it as if
// it were missing, and the builder keeps a refused file, with its WAL, beside it.
void TestTarnstart::start_rebuilds_an_unusable_database()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, set_aside);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.path() % u"/.config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home.path() % u"/.local/share"_s);
    // Options set in the environment of whoever runs the test could point the start at other
    // folders than those under the temporary home.
    env.remove(u"TARNWICK_QT_OPTIONS"_s);
    tw_test::RunSetup setup;
    setup.environment = env;
    // The first start makes the configuration, the data folder and a full build, so that
    // afterwards the database is the one thing spoilt.
    Run r = tw_test::run_first_start(setup.merged());
    QVERIFY2(r.status == 0, qPrintable(r.out.right(2000) % r.err.right(2000)));
    const QString db = home.path() % u"/.local/share/tarnwick_qt/Tarnwick.db"_s;
    // True only if every byte was taken; for the empty content that is 0 == 0. The file closes
    // when the lambda returns, so the child started later sees all of it.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    QVERIFY(write(db, content));
    QVERIFY(write(db % u"-wal"_s, "what the old file's log held"));

    r = tw_test::run_first_start(setup.merged());
    QVERIFY2(r.status == 0, qPrintable(r.out.right(2000) % r.err.right(2000)));
    QVERIFY2(r.out.contains(u" build_tables --all "_s), qPrintable(r.out));
    QVERIFY2(r.out.contains(u"Database build completed successfully."_s), qPrintable(r.out));
    QFile rebuilt(db);
    QVERIFY(rebuilt.open(QIODevice::ReadOnly));
    // The SQLite header is 15 characters and a zero byte; the length of 16 takes in the literal's
    // terminator.
    QCOMPARE(rebuilt.read(16), QByteArray("SQLite format 3", 16));
    // More than one page of SQLite's default size of 4096 bytes, so there is content beyond the
    // header page.
    QVERIFY(rebuilt.size() > 4096);
    if (set_aside) {
        QVERIFY2(r.out.contains(u"WARNING: The database file "_s % db % u" is not usable"_s),
                 qPrintable(r.out));
        QFile bad(db % u".bad"_s);
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), content);
        // SQLite finds a log by adding "-wal" to the database's name, so the kept log has to be
        // called .bad-wal to stay paired with the .bad file.
        QFile wal(db % u".bad-wal"_s);
        QVERIFY(wal.open(QIODevice::ReadOnly));
        QCOMPARE(wal.readAll(), QByteArray("what the old file's log held"));
    }

    // A sound database is left alone.
    r = tw_test::run_first_start(setup.merged());
    QCOMPARE(r.status, 0);
    QVERIFY2(!r.out.contains(u" build_tables --all "_s), qPrintable(r.out));
}

void TestTarnstart::start_ends_with_1_after_a_fatal_error_data()
{
    // How the first start's files are spoilt, and what the start's message says
    // ("{conf}" stands for the configuration file's path). A replacement is a list
    // of "from|to" pairs on the template's lines.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("said");
    // The text stops before the line number, so the rows do not depend on the length of the
    // template.
    const QString at_line = u"Error in configuration file '{conf}' at line "_s;
    QTest::newRow("a line that is no setting") << u"append:this is no setting\n"_s << at_line;
    QTest::newRow("a setting without a key") << u"append:= 3\n"_s << at_line;
    // Appended text lands in the last section of the file, so this row relies on that section
    // having a src key already.
    QTest::newRow("a duplicate key") << u"append:src = Usr\n"_s << at_line;
    QTest::newRow("a duplicate section") << u"append:[Source]\n"_s << at_line;
    QTest::newRow("mismatched brackets") << u"append:[[Velk]\n"_s << at_line;
    QTest::newRow("a section nested too deep") << u"append:[Top]\n[[[Deep]]]\n"_s << at_line;
    QTest::newRow("an unclosed quote") << u"append:x = 'open\n"_s << at_line;
    QTest::newRow("an unclosed triple quote") << u"append:x = '''open\n"_s << at_line;
    QTest::newRow("text after a quoted value") << u"append:x = 'a' b\n"_s << at_line;
    // The two characters U+00FF and U+00FE are written as Latin-1, which gives the bytes FF FE. As
    // UTF-8 they would become C3 BF C3 BE, which is valid text and no error.
    QTest::newRow("bytes that are not UTF-8") << u"append-bytes:\xff\xfe"_s << at_line;
    QTest::newRow("a folder in its place")
        << u"folder"_s << u"Configuration file '{conf}' is a folder, not a file"_s;
    QTest::newRow("a pipe in its place")
        << u"pipe"_s << u"Configuration file '{conf}' is not a regular file"_s;
    QTest::newRow("a link that leads nowhere")
        << u"dangling"_s << u"Configuration file '{conf}' is a link to '"_s;
    QTest::newRow("a link loop") << u"loop"_s << u"Configuration file '{conf}' cannot be reached"_s;
    QTest::newRow("no Host section")
        << u"replace:[Host]\n|[Hosts]\n"_s << u"{conf} has no 'Host' section"_s;
    // Two pairs, parted by the semicolon: the host's own subsection and the prototype both have to
    // go for this message to appear.
    QTest::newRow("no host subsection and no prototype")
        << u"replace:[[ProtoHostnameSection]]|[[Prototype]];[[{host}]]|[[elsewhere]]"_s
        << u"{conf} has no 'ProtoHostnameSection' in its 'Host' section"_s;
    QTest::newRow("no Source section")
        << u"replace:[Source]\n|[Sources]\n"_s << u"tarnwick_qt.conf has no 'Source' section"_s;
    // Nothing follows the bar, so the whole line, with its newline, is deleted.
    QTest::newRow("a source without src")
        << u"replace:src = Orv\n|"_s << u"tarnwick_qt.conf missing 'src' for Orvalle"_s;
    QTest::newRow("a missing setting")
        << u"replace:select_limit = 50\n|"_s << u"'{conf}' is missing 'select_limit' setting"_s;
    QTest::newRow("no System section")
        << u"replace:[System]\n|[Systems]\n"_s << u"'{conf}' is missing 'System' setting"_s;
    QTest::newRow("a file in place of the user data folder")
        << u"data-file"_s << u"Cannot create the user data directory"_s;
    QTest::newRow("a file in place of the configuration folder")
        << u"conf-file"_s << u"A file with the same name as the configuration directory"_s;
}

// Every fatal error of the start's configuration ends the start with 1, with a
// message that says what is wrong; none of them is taken for a successful start.
// The start runs as the program runs it for a user: in a home of its own, the two
// folders given by TARNWICK_QT_OPTIONS.
void TestTarnstart::start_ends_with_1_after_a_fatal_error()
{
    QFETCH(QString, change);
    QFETCH(QString, said);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString conf = home.filePath(u"conf"_s);
    const QString data = home.filePath(u"data"_s);
    const QString host = tw_test::make_first_start(conf, data);
    const QString file = conf % u"/tarnwick_qt.conf"_s;
    const QByteArray native = QFile::encodeName(file);

    const QString how = change.section(u':', 0, 0);
    // Everything after the first colon, so further colons in the text survive: "append:= 3\n"
    // gives "append" and "= 3\n". A change without a colon, such as "folder", gives an empty text.
    const QString what = change.section(u':', 1);
    QFile f(file);
    if (how == u"append"_s || how == u"append-bytes"_s) {
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.write(how == u"append"_s ? what.toUtf8() : what.toLatin1()) > 0);
        f.close();
    } else if (how == u"replace"_s) {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        for (const QString &pair : what.split(u';')) {
            const QString from = pair.section(u'|', 0, 0).replace(u"{host}"_s, host);
            // If the template no longer holds the text, the row stops here instead of starting on
            // an unspoilt configuration.
            QVERIFY2(text.contains(from), qPrintable(from));
            text.replace(from, pair.section(u'|', 1));
        }
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.write(text.toUtf8()) > 0);
        f.close();
    } else if (how == u"folder"_s) {
        QVERIFY(f.remove() && QDir().mkpath(file));
    } else if (how == u"pipe"_s) {
        QVERIFY(f.remove());
        // A plain open for reading would block on this pipe, since nothing writes to it.
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (how == u"dangling"_s) {
        QVERIFY(f.remove() && QFile::link(conf % u"/gone"_s, file));
    } else if (how == u"loop"_s) {
        // The link's target is its own path, so resolving it never ends at a file.
        QVERIFY(f.remove() && QFile::link(file, file));
    } else if (how == u"data-file"_s) {
        QVERIFY(QDir(data).removeRecursively());
        QFile in_the_way(data);
        // Opening for writing creates the empty file, which stays on disk after the object is gone
        // and occupies the folder's name.
        QVERIFY(in_the_way.open(QIODevice::WriteOnly));
    } else if (how == u"conf-file"_s) {
        QVERIFY(QDir(conf).removeRecursively());
        QFile in_the_way(conf);
        QVERIFY(in_the_way.open(QIODevice::WriteOnly));
    }

    const Run r = tw_test::run_first_start(
        RunSetup()
            .env(u"HOME"_s, home.path())
            .env(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s))
            .env(u"XDG_DATA_HOME"_s, home.filePath(u".local/share"_s))
            .env(u"TARNWICK_QT_OPTIONS"_s, u"-c "_s % conf % u" -u "_s % data)
            .merged());
    QVERIFY2(r.status == 1, qPrintable(QString::number(r.status) % u'\n' % r.out));
    // The rows are written before the temporary home exists, so the real path can be filled in
    // only now.
    said.replace(u"{conf}"_s, file);
    QVERIFY2(r.out.contains(said), qPrintable(r.out));
    // The start has to stop before it launches a build on a configuration it rejected.
    QVERIFY2(!r.out.contains(u" build_tables --all "_s), qPrintable(r.out));
}

// This variant creates no application object, so nothing in these tests may count on one.
QTEST_APPLESS_MAIN(TestTarnstart)
#include "test_tarnstart.moc"
