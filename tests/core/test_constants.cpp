// The constants record and the tab identifiers, under the private HOME the test
// runner gives every test.

#include "core/tw_constants.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks the values that a freshly built constants record holds, the named values that can be set
// on it and printed, and the tab identifiers of MT and LT. The slots that need a record build
// their own. main_tabs runs once for each row of main_tabs_data, while left_tabs walks its whole
// table in one loop. The expected texts are written out by hand, so a changed constant has to be
// changed here as well.
class TestConstants : public QObject {
    Q_OBJECT

private slots:
    void standard_locations();
    void names_and_version();
    void appearances_and_media();
    void set_and_show();
    void main_tabs_data();
    void main_tabs();
    void left_tabs();
};

void TestConstants::standard_locations()
{
    // The record is built before the application name is read. This program has no application
    // object that would supply a default name, so applicationName() returns just what the static
    // setter was given.
    const Const c;
    QCOMPARE(QCoreApplication::applicationName(), u"tarnwick_qt"_s);
    // An organization name would add a folder level to Qt's standard application paths, so it has
    // to stay empty for paths that end directly in the application's folder.
    QVERIFY(QCoreApplication::organizationName().isEmpty());
    const QString home = QDir::homePath();
    // The second argument of qEnvironmentVariable counts only while the variable is unset. With no
    // XDG_CONFIG_HOME and a home of /tmp/h, the expected path is /tmp/h/.config/tarnwick_qt.
    QCOMPARE(c.stdConfig,
             qEnvironmentVariable("XDG_CONFIG_HOME", home % u"/.config"_s) % u"/tarnwick_qt"_s);
    QCOMPARE(c.Confdir, c.stdConfig);
    QCOMPARE(c.Datadir,
             qEnvironmentVariable("XDG_DATA_HOME", home % u"/.local/share"_s) % u"/tarnwick_qt"_s);
    QVERIFY(c.stdApplication.endsWith(u"/applications"_s));
    QCOMPARE(c.Platform, u"Linux"_s);
    // The test programs run from the build tree, beside the executable's package data.
    QVERIFY(!c.Package_Data_Directory.isEmpty());
}

void TestConstants::names_and_version()
{
    const Const c;
    QCOMPARE(c.Version, u"2.0.0-beta build 1099"_s);
    QCOMPARE(c.TW_Short_Title, u"Tarnwick Qt Lite"_s);
    QCOMPARE(c.TW_Long_Title, u"Tarnwick Musician's Assistant - Qt Lite Version"_s);
    QCOMPARE(c.TW_Desktop, u"tarnwick_qt.desktop"_s);
    QCOMPARE(c.Config_File, u"tarnwick_qt.conf"_s);
    QCOMPARE(c.Settings_Config_File, u"tarnwick_qt.settings.conf"_s);
    QCOMPARE(c.audioFileIndexFile, u"Audio-Index.json.gz"_s);
    QCOMPARE(c.SqLite_DB_File, u"Tarnwick.db"_s);
    QCOMPARE(c.MySql_DB, u"Tarnwick"_s);
    // The parentheses around the list keep its commas from splitting the macro's arguments.
    QCOMPARE(c.Bundled_Directories, (QStringList{u"Book-Lists"_s, u"Canonical"_s,
                                                 u"Index-Sources"_s, u"YouTube-Index"_s}));
    QCOMPARE(c.Marker_Audio, c.Marker_Midi);
    QCOMPARE(c.Marker_Space, QString(QChar(0x2003)));
    QCOMPARE(c.Midi_FS_BI, u"Ext FluidSynth Conversion, Built-in Player"_s);
    QCOMPARE(c.Package_Sub_Type, u"NA"_s);
}

void TestConstants::appearances_and_media()
{
    const Const c;
    const QStringList own{u"Exp"_s,      u"Light"_s,      u"Dark"_s,       u"Dark-Blue"_s,
                          u"Dark-Red"_s, u"Dark-Amber"_s, u"Light-Blue"_s, u"ROZ-Ozora"_s};
    QCOMPARE(c.Appearances_TW, own);
    QCOMPARE(c.Appearances_DS, (QStringList{u"QDark"_s, u"QLight"_s}));
    // The combined list keeps its order: the eight own names first, then the two of
    // Appearances_DS, ten in all.
    QCOMPARE(c.Appearances, own + c.Appearances_DS);
    QCOMPARE(c.audioFileTypes.size(), 14);
    QCOMPARE(c.audioFileTypes.first(), u".mp3"_s);
    QCOMPARE(c.audioFileTypes.last(), u".midi"_s);
    // QStringList::contains compares whole entries, so ".flac" does not satisfy the test for
    // ".fla"; both have to be in the list.
    QVERIFY(c.audioFileTypes.contains(u".fla"_s) && c.audioFileTypes.contains(u".flac"_s));
    // A command run fills no widget styles.
    QVERIFY(c.system_styles.isEmpty());
}

