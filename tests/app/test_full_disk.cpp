// The program's saves on a disk that is full, through the commands a user runs:
// the start's host step saving the configuration file, the conversion rewriting
// the book files, the audio scan rewriting the audio index. Each must leave the
// files that were there as they were, name the file it could not write, and end
// with status 1 (the start goes on after a failed conversion, as it does after any
// failed conversion, but must not call it a success).

#include "core/tw_gzip.h"
#include "tests/support/files.h"
#include "tests/support/first_start.h"
#include "tests/support/run_tool.h"
#include "tests/support/tiny_disk.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using tw_test::read_bytes;

namespace {

// Every file below a folder (hidden ones too, the disk's filler not counted) with
// its bytes.
QMap<QString, QByteArray> files_below(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(u"/.fill"_s))
            files.insert(QDir(dir).relativeFilePath(path), read_bytes(path));
    }
    return files;
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

    // A copy of the shipped package data, for this process and its children: the
    // converters write their prototype files into it.
    QTemporaryDir m_package_dir;

    // A home with the first start's folders; the test mounts its disk first.
    struct Home {
        QTemporaryDir dir;
        QString conf = dir.filePath(u"conf"_s);
        QString data = dir.filePath(u"data"_s);
        QString music_index = data % u"/Music-Index"_s;

        tw_test::RunSetup setup() const
        {
            return tw_test::RunSetup()
                .env(u"HOME"_s, dir.path())
                .env(u"XDG_CONFIG_HOME"_s, dir.filePath(u".config"_s))
                .env(u"XDG_DATA_HOME"_s, dir.filePath(u".local/share"_s))
                .env(u"TARNWICK_QT_OPTIONS"_s, u"-c "_s % conf % u" -u "_s % data)
                .merged();
        }
        tw_test::Run start() const { return tw_test::run_first_start(setup()); }
        tw_test::Run build_tables(const QString &option) const
        {
            return tw_test::run_exe({u"build_tables"_s, option, u"-c"_s, conf, u"-u"_s, data},
                                    setup());
        }
    };

private slots:
    void initTestCase();
    void host_step_on_a_full_disk_keeps_the_configuration();
    void conversion_on_a_full_disk_keeps_the_books();
    void audio_scan_on_a_full_disk_keeps_the_audio_index();
};

void TestFullDisk::initTestCase()
{
    QVERIFY(m_package_dir.isValid());
    QVERIFY(
        tw_test::copy_tree(QStringLiteral(TW_SOURCE_DIR "/package-data"), m_package_dir.path()));
    // Before the first Const is made, which reads it.
    qputenv("TARNWICK_PACKAGE_DATA", QFile::encodeName(m_package_dir.path()));
}

// The start adds this host's subsection to a configuration file shared with
// another host and saves it, backup first; on a full disk neither file changes.
void TestFullDisk::host_step_on_a_full_disk_keeps_the_configuration()
{
    Home home;
    tw_test::TinyDisk disk(home.conf, 128);
    QVERIFY2(disk.ok(), qPrintable(disk.error()));
    const QString host = tw_test::make_first_start(home.conf, home.data);
    const QString file = home.conf % u"/tarnwick_qt.conf"_s;
    QVERIFY(tw_test::replace_in_file(file, u"[["_s % host % u"]]"_s, u"[[another-host]]"_s));
    const QByteArray config = read_bytes(file);
    const QByteArray backup = read_bytes(file % u".bak"_s);
    QVERIFY(!backup.isEmpty() && backup != "<missing>");
    QVERIFY(disk.fill());

    const tw_test::Run r = home.start();
    QVERIFY2(r.status == 1, qPrintable(QString::number(r.status) % u'\n' % r.out));
    QVERIFY2(r.out.contains(u"Cannot write '"_s % file % u"': "_s), qPrintable(r.out));
    QVERIFY2(r.out.contains(disk.full_reason()), qPrintable(r.out));
    QCOMPARE(read_bytes(file), config);
    QCOMPARE(read_bytes(file % u".bak"_s), backup);
    QVERIFY2(!r.out.contains(u" build_tables --all "_s), qPrintable(r.out));
}

// A conversion whose book files cannot be written keeps every old book file, names
// the files, and fails: as a command with status 1, in the start as a failed
// conversion, after which the database is built from the books that stayed.
void TestFullDisk::conversion_on_a_full_disk_keeps_the_books()
{
    Home home;
    tw_test::TinyDisk disk(home.music_index, 512);
    QVERIFY2(disk.ok(), qPrintable(disk.error()));
    tw_test::make_first_start(home.conf, home.data);
    tw_test::Run r = home.build_tables(u"--convert_raw"_s);
    QVERIFY2(r.status == 0, qPrintable(r.out.right(3000)));
    QMap<QString, QByteArray> books = files_below(home.music_index);
    QVERIFY(books.size() > 20);
    QVERIFY(disk.fill());

    r = home.build_tables(u"--convert_raw"_s);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.out.contains(u"ERROR: Cannot write gzip file '"_s % home.music_index % u'/'),
             qPrintable(r.out.right(3000)));
    QVERIFY2(r.out.contains(disk.full_reason()), qPrintable(r.out.right(3000)));
    QVERIFY2(r.out.contains(u"ERROR: Conversion failed for "_s), qPrintable(r.out.right(3000)));
    QCOMPARE(files_below(home.music_index), books);

    // The start, for a folder whose conversion did not finish.
    const QString mark = u".conversion-finished"_s;
    QVERIFY(QFile::remove(home.music_index % u'/' % mark));
    books.remove(mark);
    r = home.start();
    QVERIFY2(r.out.contains(u"\nMusic-Index build failed\n"_s) &&
                 r.out.contains(u"\nReturned exit code: 1\n"_s),
             qPrintable(r.out.right(3000)));
    QVERIFY2(!r.out.contains(u"Music-Index build completed successfully"_s),
             qPrintable(r.out.right(3000)));
    QMap<QString, QByteArray> after = files_below(home.music_index);
    // The run that ended wrote its mark, an empty file that needs no room.
    QVERIFY(after.contains(mark));
    QCOMPARE(after.take(mark), QByteArray());
    QCOMPARE(after, books);
    QVERIFY2(r.status == 0 && r.out.contains(u"Database build completed successfully."_s),
             qPrintable(r.out.right(3000)));
}

// An audio scan that cannot write its index keeps the old one, which every later
// build reads.
void TestFullDisk::audio_scan_on_a_full_disk_keeps_the_audio_index()
{
    Home home;
    tw_test::TinyDisk disk(home.conf, 128);
    QVERIFY2(disk.ok(), qPrintable(disk.error()));
    const QString host = tw_test::make_first_start(home.conf, home.data);
    const QString index = home.conf % u'/' % host % u"-Audio-Index.json.gz"_s;
    tw_gzip::write_file(index, "{\n  \"audio_files\": [\n    {\n      \"title\": \"Stardust\",\n"
                               "      \"artist\": null,\n      \"album\": null,\n"
                               "      \"file\": \"jazz/stardust.mp3\"\n    }\n  ]\n}");
    const QByteArray old = read_bytes(index);
    QVERIFY(disk.fill());

    const tw_test::Run r = home.build_tables(u"--scan_audio"_s);
    QVERIFY2(r.status == 1, qPrintable(QString::number(r.status) % u'\n' % r.out));
    QVERIFY2(r.out.contains(u"Cannot write gzip file '"_s % index % u"': "_s), qPrintable(r.out));
    QVERIFY2(r.out.contains(disk.full_reason()), qPrintable(r.out));
    QCOMPARE(read_bytes(index), old);
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "test_full_disk.moc"
