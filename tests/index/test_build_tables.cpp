// The table builder as a command: child processes of our own executable on a
// configuration and user data folder made by the first-run code, plus the step plan
// and the execute wrapper in process, the latter on SQLite and on the private
// MariaDB server (TW_USES_MYSQL: scripts/test-services start must have run).

#include "core/Store.h"
#include "core/fb_db.h"
#include "core/tw_constants.h"
#include "core/tw_gzip.h"
#include "index/build_tables/build_tables.h"
#include "index/fb_music_index.h"
#include "tests/support/capture_streams.h"
#include "tests/support/db_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/first_start.h"
#include "tests/support/run_tool.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

using Plan = std::vector<build_tables::PlannedStep>;
// QTest keeps its data columns as QVariant values, so addColumn<Plan> and QFETCH(Plan, ...) in the
// step plan test need the type registered as a metatype.
Q_DECLARE_METATYPE(Plan)

namespace {

using tw_test::replace_in_file;
using tw_test::Run;

// Puts the subcommand name in front of the arguments, so that a test lists only the options it is
// about. The working directory matters only to the test of a relative "-c".
Run run_tool(const QStringList &args, const QString &cwd = {})
{
    return tw_test::run_exe(QStringList{u"build_tables"_s} + args, tw_test::RunSetup().cwd(cwd));
}

// An unreadable file gives a marker text instead of empty bytes, so a comparison that fails tells
// an absent file from an empty one.
QByteArray bt_read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Turns literal pairs into planned steps: the flag is the step's name without dashes, and the bool
// is its list_missing mark.
Plan plan(std::initializer_list<std::pair<const char *, bool>> steps)
{
    Plan out;
    for (const auto &[flag, list] : steps)
        out.push_back({QString::fromLatin1(flag), list});
    return out;
}

// Everything a SQLite database holds: each schema entry, then each table's rows,
// sorted (a NULL shows as "NULL", so that it differs from empty text).
QStringList database_content(const QString &file)
{
    auto conn = DbConnection::open_sqlite(file);
    DbCursor *c = conn->cursor(false);
    // The fixed order makes two listings of the same database equal, which the comparison before
    // and after a refused build depends on.
    c->execute(u"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"_s);
    QStringList content;
    QStringList tables;
    for (const DbRow &row : c->fetchall()) {
        QStringList fields;
        for (const QVariant &v : row.values())
            fields << (v.isNull() ? u"NULL"_s : v.toString());
        content << fields.join(u" | "_s);
        // Indexes and other entries have no rows to select, so only names of type "table" are kept
        // for the second loop.
        if (row.value(0).toString() == u"table"_s)
            tables << row.value(1).toString();
    }
    for (const QString &table : tables) {
        // A table name cannot be bound as a parameter, so it is placed in the text as a quoted
        // identifier.
        c->execute(u"SELECT * FROM \""_s % table % u"\""_s);
        QStringList rows;
        for (const DbRow &row : c->fetchall()) {
            QStringList fields;
            for (const QVariant &v : row.values())
                fields << (v.isNull() ? u"NULL"_s : v.toString());
            rows << table % u": "_s % fields.join(u" | "_s);
        }
        // A SELECT without ORDER BY promises no row order. The sort keeps a mere change of order
        // from looking like a change of content.
        rows.sort();
        content << rows;
    }
    return content;
}

// The order that "--all" must give, with each step once and no step marked to list. The braces'
// backing array lives as long as this namespace-scope list, so plan() can read it from several
// tests.
const std::initializer_list<std::pair<const char *, bool>> all_steps = {
    {"src_priority", false},    {"midi", false},
    {"chordpro", false},        {"jjazz", false},
    {"music_files", false},     {"offset", false},
    {"local2canon", false},     {"canonical", false},
    {"canon2file", false},      {"page_count", false},
    {"titles_distinct", false}, {"titles", false},
    {"title2youtube", false},   {"audio_files", false}};

} // namespace

// Most tests start the tool as a child process and judge it by its exit status, its two output
// streams and the files it leaves. The step plan, the execute wrapper and the lost transaction are
// tested in process. initTestCase prepares one configuration and data folder, and tests that
// change or build something work on a copy of it from copy_fixture, so that they do not depend on
// each other's order.
class TestBuildTables : public QObject {
    Q_OBJECT

private:
    // Holds the prepared folders and the copies made from them; QTemporaryDir removes the whole
    // tree when the test object goes.
    QTemporaryDir m_dir;
    // Set in initTestCase, like the two members after it. Tests read this folder or copy it, and
    // edit only the copies.
    QString m_conf;
    QString m_data;
    // Names the "[[...]]" section of tarnwick_qt.conf that belongs to this machine; failed_checks
    // renames that section to provoke the error.
    QString m_hostname;
    QString db_file() const { return m_data % u"/Tarnwick.db"_s; }

