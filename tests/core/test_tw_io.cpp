// The one save helper on a disk that fills up, a folder that cannot be written
// and folders where files should be: a save that fails leaves the file and its
// backup as they were, names its reason, and leaves no stray file behind.

#include "core/tw_io.h"

#include "tests/support/files.h"
#include "tests/support/tiny_disk.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using tw_test::read_bytes;
using tw_test::write_bytes;

namespace {

// What a folder holds, the disk's filler not counted.
QStringList entries(const QString &dir)
{
    QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(u".fill"_s);
    return names;
}

} // namespace

class TestTwIo : public QObject {
    Q_OBJECT

private slots:
    void failed_save_keeps_the_old_files_data();
    void failed_save_keeps_the_old_files();
};

void TestTwIo::failed_save_keeps_the_old_files_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("room");    // what fill() leaves; -1: the disk is not filled
    QTest::addColumn<QByteArray>("old"); // the file that is there
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("saved");
    const QByteArray old = "the user's settings\n";
    const QByteArray page_and_more(5000, 'o');
    QTest::newRow("room enough") << QString() << qint64(-1) << old << QByteArray("new\n") << true
                                 << true;
    QTest::newRow("full disk") << QString() << qint64(0) << old << QByteArray(3000, 'n') << false
                               << false;
    QTest::newRow("full disk, with a backup")
        << QString() << qint64(0) << old << QByteArray(3000, 'n') << true << false;
    QTest::newRow("room for part of the bytes")
        << QString() << qint64(8192) << old << QByteArray(64 * 1024, 'n') << false << false;
    // The backup is written first and needs two pages; the new file would fit.
    QTest::newRow("room for the file, not for its backup")
        << QString() << qint64(4096) << page_and_more << QByteArray("new\n") << true << false;
    QTest::newRow("read-only folder")
        << u"read-only"_s << qint64(-1) << old << QByteArray("new\n") << true << false;
    QTest::newRow("a folder in the file's place")
        << u"folder"_s << qint64(-1) << QByteArray() << QByteArray("new\n") << false << false;
    QTest::newRow("a folder in the backup's place")
        << u"backup folder"_s << qint64(-1) << old << QByteArray("new\n") << true << false;
}

void TestTwIo::failed_save_keeps_the_old_files()
{
    QFETCH(QString, setup);
    QFETCH(qint64, room);
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, backup);
    QFETCH(bool, saved);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    tw_test::TinyDisk disk(tmp.filePath(u"disk"_s), 32);
    QVERIFY2(disk.ok(), qPrintable(disk.error()));
    const QString path = disk.path() % u"/tarnwick_qt.conf"_s;
    const QString bak = path % u".bak"_s;
    const QByteArray old_backup = "the backup before\n";
    if (setup == u"folder"_s)
        QVERIFY(QDir().mkpath(path % u"/inside"_s));
    else
        write_bytes(path, old);
    if (setup == u"backup folder"_s)
        QVERIFY(QDir().mkpath(bak % u"/inside"_s));
    else if (setup != u"folder"_s)
        write_bytes(bak, old_backup);
    const QStringList before = entries(disk.path());
    if (room >= 0)
        QVERIFY(disk.fill(room));
    if (setup == u"read-only"_s)
        QVERIFY(disk.set_read_only(true));

    const std::optional<QString> failed =
        tw_io::try_save_file(path, bytes, {.owner_only = true, .backup = backup});
    QString thrown;
    try {
        tw_io::save_file(path, bytes, {.owner_only = true, .backup = backup});
    } catch (const tw_io::SaveError &e) {
        thrown = QString::fromUtf8(e.what());
    }
    disk.set_read_only(false);
    disk.free();

    if (saved) {
        QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
        QCOMPARE(read_bytes(path), bytes);
        QCOMPARE(read_bytes(bak), bytes); // the second save's backup is the first's file
        return;
    }
    QVERIFY(failed);
    QVERIFY(!failed->isEmpty());
    if (room >= 0)
        QVERIFY2(failed->contains(disk.full_reason()), qPrintable(*failed));
    QVERIFY2(thrown.startsWith(u"Cannot write '"_s % path % u"': "_s), qPrintable(thrown));
    // The old files stay as they were, and no temporary file is left beside them.
    if (setup == u"folder"_s) {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QCOMPARE(read_bytes(path), old);
        if (setup == u"backup folder"_s)
            QVERIFY(QFileInfo(bak).isDir());
        else
            QCOMPARE(read_bytes(bak), old_backup);
    }
    QCOMPARE(entries(disk.path()), before);
}

QTEST_GUILESS_MAIN(TestTwIo)
#include "test_tw_io.moc"
