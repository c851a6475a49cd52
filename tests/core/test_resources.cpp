// The compiled-in resources, read in a process that has no application object.

#include "core/tw_constants.h"
#include "resources/tw_resources_rc.h"

#include <QFile>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

// Opens resources by path and checks their contents, once initTestCase has run the resource
// initialiser ahead of the test functions. A table pairs paths, partly from Const and partly
// spelled out for the control icons, with the first bytes expected there, and one function runs
// once per row. The other tests go deeper into single resources: path spelling, picture sizes and
// the text of the configuration template.
class TestResources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { tw_resources_rc::init(); }
    void every_path_readable_data();
    void every_path_readable();
    void relative_and_absolute_forms();
    void pictures();
    void template_is_ascii();
};

void TestResources::every_path_readable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("magic");
    const Const c;
    QTest::newRow("icon png") << c.TW_Icon_PNG << QByteArray("\x89PNG");
    // The length is given because the bytes start with zero: taken as a C string they would end at
    // once, leaving an empty magic that matches any file.
    QTest::newRow("icon ico") << c.TW_Icon_ICO << QByteArray("\0\0\1\0", 4);
    QTest::newRow("splash") << c.TW_Splash_Image << QByteArray("\x89PNG");
    QTest::newRow("manual") << c.DocFile << QByteArray("%PDF-");
    QTest::newRow("quick start") << c.QuickStartFile << QByteArray("%PDF-");
    QTest::newRow("configuration guide") << c.ConfigurationFile << QByteArray("%PDF-");
    // An empty magic is a prefix of everything, so this row asks only that the file opens and
    // holds some data.
    QTest::newRow("licence") << c.License << QByteArray();
    QTest::newRow("template") << c.confPrototype << QByteArray("# ----");
    for (const char *name : {"media-playback-start", "media-playback-pause", "media-playback-stop",
                             "media-seek-forward", "media-seek-backward", "go-first-view-page",
                             "zoom-previous", "zoom-next", "go-last-view", "zoom-fit-width",
                             "zoom-fit-height", "view-zoom-out-symbolic", "view-zoom-in-symbolic",
                             "view-fullscreen", "document-open-folder", "document-properties"}) {
        QTest::newRow(name) << u":NIcons/"_s % QString::fromLatin1(name) % u".svg"_s
                            << QByteArray("<?xml");
    }
}

void TestResources::every_path_readable()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, magic);
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray data = f.readAll();
    QVERIFY(!data.isEmpty());
    QVERIFY2(data.startsWith(magic), qPrintable(path));
}

void TestResources::relative_and_absolute_forms()
{
    QFile rel(u":NIcons/zoom-next.svg"_s);
    QFile abs(u":/NIcons/zoom-next.svg"_s);
    QVERIFY(rel.open(QIODevice::ReadOnly));
    QVERIFY(abs.open(QIODevice::ReadOnly));
    QCOMPARE(rel.readAll(), abs.readAll());
    // Letter case is part of the name.
    QVERIFY(!QFile::exists(u":/nicons/zoom-next.svg"_s));
    QVERIFY(!QFile::exists(u":/NIcons/Zoom-Next.svg"_s));
}

void TestResources::pictures()
{
    const QImage icon(u":/Icons/Saxophone_64.png"_s);
    QCOMPARE(icon.size(), QSize(54, 64));
    QVERIFY(icon.hasAlphaChannel());
    const QImage splash(u":/Images/splash-piano-hori-640-mixed-case.png"_s);
    QCOMPARE(splash.size(), QSize(640, 427));
}

void TestResources::template_is_ascii()
{
    QFile f(u":/tarnwick.conf.proto"_s);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Plain char may be signed; without the cast a byte such as 0xC3 would compare as -61 and
    // pass.
    for (char ch : text)
        QVERIFY(static_cast<unsigned char>(ch) < 0x80);
    const QList<QByteArray> lines = text.split('\n');
    // The split is on LF alone, so a CR LF ending would leave a CR on this line and fail the
    // comparison.
    QCOMPARE(lines.first(), "# " + QByteArray(79, '-'));
    // The line feeds on both sides make the header a whole line, so neither an indented nor a
    // double-bracketed one matches.
    QVERIFY(text.contains("\n[System]\n"));
    QVERIFY(text.contains("\n[Host]\n"));
    QVERIFY(text.contains("\n[[ProtoHostnameSection]]\n"));
    QVERIFY(text.contains("\n[Source]\n"));
    QVERIFY(text.contains("source_priority = '''Usr\nOrv\nVlk\nExt\nDnt\nSkr\nBrm\nBuf\nStm'''\n"));
    QVERIFY(text.contains("[[Velk]]\nfolder = Velk\nsrc = Vlk\ncommand = ./do_velk\n"));
}

QTEST_APPLESS_MAIN(TestResources)
#include "test_resources.moc"