    // A fresh copy of the prepared folders, so that a test may damage its own.
    std::pair<QString, QString> copy_fixture(const QString &name)
    {
        // The name must be new for each call: "cp -a" onto a folder that already exists would put
        // the copy inside it, as conf/conf, and leave the old files in use.
        const QString base = m_dir.filePath(name);
        const auto copy = [](const QString &from, const QString &to) {
            return tw_test::run_program(u"cp"_s, {u"-a"_s, from, to}).status == 0;
        };
        // cp does not make missing parent folders, so the base has to exist first.
        QDir().mkpath(base);
        // A failed copy only prints a warning, because QVERIFY cannot be used in a function that
        // returns a value. The paths are returned all the same, and the caller's own checks have
        // to fail on them.
        if (!copy(m_conf, base % u"/conf"_s) || !copy(m_data, base % u"/data"_s))
            qWarning("copying the fixture failed");
        return {base % u"/conf"_s, base % u"/data"_s};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_conf = m_dir.filePath(u"conf"_s);
        m_data = m_dir.filePath(u"data"_s);
        m_hostname = tw_test::make_first_start(m_conf, m_data);
        QVERIFY(QFile::exists(m_conf % u"/tarnwick_qt.conf"_s));
        // The first-run code must not make the database itself, or the later checks that a refused
        // command left none would prove nothing.
        QVERIFY(!QFile::exists(db_file()));
    }

    void help()
    {
        const Run r = run_tool({u"--help"_s});
        QCOMPARE(r.status, 0);
        // The limit of 120 characters holds for each line of the help text, the wrapped
        // descriptions included.
        for (const QString &line : r.out.split(u'\n'))
            QVERIFY2(line.size() <= 120, qPrintable(line));
        // Samples rather than the whole text: both spellings of an option, the column layout, the
        // "*" mark of steps that "--all" runs, and the default database.
        const QStringList expected{
            u"-c, --confdir CONFDIR"_s,
            u"Use alternate config directory"_s,
            u"-u, --userdatadir USERDATADIR"_s,
            u"-a, --all"_s,
            u"Build tables marked with *, does not scan audio"_s,
            u"Use database sqlite or mysql, default sqlite"_s,
            u"--convert_raw           Convert raw index source files"_s,
            u"--corrections           * Build title corrections file"_s,
            u"--the_corrections       Build 'The' title corrections file"_s,
            u"Build title2youtube table from data obtained by the YouTube index gatherer\n"_s,
            u"Build json table from audio file scan. *** Avoid, may take a long time."_s,
            u"--page_count            Build page_count table from canonical2file table"_s,
            u"--fail                  Return failure for testing"_s,
        };
        for (const QString &text : expected)
            QVERIFY2(r.out.contains(text), qPrintable(text));
    }