void TestConstants::set_and_show()
{
    Const c;
    QVERIFY(!c.has(u"Me"_s));
    // Stored as a truth value, not as text, so that the "False" line checked below shows how
    // show_lines() prints one.
    c.set(u"Fullword_Available"_s, false);
    c.set(u"Me"_s, u"/x/tarnwick_qt"_s);
    // The second set() under the same name replaces the first value. The count of "Me" further
    // down shows that no second line comes from it.
    c.set(u"Me"_s, u"/y/tarnwick_qt"_s);
    QCOMPARE(c.get(u"Me"_s).toString(), u"/y/tarnwick_qt"_s);

    const QStringList lines = c.show_lines();
    QStringList names;
    for (const QString &line : lines)
        names << line.left(25).trimmed();
    // The names are compared with a sorted copy of themselves, so the check holds whatever other
    // names the record has. Names sit right-justified in the first 25 columns, which is why
    // left(25).trimmed() recovers them.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(names, sorted);
    QCOMPARE(names.count(u"Me"_s), 1);
    QVERIFY(lines.contains(u"                  Version : 2.0.0-beta build 1099"_s));
    QVERIFY(lines.contains(u"       Fullword_Available : False"_s));
    QVERIFY(lines.contains(u"           leftPanelWidth : 335"_s));
    QVERIFY(lines.contains(u"           Appearances_DS : ['QDark', 'QLight']"_s));
    // Capital letters sort before small ones.
    QVERIFY(names.indexOf(u"Version"_s) < names.indexOf(u"audioFileTypes"_s));
}

void TestConstants::main_tabs_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("SetList") << int(MT::SetList) << 0 << u"Set List"_s;
    QTest::newRow("Browser") << int(MT::Browser) << 1 << u"Cover Browser"_s;
    QTest::newRow("Viewer") << int(MT::Viewer) << 2 << u"Music Viewer"_s;
    QTest::newRow("Index") << int(MT::Index) << 3 << u"Music Index"_s;
    QTest::newRow("Files") << int(MT::Files) << 4 << u"Music Files"_s;
    QTest::newRow("Audio") << int(MT::Audio) << 5 << u"Audio"_s;
    QTest::newRow("Midi") << int(MT::Midi) << 6 << u"MIDI"_s;
    QTest::newRow("Chord") << int(MT::Chord) << 7 << u"ChordPro"_s;
    QTest::newRow("JJazz") << int(MT::JJazz) << 8 << u"JJazzLab"_s;
    QTest::newRow("YouTube") << int(MT::YouTube) << 9 << u"YouTube"_s;
    QTest::newRow("Reports") << int(MT::Reports) << 10 << u"Reports"_s;
    QTest::newRow("Edit") << int(MT::Edit) << 11 << u"Edit Canonical->File"_s;
    QTest::newRow("IMgmt") << int(MT::IMgmt) << 12 << u"Index Management"_s;
    QTest::newRow("Results") << int(MT::Results) << 13 << u"Command Output"_s;
    // The last identifier is 13, so 14 is the first number without a tab. Its label has to come
    // back empty rather than fail.
    QTest::newRow("past the end") << 14 << 14 << QString();
}

void TestConstants::main_tabs()
{
    QFETCH(int, id);
    QFETCH(int, value);
    QFETCH(QString, label);
    QCOMPARE(id, value);
    QCOMPARE(MT::label(id), label);
}

void TestConstants::left_tabs()
{
    const auto &tabs = LT::TabList();
    // A failed QCOMPARE leaves the function, so the loop below does not index a table whose size
    // differs from LT::count.
    QCOMPARE(int(tabs.size()), LT::count);
    const QStringList titles{u"Music"_s,           u"Audio"_s,          u"MIDI"_s,
                             u"ChordPro"_s,        u"JJazzLab"_s,       u"Table of\nContents"_s,
                             u"Audio of\nTitle"_s, u"Midi of\nTitle"_s, u"Media\nInfo"_s};
    for (int i = 0; i < LT::count; ++i) {
        const LT::Tab &t = tabs[size_t(i)];
        QCOMPARE(t.id, i);
        // fromUtf16 is given no length and so reads up to the terminating zero. The line breaks
        // inside some titles are part of the text.
        QCOMPARE(QString::fromUtf16(t.title), titles[i]);
        // Section 1 holds the five browsers at their own positions, section 2 the rest.
        QCOMPARE(t.section, i < 5 ? 1 : 2);
        // Positions start again at 0 in section 2: index 4 is section 1, position 4, and index 5
        // is section 2, position 0.
        QCOMPARE(t.pos, i < 5 ? i : i - 5);
    }
    QCOMPARE(int(LT::Audio_of_Title), 6);
    QCOMPARE(int(LT::File_Info), 8);
}

QTEST_APPLESS_MAIN(TestConstants)
#include "test_constants.moc"