    void usage_errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << u"Unknown option 'bogus'"_s;
        // "-c" is the last argument here, so nothing is left to serve as its value.
        QTest::newRow("missing value")
            << QStringList{u"--all"_s, u"-c"_s} << u"Missing value after '-c'"_s;
        QTest::newRow("stray argument")
            << QStringList{u"titles"_s} << u"unrecognized arguments: titles"_s;
    }
    // A usage error ends with status 2, unlike the failed checks, which end with 1. It is found
    // before any database is opened, so no file may appear.
    void usage_errors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // "-u" goes in front of the row's arguments. Behind them it would follow the bare "-c" of
        // the "missing value" row, and that row would no longer end at the option.
        const Run r = run_tool(QStringList{u"-u"_s, m_data} + args);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.startsWith(u"usage: build_tables "_s), qPrintable(r.err));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(db_file()));
    }

    void failed_checks()
    {
        // "-d" is checked before any configuration check.
        const QString missing = m_dir.filePath(u"no-such-conf"_s);
        // Both the database name and the folder are wrong, and the error names only the database,
        // which proves the order of the two checks.
        Run r = run_tool({u"-d"_s, u"oracle"_s, u"-c"_s, missing});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, u"      ERROR: Specified database 'oracle' not supported.\n"_s);

        r = run_tool({u"-c"_s, missing, u"-u"_s, m_data});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, u"      ERROR: Config directory "_s % missing % u" missing:\n"_s);
        // The error line goes to standard error, while the detail, here the folder's path, is
        // looked for on standard output.
        QVERIFY2(r.out.contains(missing), qPrintable(r.out));

        // A relative "-c" is taken from where the command was started.
        r = run_tool({u"-c"_s, u"no-such-conf"_s, u"-u"_s, m_data}, m_dir.path());
        QCOMPARE(r.status, 1);
        // The child was started in m_dir, so "no-such-conf" must be reported as the same absolute
        // path as in the run before.
        QVERIFY2(r.err.contains(u"Config directory "_s % missing % u" missing:"_s),
                 qPrintable(r.err));

        const auto [conf, data] = copy_fixture(u"nohost"_s);
        // With the section renamed, the configuration file still parses but has no settings for
        // this host.
        QVERIFY(replace_in_file(conf % u"/tarnwick_qt.conf"_s, u"[["_s % m_hostname % u"]]"_s,
                                u"[[some-other-host]]"_s));
        r = run_tool({u"-c"_s, conf, u"-u"_s, data, u"--all"_s});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, u"      ERROR: Error in host-specific configuration:\n"_s);
        QVERIFY2(r.out.contains(m_hostname), qPrintable(r.out));
        QVERIFY(!QFile::exists(data % u"/Tarnwick.db"_s));

        const auto [conf2, data2] = copy_fixture(u"nosetlist"_s);
        // Here the configuration file is intact and one of the folder's other files is gone, which
        // gives a different error from the host check.
        QVERIFY(QFile::remove(conf2 % u"/Setlist.json"_s));
        r = run_tool({u"-c"_s, conf2, u"-u"_s, data2, u"--all"_s});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, u"      ERROR: Error in configuration directory content:\n"_s);
        QVERIFY2(r.out.contains(u"Setlist.json"_s), qPrintable(r.out));
        QVERIFY(!QFile::exists(data2 % u"/Tarnwick.db"_s));
    }

    void exclusive_jobs_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown"); // in the merged output of the job that ran
        // An empty "shown" means that the job prints nothing at all. "--fail" wins over "--all"
        // and returns 1 before any step is run.
        QTest::newRow("fail with all") << QStringList{u"--fail"_s, u"--all"_s} << 1 << QString();
        // The conversion wins although its flag comes last, so precedence is fixed by the tool and
        // not by the command line. Status 0 also shows that "--fail" was passed over.
        QTest::newRow("convert_raw first")
            << QStringList{u"--all"_s, u"--fail"_s, u"--scan_audio"_s, u"--convert_raw"_s} << 0
            << u"Processing: Orvalle\n"_s;
        // Together with the row above, this gives the order: convert_raw, then scan_audio, then
        // fail, then the steps.
        QTest::newRow("scan_audio before fail")
            << QStringList{u"--audio_files"_s, u"--fail"_s, u"--scan_audio"_s} << 0
            << u"Scanning audio library:\n"_s;
    }
    void exclusive_jobs()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, shown);
        // The row's tag is part of the folder name, so each row gets its own copy and an earlier
        // row's files cannot satisfy or spoil its checks.
        const auto [conf, data] =
            copy_fixture(u"exclusive-"_s % QString::fromLatin1(QTest::currentDataTag()));
        const Run r = run_tool(args + QStringList{u"-c"_s, conf, u"-u"_s, data});
        QVERIFY2(r.status == status, qPrintable(r.out.right(2000) % r.err.right(2000)));
        // A job may write to either stream, so its text is looked for in both joined together.
        const QString all = r.out % r.err;
        if (shown.isEmpty())
            QCOMPARE(all, QString());
        else
            QVERIFY2(all.contains(shown), qPrintable(all.right(2000)));
        // Only the first job ran, and no step.
        QVERIFY2(!r.err.contains(u"Building"_s), qPrintable(r.err));
        // The conversion row also passes "--scan_audio", which must be dropped and not run
        // afterwards.
        if (args.contains(u"--convert_raw"_s))
            QVERIFY2(!all.contains(u"Scanning audio library"_s), qPrintable(all.right(2000)));
        // No connection is opened: not even an empty database file appears.
        QVERIFY(!QFile::exists(data % u"/Tarnwick.db"_s));
    }

    // "--convert_raw" runs the converter of each source in [Source] order under its
    // "Processing:" line; a source whose converter fails does not stop the others,
    // and the run then ends with 1.
    void convert_raw()
    {
        const auto [conf, data] = copy_fixture(u"convert"_s);
        const QStringList order{u"Orvalle"_s,   u"Velk"_s,           u"Buffalo"_s,
                                u"Dunthorpe"_s, u"Skrivarna"_s,      u"Brenmoor"_s,
                                u"StompBox"_s,  u"ExtractedIndex"_s, u"User"_s};
        // MultilineOption lets "^" and "$" match at each line, so one global match collects the
        // headings in the order they were printed.
        static const QRegularExpression heading(u"^Processing: (.*)$"_s,
                                                QRegularExpression::MultilineOption);
        const auto processed = [](const QString &out) {
            QStringList folders;
            for (auto it = heading.globalMatch(out); it.hasNext();)
                folders << it.next().captured(1);
            return folders;
        };

        Run r = run_tool({u"--convert_raw"_s, u"-c"_s, conf, u"-u"_s, data});
        QVERIFY2(r.status == 0, qPrintable(r.out.right(2000)));
        QCOMPARE(processed(r.out), order);
        QVERIFY2(r.out.endsWith(u"\n\n"_s), qPrintable(r.out.right(200)));
        // Status and headings alone would not show that files were written, so the index folder is
        // checked for books under two of the prefixes.
        const QStringList books =
            QDir(data % u"/Music-Index"_s).entryList({u"*.json.gz"_s}, QDir::Files);
        for (const QString &src : {u"Orv-"_s, u"Usr-"_s})
            QVERIFY2(std::any_of(books.begin(), books.end(),
                                 [&](const QString &b) { return b.startsWith(src); }),
                     qPrintable(books.join(u' ')));

        const QString file = conf % u"/tarnwick_qt.conf"_s;
        // The new source is placed before "[[Velk]]", which makes it second, with eight sources
        // after it that must still be run. Its command is one that the tool does not know.
        QVERIFY(replace_in_file(file, u"[[Velk]]"_s,
                                u"[[Broken]]\nsrc = Brk\nfolder = Broken\n"
                                "command = ./do_nonesuch\n\n[[Velk]]"_s));
        // The books of the first run are removed, so that those found at the end can only come
        // from the second.
        QVERIFY(QDir(data % u"/Music-Index"_s).removeRecursively());
        QVERIFY(QDir().mkpath(data % u"/Music-Index"_s));
        r = run_tool({u"--convert_raw"_s, u"-c"_s, conf, u"-u"_s, data});
        QCOMPARE(r.status, 1);
        QStringList with_broken = order;
        // Index 1 is the place between Orvalle and Velk, matching where the section was inserted
        // in the file.
        with_broken.insert(1, u"Broken"_s);
        QCOMPARE(processed(r.out), with_broken);
        // The error must stand under its own heading and before the next one, so a reader can tell
        // which source failed.
        QVERIFY2(r.out.contains(u"Processing: Broken\n"
                                "ERROR: Unexpected command 'do_nonesuch' in tarnstart\n\n"
                                "Processing: Velk\n"_s),
                 qPrintable(r.out.left(2000)));
        // Nine sources and the broken one make 10. The summary is the last line, after the output
        // of all the converters.
        QVERIFY2(r.out.endsWith(u"\n\nERROR: Conversion failed for 1 of 10 sources: Broken\n"_s),
                 qPrintable(r.out.right(300)));
        // The sources after the broken one were converted all the same.
        QVERIFY(
            !QDir(data % u"/Music-Index"_s).entryList({u"Usr-*.json.gz"_s}, QDir::Files).isEmpty());
        QVERIFY(!QFile::exists(data % u"/Tarnwick.db"_s));
    }

    // Both correction jobs in one run with the titles step they read, given in the
    // wrong order on the command line: titles_distinct is built first, the listing
    // prints its pairs on standard output and the second correction file gets its
    // one line (a title holding "|" is left out of it).
    void correction_jobs()
    {
        const auto [conf, data] = copy_fixture(u"corrections"_s);
        std::vector<IndexEntry> entries;
        // Three pairs with different fates: "Night Train" differs by its article and goes to the
        // file, the two "Autumn Leaves" spellings are near matches for the listing, and the pair
        // with "|" is left out because the bar separates the fields.
        QStringList titles{
            u"Night Train"_s,          u"The Night Train"_s, u"Autumn Leaves Forever"_s,
            u"Autumn Leaves Forevr"_s, u"A|B Title"_s,       u"The A|B Title"_s};
        // Enough short titles behind them that the pair lies in the listing's reach.
        for (int i = 0; i < 60; ++i)
            titles << u"Zq"_s % QString::number(100 + i);
        int sheet = 1;
        // Sheet and line get the same number, from 1 to 66: the increment happens in the last use
        // of the counter for each title.
        for (const QString &title : titles) {
            IndexEntry e;
            e["title"] = title.toStdString();
            e["sheet"] = std::to_string(sheet);
            e["file"] = "raw.csv";
            e["line"] = sheet++;
            entries.push_back(e);
        }
        // The index folder may not exist yet in a fresh data folder, and the book file is written
        // straight into it.
        QDir().mkpath(data % u"/Music-Index"_s);
        tw_gzip::write_file(data % u"/Music-Index/Usr-Test_Book.json.gz"_s,
                            fb_music_index::book_json(u"Test Book"_s, u"User"_s, entries));
        const QString second = data % u"/Canonical/Corrections.B.txt"_s;
        // Any file from the first-run code is removed, so the one line read below must have been
        // written by this run.
        QFile::remove(second);

        const Run r = run_tool({u"-c"_s, conf, u"-u"_s, data, u"--the_corrections"_s,
                                u"--corrections"_s, u"--titles_distinct"_s});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(!r.err.contains(u"ERROR"_s), qPrintable(r.err));
        // The pair is listed once in each direction, and nothing else may be on standard output,
        // the article pair included.
        QCOMPARE(r.out, u"Autumn Leaves Forever | Autumn Leaves Forevr\n"
                        "Autumn Leaves Forevr | Autumn Leaves Forever\n"_s);
        QFile file(second);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The comparison covers the whole file, so a line for "The A|B Title" would make it fail.
        QCOMPARE(file.readAll(), QByteArray("Night Train | The Night Train\n"));
    }

    void no_step_makes_an_empty_database()
    {
        const auto [conf, data] = copy_fixture(u"empty"_s);
        const Run r = run_tool({u"-c"_s, conf, u"-u"_s, data});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        // Unlike the exclusive jobs, a run without any option does open the database, and that
        // alone leaves a file behind.
        QVERIFY(QFile::exists(data % u"/Tarnwick.db"_s));
        auto conn = DbConnection::open_sqlite(data % u"/Tarnwick.db"_s);
        DbCursor *c = conn->cursor(false);
        c->execute(u"SELECT COUNT(*) FROM sqlite_master"_s);
        // COUNT(*) gives one row even for an empty schema, so there is a row to read and its value
        // must be 0.
        QCOMPARE(c->fetchone()->value(0).toInt(), 0);
    }

    // A schema statement that SQLite refuses part way through a build, over a
    // database built before: the whole build is rolled back, and the database is
    // what it was, the rows of the tables built before the refusal included.
    void refused_schema_keeps_previous_database()
    {
        const auto [conf, data] = copy_fixture(u"refused"_s);
        // The same arguments serve both builds, so only the changes made between them can cause
        // the refusal.
        const QStringList args{u"-c"_s, conf, u"-u"_s, data, u"--all"_s};
        Run r = run_tool(args);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QString db = data % u"/Tarnwick.db"_s;
        // The connection may throw, and QFAIL turns that into an ordinary failure with its
        // message. The connection also ends with this block, before the second build opens the
        // file.
        try {
            auto conn = DbConnection::open_sqlite(db);
            DbCursor *c = conn->cursor(false);
            // A row that a new src_priority table would not have, and in place of the
            // index that the titles step makes, late in the build, a table of that name.
            c->execute(u"INSERT INTO src_priority (src, priority) VALUES ('Mrk', '99')"_s);
            // SQLite keeps tables and indexes under one set of names, so the index has to go
            // before a table can take its name. That table then makes the later CREATE INDEX fail.
            c->execute(u"DROP INDEX titles_index"_s);
            c->execute(u"CREATE TABLE titles_index (note TEXT)"_s);
            c->execute(u"INSERT INTO titles_index (note) VALUES ('kept')"_s);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        const QStringList before = database_content(db);
        // Makes sure that the snapshot holds the marks. Without them the final comparison could
        // succeed on a database that had simply been rebuilt.
        QVERIFY2(before.filter(u"src_priority: Mrk | 99"_s).size() == 1,
                 qPrintable(before.join(u'\n')));
        QVERIFY(before.contains(u"titles_index: kept"_s));

        r = run_tool(args);
        QCOMPARE(r.status, 1);
        // The refusal must come from the titles index, that is, after src_priority and other
        // tables were already replaced within the transaction.
        QVERIFY2(r.err.contains(u"  Txt: CREATE INDEX titles_index ON titles"_s),
                 qPrintable(r.err));
        QVERIFY2(r.err.endsWith(u"      ERROR: The database schema could not be built; the "
                                "previous database is left as it was.\n"_s),
                 qPrintable(r.err));
        // Compares schema and rows alike: the "Mrk" row and the odd titles_index table must be
        // back, though the build had dropped src_priority by then.
        QCOMPARE(database_content(db), before);
    }

    void mysql_login()
    {
        const auto [conf, data] = copy_fixture(u"mysql"_s);
        const QString file = conf % u"/tarnwick_qt.conf"_s;
        // The first-run configuration holds "***" in place of the login, which is replaced in this
        // copy only.
        QVERIFY(replace_in_file(file, u"database_user = ***"_s,
                                u"database_user = "_s % db_fixture::mysql_user()));
        QVERIFY(replace_in_file(file, u"database_password = ***"_s,
                                u"database_password = wrong-password"_s));
        Run r = run_tool({u"-d"_s, u"mysql"_s, u"-c"_s, conf, u"-u"_s, data});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, u"      ERROR: Error in database configuration (build_tables):\n"_s);
        // The failed login prints its settings, and the password must not be among them.
        QVERIFY(!r.out.contains(u"wrong-password"_s));

        // Searches for the wrong password written above, so this replacement works only after that
        // one.
        QVERIFY(replace_in_file(file, u"database_password = wrong-password"_s,
                                u"database_password = "_s % db_fixture::mysql_password()));
        r = run_tool({u"-d"_s, u"mysql"_s, u"-c"_s, conf, u"-u"_s, data});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        // With "-d mysql" the SQLite file must not be made, not even as an empty one.
        QVERIFY(!QFile::exists(data % u"/Tarnwick.db"_s));
    }

    // A file in the database's place that SQLite refuses is kept under the first free
    // ".bad" name, with its WAL, and the build makes a new database.
    void unusable_database_is_set_aside()
    {
        const auto [conf, data] = copy_fixture(u"unusable"_s);
        const QString db = data % u"/Tarnwick.db"_s;
        // True only when every byte was accepted; the file is closed as the lambda returns, before
        // the tool is started.
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        const QByteArray junk = "this was never a database\n";
        QVERIFY(write(db, junk));
        QVERIFY(write(db % u"-wal"_s, "its log"));
        // Takes the first ".bad" name, so the junk file has to move on to ".bad.1" and must not
        // overwrite what an earlier build set aside.
        QVERIFY(write(db % u".bad"_s, "an older one"));
        const Run r = run_tool({u"-c"_s, conf, u"-u"_s, data, u"--src_priority"_s});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(
            r.err.startsWith(u"      WARNING: The database file "_s % db %
                             u" is not usable (file is not a database); it is set aside as "_s %
                             db % u".bad.1 and a new database is built\n"_s),
            qPrintable(r.err));
        QCOMPARE(bt_read(db % u".bad.1"_s), junk);
        // The log moves under the new name of its database. Left in place, it would lie beside the
        // new database as if it belonged to it.
        QCOMPARE(bt_read(db % u".bad.1-wal"_s), QByteArray("its log"));
        QCOMPARE(bt_read(db % u".bad"_s), QByteArray("an older one"));
        auto conn = DbConnection::open_sqlite(db);
        DbCursor *c = conn->cursor(false);
        // Rows in src_priority show that the requested step really ran on the new file after the
        // old one was moved.
        c->execute(u"SELECT COUNT(*) FROM src_priority"_s);
        QVERIFY(c->fetchone()->value(0).toInt() > 0);
    }

    // A build that meets another build's lock on the file says so, rather than that
    // its schema could not be built, and leaves the database alone.
    void another_build_holds_the_lock()
    {
        const auto [conf, data] = copy_fixture(u"locked"_s);
        const QString db = data % u"/Tarnwick.db"_s;
        auto holder = DbConnection::open_sqlite(db);
        // The transaction stays open while the child runs. The CREATE TABLE is what takes SQLite's
        // write lock, whatever kind of BEGIN is sent.
        holder->begin();
        holder->cursor(false)->execute(u"CREATE TABLE other_build (x INTEGER)"_s);
        // The child waits out its 10 seconds for the lock, so this test lasts at least that long.
        const Run r = run_tool({u"-c"_s, conf, u"-u"_s, data, u"--src_priority"_s});
        // Released only after the child has ended; an earlier rollback would let its build
        // succeed.
        holder->rollback();
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(u"\n      ERROR: Another build is using the database "_s % db %
                                u": it was still locked after 10 seconds; the previous database "
                                "is left as it was.\n"_s),
                 qPrintable(r.err));
        // A locked file and a refused schema statement both end with status 1, so only the message
        // tells them apart.
        QVERIFY2(!r.err.contains(u"schema could not be built"_s), qPrintable(r.err));
    }

    // SQLite rolls the whole transaction back after some disk errors; the run must
    // end there, before any later statement runs on its own outside it.
    void lost_transaction_ends_the_run()
    {
        const QString file = m_dir.filePath(u"lost.db"_s);
        auto conn = DbConnection::open_sqlite(file);
        DbCursor *c = conn->cursor(false);
        c->execute(u"CREATE TABLE previous (x INTEGER)"_s);
        // With room for only five pages, SQLite has to write changed pages to disk during the
        // transaction. With a larger cache the size limit might be met only at the commit.
        c->execute(u"PRAGMA cache_size=5"_s);
        build_tables::BuildRun run(conn.get(), c, conn->cursor(true));
        conn->begin();
        // The table is dropped inside the transaction, so its return at the end proves the
        // rollback.
        run.execute(c, u"DROP TABLE previous"_s);
        run.execute(c, u"CREATE TABLE blobs (x BLOB)"_s);
        bool ended = false;
        {
            tw_test::CaptureStream quiet(stderr);
            // Leaves 64 KiB of growth. Rows of 4000 bytes use that up after about 16 inserts, far
            // below the 1000 of the loop. The enclosing block ends the limit and the capture
            // before the database is used again.
            tw_test::FileSizeLimit limit(QFileInfo(file).size() + 64 * 1024);
            try {
                for (int i = 0; i < 1000; ++i)
                    run.execute(c, u"INSERT INTO blobs (x) VALUES (?)"_s, {QByteArray(4000, 'x')});
            } catch (const build_tables::DatabaseGaveUp &e) {
                // Only the reason TransactionLost counts, so giving up for something else, such as
                // a lock, fails the test.
                ended = e.reason() == build_tables::DatabaseGaveUp::Reason::TransactionLost;
            }
        }
        QVERIFY2(ended, "the run went on after SQLite rolled its transaction back");
        conn->rollback();
        // The rolled-back DROP left the previous table in place.
        c->execute(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s);
        // Exactly one table may be left: "previous" is back, and "blobs", made in the lost
        // transaction, is gone.
        const auto rows = c->fetchall();
        QCOMPARE(rows.size(), std::size_t{1});
        QCOMPARE(rows[0].value(0).toString(), u"previous"_s);
    }

    void step_plan_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<Plan>("expected");
        QTest::newRow("all") << true << QStringList{} << plan(all_steps);
        // A step named next to "--all" is not merged into the full plan but added behind it, so
        // titles is built twice.
        Plan twice = plan(all_steps);
        twice.push_back({u"titles"_s, false});
        QTest::newRow("all and titles") << true << QStringList{u"titles"_s} << twice;
        // The flags are given in reverse, yet the plan puts titles_distinct first, since the two
        // later steps depend on it.
        QTest::newRow("command-line order does not count")
            << false << QStringList{u"title2youtube"_s, u"titles"_s, u"titles_distinct"_s}
            << plan({{"titles_distinct", false}, {"titles", false}, {"title2youtube", true}});
        // The two added steps were not asked for by name, so title2youtube is rebuilt without its
        // listing.
        QTest::newRow("titles_distinct alone rebuilds what holds its ids")
            << false << QStringList{u"titles_distinct"_s}
            << plan({{"titles_distinct", false}, {"titles", false}, {"title2youtube", false}});
        // Here title2youtube was named, so it keeps its list mark, while titles is still added
        // between the two.
        QTest::newRow("titles_distinct with youtube")
            << false << QStringList{u"title2youtube"_s, u"titles_distinct"_s}
            << plan({{"titles_distinct", false}, {"titles", false}, {"title2youtube", true}});
        // The dependent steps are added to the second round as well, because titles_distinct then
        // gives out its ids anew.
        Plan again = plan(all_steps);
        again.push_back({u"titles_distinct"_s, false});
        again.push_back({u"titles"_s, false});
        again.push_back({u"title2youtube"_s, false});
        QTest::newRow("all and titles_distinct")
            << true << QStringList{u"titles_distinct"_s} << again;
        // Steps named singly have an order of their own: page_count comes last here, although
        // "--all" runs it before the title steps. "fail" is a job and not a step, so it adds
        // nothing.
        QTest::newRow("single order")
            << false << QStringList{u"page_count"_s,  u"the_corrections"_s, u"canon2file"_s,
                                    u"audio_files"_s, u"offset"_s,          u"fail"_s}
            << plan({{"audio_files", false},
                     {"offset", false},
                     {"canon2file", false},
                     {"the_corrections", false},
                     {"page_count", false}});
        QTest::newRow("youtube alone lists")
            << false << QStringList{u"title2youtube"_s} << plan({{"title2youtube", true}});
    }
    void step_plan()
    {
        QFETCH(bool, all);
        QFETCH(QStringList, flags);
        QFETCH(Plan, expected);
        const Plan got = build_tables::plan_steps(all, flags);
        // The steps are compared as text, such as "title2youtube+list", so that a mismatch prints
        // the flags.
        QStringList got_text, expected_text;
        for (const auto &s : got)
            got_text << s.flag % (s.list_missing ? u"+list"_s : QString());
        for (const auto &s : expected)
            expected_text << s.flag % (s.list_missing ? u"+list"_s : QString());
        QCOMPARE(got_text, expected_text);
    }

    void execute_reports_data() { db_fixture::backend_rows(); }
    void execute_reports()
    {
        QFETCH(QString, backend);
        auto conn = db_fixture::open(backend, m_dir.filePath(u"execute.db"_s));
        QVERIFY(conn);
        const bool mysql = backend == u"mysql"_s;
        DbCursor *c = conn->cursor(false);
        build_tables::BuildRun run(conn.get(), c, conn->cursor(true));
        // Without strict mode the server could cut the long value to five characters and accept
        // it, and there would be no second refusal to count.
        if (mysql)
            c->execute(u"SET SESSION sql_mode = 'STRICT_ALL_TABLES'"_s);
        // The table may be left on the server from a run that ended early, and the CREATE would
        // then be refused.
        run.execute(c, u"DROP TABLE IF EXISTS exec_test"_s);
        run.execute(c, mysql
                           ? u"CREATE TABLE exec_test (name VARCHAR(5) NOT NULL) ENGINE = MYISAM"_s
                           : u"CREATE TABLE exec_test (name VARCHAR(5) NOT NULL)"_s);
        // The two drivers use different placeholders, but the report is expected to show "?" for
        // both.
        const QString insert = mysql ? u"INSERT INTO exec_test (name) VALUES (%s)"_s
                                     : u"INSERT INTO exec_test (name) VALUES (?)"_s;

        tw_test::CaptureStream capture(stderr);
        run.execute(c, insert, {u"ok"_s});
        // Holds the line number of the call below, which must stay directly under this one; even a
        // comment between them would make the "Called from" check fail.
        const int line = __LINE__ + 1;
        // A null in a NOT NULL column is a refused row: it is reported, with the value shown as
        // "None", and the run goes on.
        run.execute(c, insert, {QVariant()});
        // SQLite does not enforce the length in VARCHAR(5), so the 13 characters are refused only
        // by MariaDB.
        if (mysql)
            run.execute(c, insert, {u"much too long"_s}); // strict mode refuses, never cuts
        const QString err = capture.text();
        const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 4, qPrintable(err));
        QVERIFY2(lines[0].startsWith(u"       ERROR on execute(), type: DbError, value: "_s),
                 qPrintable(err));
        QCOMPARE(lines[1], u"  Txt: INSERT INTO exec_test (name) VALUES (?)"_s);
        QCOMPARE(lines[2], u"  Data: [None]"_s);
        QCOMPARE(lines[3], u"  Called from: execute_reports, line: "_s % QString::number(line));
        // SQLite refuses the null only, MariaDB also the long text. The two have different
        // reasons, so the number of reasons is the same as that of rows.
        QCOMPARE(run.refused_rows(), mysql ? 2 : 1);
        QCOMPARE(run.refused_reasons().size(), mysql ? 2 : 1);

        c->execute(u"SELECT name FROM exec_test"_s);
        const auto rows = c->fetchall();
        // Only the first insert was accepted, and the refusals after it did not undo it.
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].value(0).toString(), u"ok"_s);

        // A statement without parameters has no "Data:" line; a refused schema
        // statement ends the run.
        tw_test::CaptureStream schema(stderr);
        // The table already exists, so the CREATE is refused. For a schema statement execute()
        // throws instead of going on, as later steps would lack their table.
        QVERIFY_THROWS_EXCEPTION(build_tables::SchemaError,
                                 run.execute(c, u"CREATE TABLE exec_test (x INTEGER)"_s));
        const QString schema_err = schema.text();
        QVERIFY2(!schema_err.contains(u"Data:"_s), qPrintable(schema_err));
        QVERIFY2(schema_err.contains(u"  Txt: CREATE TABLE exec_test (x INTEGER)\n"_s),
                 qPrintable(schema_err));
        // The refused schema statement is not counted as a refused row.
        QCOMPARE(run.refused_rows(), mysql ? 2 : 1);
        // Removes the table from the server, which outlives the test; it also shows that execute()
        // still works after a SchemaError.
        run.execute(c, u"DROP TABLE exec_test"_s);
    }
};

// Creates a QCoreApplication without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestBuildTables)
#include "test_build_tables.moc"
