// The media-file scans on folder trees written here, and their statements run on a
// real SQLite file and, when the private server runs, on MariaDB (TW_USES_MYSQL).
#include "index/fb_media_scan.h"

#include "core/tw_errors.h"
#include "tests/index/scan_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using scan_fixture::Captured;
using tw_test::write_bytes;
using namespace fb_media_scan;

namespace {

// Makes the parent folder first, since mkfifo creates only the last path component. QVERIFY2
// returns from this helper alone: a failure marks the running test as failed, yet the caller
// carries on with its next line.
void make_pipe(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY2(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0, qPrintable(path));
}

// Takes its list by value, so a literal can be sorted in place and handed back. It uses the same
// QString order as as_texts, which is what lets an expected list and the scanned rows be compared
// element by element.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A row as one text, so that rows compare as sets whatever the listing order.
template <class Row> QStringList as_texts(const std::vector<Row> &rows);
// Joins path, file, title and composer with bars. A null composer and an empty one give the same
// text here, so a test that cares about the difference has to look at the row itself.
template <> QStringList as_texts(const std::vector<MidiFileRow> &rows)
{
    QStringList t;
    for (const auto &r : rows)
        t.append(r.rpath % u'|' % r.file % u'|' % r.title % u'|' % r.composer);
    t.sort();
    return t;
}
// The file field already holds the path relative to the root, so there is no separate folder part.
// A text that starts with a bar is a row with an empty title.
template <> QStringList as_texts(const std::vector<ChordproFileRow> &rows)
{
    QStringList t;
    for (const auto &r : rows)
        t.append(r.title % u'|' % r.artist % u'|' % r.file);
    t.sort();
    return t;
}
template <> QStringList as_texts(const std::vector<JjazzFileRow> &rows)
{
    QStringList t;
    for (const auto &r : rows)
        t.append(r.title % u'|' % r.file);
    t.sort();
    return t;
}
// Nothing is made unique: a row that occurs twice stays in the list twice, so a comparison also
// notices repeated rows.
template <> QStringList as_texts(const std::vector<MusicFileRow> &rows)
{
    QStringList t;
    for (const auto &r : rows)
        t.append(r.rpath % u'|' % r.file % u'|' % r.fb_flag);
    t.sort();
    return t;
}

// Records what a step sends, one text per statement ("COMMIT" for the commit).
struct Recorder {
    // Grows in call order over the whole life of the recorder, so a test that wants the statements
    // of one step uses a fresh Recorder for it.
    QStringList sent;
    // Both callbacks capture this recorder by pointer, so it has to outlive the StepDatabase and
    // stay where it is while a step runs. No database is involved: the step's statements end up as
    // plain text in the list.
    StepDatabase db(bool mysql)
    {
        StepDatabase d;
        d.mysql = mysql;
        d.execute = [this](const QString &sql, const QVariantList &params) {
            // Parameters are joined with bars behind an arrow, so an insert reads like "INSERT ...
            // <- .|One.mid|One|Writer". A null variant is written as NULL to keep it apart from an
            // empty string. In Qt 6 a variant that holds a null QString does not count as null
            // here.
            QStringList p;
            for (const QVariant &v : params)
                p.append(v.isNull() ? u"NULL"_s : v.toString());
            sent.append(params.isEmpty() ? sql : sql % u" <- "_s % p.join(u'|'));
        };
        d.commit = [this] { sent.append(u"COMMIT"_s); };
        return d;
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data first, to supply the rows for the slot of the same name. The class has no members: each
// test that needs files builds its own temporary tree, so no test depends on what another left
// behind.
class TestFbMediaScan : public QObject {
    Q_OBJECT
private slots:
    void extension_rule_data();
    void extension_rule();
    void name_split_data();
    void name_split();
    void composer_lines_data();
    void composer_lines();

    void notes_decoding_data();
    void notes_decoding();
    void walk_visits_every_file_once();
    void midi_scan();
    void unusable_notes_files_data();
    void unusable_notes_files();
    void midi_notes_path_length_limit();
    void chordpro_scan();
    void jjazz_scan();
    void music_scan_and_flags();
    void skipped_entries_are_named_data();
    void skipped_entries_are_named();
    void folder_outside_root_ends_the_step();
    void step_order_and_totals();
    void tables_on_sqlite_and_mysql();
};

// The rows pin the rule that the last dot counts only when it is neither the first nor the last
// character. In "..mid" the last dot is at index 1, so the extension is ".mid" and the stem is
// "."; in ".mid" it is at index 0, so the whole name is the stem.
void TestFbMediaScan::extension_rule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("stem");
    QTest::newRow("plain") << u"Song.mid"_s << u".mid"_s << u"Song"_s;
    QTest::newRow("case kept") << u"Song.MID"_s << u".MID"_s << u"Song"_s;
    QTest::newRow("last dot") << u"a.b.cho"_s << u".cho"_s << u"a.b"_s;
    QTest::newRow("leading dot only") << u".mid"_s << QString() << u".mid"_s;
    QTest::newRow("trailing dot") << u"Song.mid."_s << QString() << u"Song.mid."_s;
    QTest::newRow("two leading dots") << u"..mid"_s << u".mid"_s << u"."_s;
    QTest::newRow("none") << u"README"_s << QString() << u"README"_s;
}

void TestFbMediaScan::extension_rule()
{
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(QString, stem);
    QCOMPARE(extension(name), ext);
    // The qualified name is needed because the fetched local variable stem hides the function of
    // that name.
    QCOMPARE(fb_media_scan::stem(name), stem);
}

// The rows describe a word as a capital with the ASCII small letters and digits that follow it;
// everything outside such words is dropped. So "2ndTimeAround" loses "2nd", "Don'tKnow" loses the
// "'t", and a name without a capital gives nothing. Other tests rely on this: an empty title or
// artist decides which rows a scan keeps.
void TestFbMediaScan::name_split_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("split");
    QTest::newRow("words") << u"AllTheThingsYouAre"_s << u"All The Things You Are"_s;
    QTest::newRow("capitals") << u"ABC"_s << u"A B C"_s;
    QTest::newRow("digit in word") << u"Take5"_s << u"Take5"_s;
    QTest::newRow("leading digits") << u"2ndTimeAround"_s << u"Time Around"_s;
    QTest::newRow("hyphen") << u"MyFunnyValentine-Live"_s << u"My Funny Valentine Live"_s;
    QTest::newRow("all lower") << u"all the things"_s << QString();
    QTest::newRow("non-ASCII after capital") << u"B\u00e9same"_s << u"B"_s;
    QTest::newRow("underscores and blanks") << u"Blue_Moon In June"_s << u"Blue Moon In June"_s;
    QTest::newRow("apostrophe") << u"Don'tKnow"_s << u"Don Know"_s;
}

void TestFbMediaScan::name_split()
{
    QFETCH(QString, name);
    QFETCH(QString, split);
    // QCOMPARE treats a null and an empty QString as equal, so the "all lower" row accepts either.
    QCOMPARE(split_name(name), split);
}

// Only a line that begins with the marker counts. In the repeated-marker row, taking the marker
// out of "/composer: A /composer:B" at both places leaves " A B", which is trimmed to "A B". The
// CRLF row makes sure that no carriage return ends up in the composer.
void TestFbMediaScan::composer_lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("composer");
    QTest::newRow("trimmed, commas gone")
        << u"/composer:  A. Writer, B. Other \n"_s << u"A. Writer B. Other"_s;
    QTest::newRow("last line wins")
        << u"/composer: First\nnotes\n/composer: Second\n"_s << u"Second"_s;
    QTest::newRow("title line unused") << u"/title: Something Else\n"_s << QString();
    QTest::newRow("indented line is free text") << u"  /composer: X\n"_s << QString();
    QTest::newRow("CRLF") << u"/composer: Win Writer\r\nmore\r\n"_s << u"Win Writer"_s;
    QTest::newRow("repeated marker") << u"/composer: A /composer:B"_s << u"A B"_s;
    QTest::newRow("none") << u"just notes"_s << QString();
}

void TestFbMediaScan::composer_lines()
{
    QFETCH(QString, text);
    QFETCH(QString, composer);
    QCOMPARE(composer_from_notes(text), composer);
}

// The notes file's bytes: UTF-8 gives the composer, anything else the error line
// naming the first bad byte and no composer.
void TestFbMediaScan::notes_decoding_data()
{
    // Positions are byte offsets from zero in the whole file. "/composer: " takes up offsets 0 to
    // 10, so a bad byte right behind it is at 11, and one behind "Caf" is at 14. In "ok\n" plus a
    // bad byte the newline counts too, which gives 3.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("composer");
    QTest::addColumn<QString>("bad"); // the byte named, empty when the text decodes
    QTest::newRow("two-byte") << QByteArray("/composer: Jos\xc3\xa9") << u"Jos\u00e9"_s
                              << QString();
    QTest::newRow("four-byte") << QByteArray("/composer: \xf0\x9f\x8e\xb7 Band")
                               << u"\U0001F3B7 Band"_s << QString();
    // The mark has to be gone before the line is examined, since otherwise "/composer:" would not
    // stand at the start of the line and the composer would come out empty.
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbf/composer: Bom") << u"Bom"_s << QString();
    // In the literal, the space behind the escape also ends it: a hex escape in C++ takes in every
    // hex digit that follows, so a letter such as "a" there would become part of the byte.
    QTest::newRow("Latin-1") << QByteArray("/composer: Caf\xe9 X") << QString()
                             << u"0xe9 in position 14"_s;
    QTest::newRow("cut at the end")
        << QByteArray("/composer: Caf\xc3") << QString() << u"0xc3 in position 14"_s;
    QTest::newRow("overlong") << QByteArray("/composer: \xc0\xaf") << QString()
                              << u"0xc0 in position 11"_s;
    // A lead byte of 0xe0 needs a second byte of at least 0xa0, so 0x80 makes the sequence
    // overlong. The byte reported is the lead byte, not the one that breaks the rule; the next two
    // rows expect the same.
    QTest::newRow("overlong three-byte")
        << QByteArray("ok\n\xe0\x80\xaf") << QString() << u"0xe0 in position 3"_s;
    QTest::newRow("surrogate") << QByteArray("/composer: \xed\xa0\x80") << QString()
                               << u"0xed in position 11"_s;
    // These four bytes would decode to U+110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("/composer: \xf4\x90\x80\x80") << QString() << u"0xf4 in position 11"_s;
    QTest::newRow("stray continuation")
        << QByteArray("/composer: \x80") << QString() << u"0x80 in position 11"_s;
}

// Goes through the whole scan instead of a decoder alone, so it also shows that notes which do not
// decode cost the composer but not the row.
void TestFbMediaScan::notes_decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, composer);
    QFETCH(QString, bad);
    QTemporaryDir tmp;
    write_bytes(tmp.path() % u"/Tune.mid"_s);
    write_bytes(tmp.path() % u"/Tune.mid.txt"_s, bytes);
    Captured cap;
    const auto rows = scan_midi_files(tmp.path(), {}, cap.output());
    // QCOMPARE returns on a mismatch, so the index below is reached only when there is exactly one
    // row.
    QCOMPARE(rows.size(), std::size_t{1});
    QCOMPARE(rows[0].composer, composer);
    if (bad.isEmpty()) {
        QVERIFY(cap.out.isEmpty());
    } else {
        // The decoding error is expected in the out lines, not in err, where the folder lines and
        // the warnings go.
        QCOMPARE(cap.out.size(), 1);
        QVERIFY2(cap.out[0].startsWith(u"      ERROR in build_midi(): type: "_s),
                 qPrintable(cap.out[0]));
        QVERIFY2(cap.out[0].contains(bad), qPrintable(cap.out[0]));
    }
}

// Each file is turned into "folder|name" and the sorted list is compared as a whole, so a missing,
// extra or repeated visit fails alike. The tree mixes plain and hidden files, nested folders,
// three kinds of link and a pipe.
void TestFbMediaScan::walk_visits_every_file_once()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() % u"/tree"_s;
    write_bytes(root % u"/a.txt"_s);
    write_bytes(root % u"/.hidden"_s);
    write_bytes(root % u"/sub/b.txt"_s);
    write_bytes(root % u"/sub/deeper/c.txt"_s);
    write_bytes(tmp.path() % u"/outside/d.txt"_s);
    // A link to a folder is not entered; a link to a file is a file.
    QVERIFY(QFile::link(tmp.path() % u"/outside"_s, root % u"/linked"_s));
    // The link is expected under its own folder and name, "sub|alias.txt", next to its target
    // "a.txt". The dangling link below has no file behind it and must not be listed.
    QVERIFY(QFile::link(root % u"/a.txt"_s, root % u"/sub/alias.txt"_s));
    QVERIFY(QFile::link(root % u"/nowhere"_s, root % u"/dangling.txt"_s));
    // A named pipe is no file: whoever read it would wait for a writer for ever.
    make_pipe(root % u"/sub/pipe.txt"_s);

    QStringList seen;
    for (const auto &[dir, name] : listfiles(root))
        seen.append(dir % u'|' % name);
    seen.sort();
    QCOMPARE(seen, sorted({root % u"|.hidden"_s, root % u"|a.txt"_s, root % u"/sub/deeper|c.txt"_s,
                           root % u"/sub|alias.txt"_s, root % u"/sub|b.txt"_s}));

    // A folder's own files come before those of its subfolders.
    const auto pairs = listfiles(root);
    // Finds the first pair that is not directly in the root and then requires that no root file
    // comes after it. With no subfolder files this would hold trivially, but the comparison above
    // has already shown that there are three.
    const auto first_sub =
        std::find_if(pairs.begin(), pairs.end(), [&](const auto &p) { return p.first != root; });
    QVERIFY(std::all_of(first_sub, pairs.end(), [&](const auto &p) { return p.first != root; }));

    // A folder that does not exist and a plain file given as the folder both yield an empty list,
    // without an exception.
    QVERIFY(listfiles(tmp.path() % u"/missing"_s).empty());
    QVERIFY(listfiles(root % u"/a.txt"_s).empty());
}

// Of the names in the root only ".mid" and ".MID" are taken: "Song.Mid" and "Song.midi" fall out
// by spelling, while "/.mid" and "Trail.mid." have no extension at all. The jazz folder holds one
// tune for each state of the notes: usable, without a composer line, undecodable, and a folder in
// place of the file.
void TestFbMediaScan::midi_scan()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() % u"/midi"_s;
    write_bytes(root % u"/All_The_Things.mid"_s);
    write_bytes(root % u"/Song.MID"_s);
    write_bytes(root % u"/Song.Mid"_s);
    write_bytes(root % u"/Song.midi"_s);
    write_bytes(root % u"/.mid"_s);
    write_bytes(root % u"/Trail.mid."_s);
    write_bytes(root % u"/jazz/Tune.mid"_s);
    write_bytes(root % u"/jazz/Tune.mid.txt"_s,
                "/title: Not This\n/composer:  A. Writer, B. Other \nfree text\n"
                "/composer: Jos\xc3\xa9 Second\n");
    write_bytes(root % u"/jazz/Plain.mid"_s);
    write_bytes(root % u"/jazz/Plain.mid.txt"_s, "/title: Plain Song\n");
    write_bytes(root % u"/jazz/Bad.mid"_s);
    write_bytes(root % u"/jazz/Bad.mid.txt"_s, "/composer: Caf\xe9 Writer\n");
    // A folder named like a notes file is no notes file.
    QDir().mkpath(root % u"/jazz/Dir.mid.txt"_s);
    write_bytes(root % u"/jazz/Dir.mid"_s);

    Captured cap;
    const auto rows = scan_midi_files(root, {}, cap.output());
    // Tune has two composer lines and gets the later one; its title line is ignored, as is
    // Plain's, because the title comes from the file name.
    QCOMPARE(as_texts(rows), sorted({
                                 u".|All_The_Things.mid|All The Things|"_s,
                                 u".|Song.MID|Song|"_s,
                                 u"jazz|Bad.mid|Bad|"_s,
                                 u"jazz|Dir.mid|Dir|"_s,
                                 u"jazz|Plain.mid|Plain|"_s,
                                 u"jazz|Tune.mid|Tune|Jos\u00e9 Second"_s,
                             }));
    // The joined texts cannot tell null from empty, so this is checked separately. Qt's SQL
    // drivers store a null QString as NULL, while the table test expects an empty composer for a
    // tune without notes.
    for (const auto &row : rows)
        QVERIFY(!row.composer.isNull());
    // An empty folder list scans the whole root as one folder called ".", so there is a single
    // folder line even though files were found in jazz.
    QCOMPARE(cap.err, QStringList{u"   Folder: ."_s});
    QCOMPARE(cap.out.size(), 1);
    QVERIFY2(cap.out[0].startsWith(u"      ERROR in build_midi(): type: "_s),
             qPrintable(cap.out[0]));
    QVERIFY(cap.out[0].contains(u", value: "_s));
    QVERIFY(cap.out[0].contains(u"0xe9"_s));
    QVERIFY(cap.out[0].contains(root % u"/jazz/Bad.mid.txt"_s));

    // A listed folder scans only itself; a missing one adds nothing and says nothing
    // beyond its folder line.
    Captured cap2;
    // The four rows are Tune, Plain, Bad and Dir; the two tunes directly in the root are left out
    // because only jazz is listed.
    const auto jazz = scan_midi_files(root, {u"jazz"_s, u"gone"_s}, cap2.output());
    QCOMPARE(jazz.size(), std::size_t{4});
    QCOMPARE(cap2.err, (QStringList{u"   Folder: jazz"_s, u"   Folder: gone"_s}));
}

// A notes file that cannot be used costs its composer only: the scan goes on, with
// a warning naming the file; a folder of that name is simply no notes file.
void TestFbMediaScan::unusable_notes_files_data()
{
    // In the patterns %1 stands for the folder and %2 for the file name. A warning is matched as
    // the start of a line, so the system's reason after "Cannot read ..." may vary.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("warning"); // empty: no line at all
    QTest::newRow("unreadable") << u"unreadable"_s << u"Cannot read MIDI notes file '%1/%2': "_s;
    // The walk of the folder names these; the notes reader does not open them.
    QTest::newRow("pipe") << u"pipe"_s << u"%1: '%2' is not a regular file, skipped"_s;
    // The link leads to a device that delivers bytes without end, so a reader that opened it would
    // not reach the end of the file.
    QTest::newRow("device") << u"device"_s << u"%1: '%2' is not a regular file, skipped"_s;
    QTest::newRow("folder") << u"folder"_s << QString();
}

// B's notes are the ones that cannot be used. A and C lie on either side with good notes, so their
// composers show that the scan neither stopped nor mixed up the files.
void TestFbMediaScan::unusable_notes_files()
{
    QFETCH(QString, kind);
    QFETCH(QString, warning);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    write_bytes(root % u"/A.mid"_s);
    write_bytes(root % u"/A.mid.txt"_s, "/composer: First\n");
    write_bytes(root % u"/B.mid"_s);
    write_bytes(root % u"/C.mid"_s);
    write_bytes(root % u"/C.mid.txt"_s, "/composer: Third\n");
    const QString notes = root % u"/B.mid.txt"_s;
    const QByteArray native = QFile::encodeName(notes);
    if (kind == u"unreadable"_s) {
        if (::geteuid() != 0) {
            write_bytes(notes, "/composer: Hidden\n");
            // With write permission only, the owner can still remove the file but not read it.
            QVERIFY(QFile::setPermissions(notes, QFileDevice::WriteOwner));
        } else {
            // Root reads a file whatever its mode bits; this kernel file is a regular
            // file that refuses a reader even so.
            QVERIFY(QFile::link(u"/proc/sys/vm/drop_caches"_s, notes));
        }
        // Proves the set-up before the scan: if the file could be opened here, the expected
        // warning would have no cause.
        QFile probe(notes);
        QVERIFY(!probe.open(QIODevice::ReadOnly));
    } else if (kind == u"pipe"_s) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == u"device"_s) {
        QVERIFY(QFile::link(u"/dev/zero"_s, notes));
    } else {
        QVERIFY(QDir().mkpath(notes));
    }

    Captured cap;
    const auto rows = scan_midi_files(root, {}, cap.output());
    QCOMPARE(as_texts(rows), sorted({u".|A.mid|A|First"_s, u".|B.mid|B|"_s, u".|C.mid|C|Third"_s}));
    // These cases are reported in err as warnings and leave out empty, unlike notes that can be
    // read but do not decode.
    QVERIFY2(cap.out.isEmpty(), qPrintable(cap.out.join(u'\n')));
    QStringList expected{u"   Folder: ."_s};
    // The warning comes directly after the folder line, so it is at index 1. Once checked it is
    // taken out, and what remains must be the folder line alone in all four cases. The
    // two-argument arg() fills both places in one pass, so a percent sign in the path is not taken
    // for a placeholder.
    if (!warning.isEmpty()) {
        QCOMPARE(cap.err.size(), 2);
        QVERIFY2(cap.err[1].startsWith(u"      WARNING: "_s % warning.arg(root, u"B.mid.txt"_s)),
                 qPrintable(cap.err[1]));
        cap.err.removeAt(1);
    }
    QCOMPARE(cap.err, expected);
}

// Pads the folder to exactly 120 characters whatever the length of the temporary path: the root,
// one slash, and 120 - root.size() - 1 letters. The check that follows catches a root too long for
// this.
void TestFbMediaScan::midi_notes_path_length_limit()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() % u"/m"_s;
    const QString deep = root % u'/' % QString(120 - root.size() - 1, u'd');
    QCOMPARE(deep.size(), 120);
    // deep + "/" + name + ".txt": 255 characters is the most the table takes.
    const QString fits = QString(255 - 120 - 1 - 4 - 4, u'f') % u".mid"_s;
    // The fitting name has 126 letters and ".mid", so its notes path is 120 + 1 + 130 + 4 = 255.
    // This one has a letter more and comes to 256.
    const QString too_long = QString(255 - 120 - 1 - 4 - 4 + 1, u'g') % u".mid"_s;
    write_bytes(deep % u'/' % fits);
    write_bytes(deep % u'/' % too_long);
    QCOMPARE((deep % u'/' % fits % u".txt"_s).size(), 255);

    Captured cap;
    const auto rows = scan_midi_files(root, {}, cap.output());
    // Neither tune has a notes file on disk: the length of the path it would have is enough to
    // drop the tune itself, not just its composer.
    QCOMPARE(rows.size(), std::size_t{1});
    QCOMPARE(rows[0].file, fits);
    QCOMPARE(cap.err, (QStringList{u"   Folder: ."_s, u"      ERROR: Filename too long"_s,
                                   u"          "_s % deep % u'/' % too_long % u".txt"_s}));
}

// Title and artist come from splitting the file name and the name of its folder. "lower.chopro"
// has no title but stays because its folder gives an artist; "ChartOne.crd" stays with a title
// alone; "misc/all lower.cho" has neither and is left out. A song directly in the root takes the
// root folder's own name, "RootBand", as its artist. "song.CHO" and "Extra.chord" fail on the
// extension.
void TestFbMediaScan::chordpro_scan()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() % u"/RootBand"_s;
    write_bytes(root % u"/TheBand/MyTune.cho"_s);
    write_bytes(root % u"/TheBand/song.CHO"_s);
    write_bytes(root % u"/TheBand/lower.chopro"_s);
    write_bytes(root % u"/TheBand/Extra.chord"_s);
    write_bytes(root % u"/misc/all lower.cho"_s);
    write_bytes(root % u"/misc/ChartOne.crd"_s);
    write_bytes(root % u"/misc/.cho"_s);
    write_bytes(root % u"/InRoot.cho"_s);

    Captured cap;
    QCOMPARE(as_texts(scan_chordpro_files(root, {}, cap.output())),
             sorted({u"|The Band|TheBand/lower.chopro"_s, u"Chart One||misc/ChartOne.crd"_s,
                     u"In Root|Root Band|InRoot.cho"_s, u"My Tune|The Band|TheBand/MyTune.cho"_s}));
    QCOMPARE(cap.err, QStringList{u"   ."_s});

    Captured cap2;
    // The same rows as before except InRoot, which lies in neither of the listed folders.
    QCOMPARE(as_texts(scan_chordpro_files(root, {u"misc"_s, u"TheBand"_s}, cap2.output())),
             sorted({u"|The Band|TheBand/lower.chopro"_s, u"Chart One||misc/ChartOne.crd"_s,
                     u"My Tune|The Band|TheBand/MyTune.cho"_s}));
    QCOMPARE(cap2.err, (QStringList{u"   misc"_s, u"   TheBand"_s}));
}

// Here the title is all there is, so "blue skies.sng", which splits to nothing, gives no row. The
// extension is matched in small letters only, and "Take5.sng.bak" ends in ".bak".
void TestFbMediaScan::jjazz_scan()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() % u"/jj"_s;
    write_bytes(root % u"/BlueSkies.sng"_s);
    write_bytes(root % u"/blue skies.sng"_s);
    write_bytes(root % u"/Loud.SNG"_s);
    write_bytes(root % u"/set/Take5.sng"_s);
    write_bytes(root % u"/set/Take5.sng.bak"_s);
    Captured cap;
    QCOMPARE(as_texts(scan_jjazz_files(root, {}, cap.output())),
             (QStringList{u"Blue Skies|BlueSkies.sng"_s, u"Take5|set/Take5.sng"_s}));
    QCOMPARE(cap.err, QStringList{u"   ."_s});
}

// In contrast to the other scans, any mix of capitals in the extension is accepted.
// "notes.pdf.txt" fails on its last extension and "Folder.pdf" is a folder.
void TestFbMediaScan::music_scan_and_flags()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() % u"/music"_s;
    write_bytes(root % u"/Books/Book.PDF"_s);
    write_bytes(root % u"/Books/sub/deep/book.Pdf"_s);
    write_bytes(root % u"/Books/notes.pdf.txt"_s);
    QDir().mkpath(root % u"/Books/Folder.pdf"_s);
    write_bytes(root % u"/Other/x.pdf"_s);
    write_bytes(root % u"/Top.pdf"_s);

    const QStringList editable{u"Books"_s};
    // The flag follows the listed folder, not the one the file lies in: Books is editable, so the
    // file in Books/sub/deep gets "y" too. The expected texts are written in sorted order, where
    // "Books/" comes before "Books|" because the slash has the lower character code.
    QCOMPARE(
        as_texts(scan_music_files(root, {u"Books"_s, u"Other"_s}, editable)),
        (QStringList{u"Books/sub/deep|book.Pdf|y"_s, u"Books|Book.PDF|y"_s, u"Other|x.pdf|n"_s}));
    // The flag needs the folder's text exactly.
    QCOMPARE(as_texts(scan_music_files(root, {u"Books/"_s}, editable)),
             (QStringList{u"Books/sub/deep|book.Pdf|n"_s, u"Books|Book.PDF|n"_s}));
    // An empty list is the whole root, "n" unless "." itself is editable; a folder
    // listed twice gives its rows twice.
    QCOMPARE(scan_music_files(root, {}, editable).size(), std::size_t{4});
    // With an empty list the whole root is scanned as ".", so that is the text which has to be in
    // the editable list for the flag to become "y".
    const auto dot = as_texts(scan_music_files(root, {}, {u"."_s}));
    QVERIFY(dot.contains(u".|Top.pdf|y"_s));
    QCOMPARE(scan_music_files(root, {u"Other"_s, u"Other"_s}, {}).size(), std::size_t{2});
}

// Every scan names what its walk passes over: a name that is not UTF-8 (Qt's
// listing would leave it out without a word) and a pipe, which no scan may read.
void TestFbMediaScan::skipped_entries_are_named_data()
{
    QTest::addColumn<QString>("scan");
    QTest::addColumn<QString>("ext");
    // Pairs each scan with an extension it accepts by position in two parallel lists: "midi" is at
    // index 1 and so gets ".mid". The two lists have to be kept in the same order.
    for (const char *scan : {"music", "midi", "chordpro", "jjazz"})
        QTest::newRow(scan) << QString::fromLatin1(scan)
                            << (QStringList{u".pdf"_s, u".mid"_s, u".cho"_s, u".sng"_s}.at(
                                   QStringList{u"music"_s, u"midi"_s, u"chordpro"_s, u"jjazz"_s}
                                       .indexOf(QString::fromLatin1(scan))));
}

void TestFbMediaScan::skipped_entries_are_named()
{
    QFETCH(QString, scan);
    QFETCH(QString, ext);
    QTemporaryDir tmp;
    const QString root = tmp.path() % u"/root"_s;
    // "GoodTune" splits into words, so all four scans make a row of it, including those that drop
    // a file without a title.
    write_bytes(root % u"/Set/GoodTune"_s % ext);
    const QByteArray set = QFile::encodeName(root % u"/Set"_s);
    // Built from raw bytes because encoding a QString would write the letter as valid UTF-8. For
    // the same reason the file is created with the system call; this needs a file system that
    // accepts any bytes in a name.
    const QByteArray bad = set + "/Caf\xe9" + ext.toLatin1();
    const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    const QByteArray pipe = set + "/Pipe" + ext.toLatin1();
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);

    Captured cap;
    std::size_t rows = 0;
    if (scan == u"music"_s)
        rows = scan_music_files(root, {u"Set"_s}, {}, cap.output()).size();
    else if (scan == u"midi"_s)
        rows = scan_midi_files(root, {u"Set"_s}, cap.output()).size();
    else if (scan == u"chordpro"_s)
        rows = scan_chordpro_files(root, {u"Set"_s}, cap.output()).size();
    else
        rows = scan_jjazz_files(root, {u"Set"_s}, cap.output()).size();
    // Only GoodTune counts. Both other entries have the right extension, so it is the name and the
    // file type that keep them out.
    QCOMPARE(rows, std::size_t{1});
    const QString folder = root % u"/Set"_s;
    // The doubled backslash stands for one, so the warning is expected to show the bad byte as the
    // four characters \xe9. The list's contains() matches complete lines, and the folder line that
    // is there as well does not disturb it.
    for (const QString &line : QStringList{u"      WARNING: "_s % folder % u": 'Caf\\xe9"_s % ext %
                                               u"' has a name that is not valid UTF-8, skipped"_s,
                                           u"      WARNING: "_s % folder % u": 'Pipe"_s % ext %
                                               u"' is not a regular file, skipped"_s})
        QVERIFY2(cap.err.contains(line), qPrintable(line % u"\n---\n"_s % cap.err.join(u'\n')));
}

// Rows hold paths relative to the root, which a file outside it cannot have. One call names the
// outside folder by its absolute path and the other through "..", and elsewhere has a file of each
// type so that both scans meet one.
void TestFbMediaScan::folder_outside_root_ends_the_step()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() % u"/root"_s;
    write_bytes(root % u"/a.cho"_s);
    write_bytes(tmp.path() % u"/elsewhere/Stray.cho"_s);
    write_bytes(tmp.path() % u"/elsewhere/Stray.mid"_s);
    Captured cap;
    QVERIFY_THROWS_EXCEPTION(
        TracedError, scan_chordpro_files(root, {tmp.path() % u"/elsewhere"_s}, cap.output()));
    QVERIFY_THROWS_EXCEPTION(TracedError, scan_midi_files(root, {u"../elsewhere"_s}, cap.output()));
    // An empty outside folder has no first file and so no error.
    QDir().mkpath(tmp.path() % u"/empty"_s);
    QVERIFY(scan_jjazz_files(root, {tmp.path() % u"/empty"_s}, cap.output()).empty());
}

// Checks the statements as text, without a database. The order is drop, create, one insert per
// row, on MySQL the index after the inserts, and the commit last.
void TestFbMediaScan::step_order_and_totals()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() % u"/midi"_s;
    write_bytes(root % u"/One.mid"_s);
    write_bytes(root % u"/One.mid.txt"_s, "/composer: Writer\n");

    // A fresh recorder and capture in each round keep the statements and lines of the two back
    // ends apart.
    for (const bool mysql : {false, true}) {
        Recorder rec;
        Captured cap;
        QCOMPARE(run_midi_files_step(rec.db(mysql), root, {}, cap.output()), 0);
        QStringList expected{
            u"DROP TABLE IF EXISTS midi_files"_s,
            (mysql ? midi_files_sql.create_mysql : midi_files_sql.create_sqlite).toString(),
            midi_files_sql.insert.toString() % u" <- .|One.mid|One|Writer"_s};
        if (mysql)
            expected.append(midi_files_sql.index_mysql[0].toString());
        expected.append(u"COMMIT"_s);
        QCOMPARE(rec.sent, expected);
        // The empty first line sets the step off from whatever was printed before it. The total
        // comes after the folder lines.
        QCOMPARE(cap.err, (QStringList{QString(), u"Building midi_files"_s, u"   Folder: ."_s,
                                       u"   Midi files total: 1"_s}));
    }

    const QString chords = tmp.path() % u"/chords"_s;
    write_bytes(chords % u"/Band/SongA.cho"_s);
    write_bytes(chords % u"/Band/SongB.crd"_s);
    Recorder rec;
    Captured cap;
    run_chordpro_files_step(rec.db(true), chords, {}, cap.output());
    QCOMPARE(cap.err, (QStringList{QString(), u"Building chordpro_files"_s, u"   ."_s,
                                   u"   Chordpro files total: 2"_s}));
    // Only the tail is compared: the index and then the commit, whatever the inserts before them.
    QCOMPARE(rec.sent.mid(rec.sent.size() - 2),
             (QStringList{chordpro_files_sql.index_mysql[0].toString(), u"COMMIT"_s}));

    // The chords tree has neither ".sng" nor ".pdf" files, so the next two steps run on no rows
    // and still report a total of 0. The music step, unlike the other three, prints no folder
    // line.
    Captured cap2;
    Recorder rec2;
    run_jjazz_files_step(rec2.db(false), chords, {}, cap2.output());
    QCOMPARE(cap2.err.last(), u"   JJazzLab files total: 0"_s);
    Captured cap3;
    Recorder rec3;
    run_music_files_step(rec3.db(false), chords, {}, {}, cap3.output());
    QCOMPARE(cap3.err,
             (QStringList{QString(), u"Building music_files"_s, u"   Music files total: 0"_s}));
}

// The statements themselves, on both back ends, with the rows of one tree: the
// tables must come out the same.
void TestFbMediaScan::tables_on_sqlite_and_mysql()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() % u"/media"_s;
    write_bytes(root % u"/Books/Book.pdf"_s);
    write_bytes(root % u"/Band/My_Tune.mid"_s);
    write_bytes(root % u"/Band/My_Tune.mid.txt"_s, "/composer: Caf\xc3\xa9 Writer\n");
    write_bytes(root % u"/Band/MyTune.cho"_s);
    write_bytes(root % u"/Band/MyTune.sng"_s);
    write_bytes(root % u"/InRoot.cho"_s);
    write_bytes(root % u"/Band/NoNotes.mid"_s);
    // Named pipes with the names of media files are left out of every table.
    for (const QString &name :
         {u"Books/Piped.pdf"_s, u"Band/Piped.mid"_s, u"Band/Piped.cho"_s, u"Band/Piped.sng"_s})
        make_pipe(root % u'/' % name);

    // Runs all four steps on one connection. The database is passed by value, but a QSqlDatabase
    // is a handle, so the callbacks work on the caller's connection. They refer to locals of this
    // lambda and are used only while it runs.
    const auto load = [&](QSqlDatabase db, bool mysql) {
        StepDatabase step;
        step.mysql = mysql;
        step.execute = [&](const QString &sql, const QVariantList &params) {
            scan_fixture::execute_on(db, sql, params);
        };
        // QVERIFY returns from the innermost function only, here the callback, so a failed commit
        // does not stop the steps. That is why the caller asks currentTestFailed() after load().
        step.commit = [&] { QVERIFY(db.commit()); };
        Captured cap;
        // Each step ends with a commit of its own, which closes the transaction, so a new one is
        // opened before every step.
        QVERIFY(db.transaction());
        run_music_files_step(step, root, {u"Books"_s}, {u"Books"_s}, cap.output());
        QVERIFY(db.transaction());
        run_midi_files_step(step, root, {}, cap.output());
        QVERIFY(db.transaction());
        run_chordpro_files_step(step, root, {}, cap.output());
        QVERIFY(db.transaction());
        run_jjazz_files_step(step, root, {}, cap.output());
    };
    // Turns the four tables into comparable text. Sorting by file makes the row order independent
    // of the back end, and the id column is left out because it tells nothing about the scanned
    // files. NULL is written out so that it differs from an empty value.
    const auto dump = [](QSqlDatabase db) {
        QStringList lines;
        for (const QString &table :
             {u"music_files"_s, u"midi_files"_s, u"chordpro_files"_s, u"jjazz_files"_s}) {
            QSqlQuery q(db);
            q.exec(u"SELECT * FROM "_s % table % u" ORDER BY file"_s);
            while (q.next()) {
                QStringList cells{table};
                const QSqlRecord rec = q.record();
                for (int i = 0; i < rec.count(); ++i)
                    if (rec.fieldName(i) != u"id"_s)
                        cells.append(rec.fieldName(i) % u'=' %
                                     (q.value(i).isNull() ? u"NULL"_s : q.value(i).toString()));
                lines.append(cells.join(u'|'));
            }
        }
        return lines;
    };

    // Lives outside the block below because the connection handle must be gone, while the rows are
    // still needed at the end.
    QStringList sqlite_rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"media-sqlite"_s);
        db.setDatabaseName(tmp.path() % u"/Tarnwick.db"_s);
        QVERIFY(db.open());
        load(db, false);
        if (QTest::currentTestFailed())
            return;
        sqlite_rows = dump(db);
        db.close();
    }
    // Called after the block so that no QSqlDatabase or query on this connection is left; Qt warns
    // about a connection still in use otherwise.
    QSqlDatabase::removeDatabase(u"media-sqlite"_s);
    // None of the piped names appears. InRoot has an empty artist because the root folder is
    // called "media", which has no capital and splits to nothing. NoNotes has an empty composer,
    // not NULL.
    QCOMPARE(
        sqlite_rows,
        (QStringList{
            u"music_files|rpath=Books|file=Book.pdf|fb_flag=y"_s,
            u"midi_files|rpath=Band|file=My_Tune.mid|title=My Tune|composer=Caf\u00e9 Writer"_s,
            u"midi_files|rpath=Band|file=NoNotes.mid|title=NoNotes|composer="_s,
            u"chordpro_files|title=My Tune|artist=Band|file=Band/MyTune.cho"_s,
            u"chordpro_files|title=In Root|artist=|file=InRoot.cho"_s,
            u"jjazz_files|title=My Tune|file=Band/MyTune.sng"_s}));

    // TW_USES_MYSQL: the private server of the test services, which the set-up
    // provides, so a server that is not there fails the test.
    const QByteArray socket = qgetenv("MYSQL_UNIX_PORT");
    QVERIFY2(!socket.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(socket)),
             "the private MariaDB server is not running: run 'scripts/test-services start'");
    // Filled in the same way as the SQLite rows, from the same tree and the same four steps, with
    // the MySQL create and index statements.
    QStringList mysql_rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"media-mysql"_s);
        db.setHostName(u"localhost"_s);
        db.setDatabaseName(u"Tarnwick"_s);
        db.setUserName(db_fixture::mysql_user());
        db.setPassword(db_fixture::mysql_password());
        // Points the driver at the private server's socket, so that a MariaDB server on the
        // default socket of the machine is not used by mistake.
        db.setConnectOptions(u"UNIX_SOCKET="_s % QString::fromLocal8Bit(socket));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        load(db, true);
        if (QTest::currentTestFailed())
            return;
        mysql_rows = dump(db);
        QSqlQuery q(db);
        // The SQLite file disappears with the temporary folder, but the server's database outlives
        // the test, so its tables are removed here, after the rows have been read.
        for (const QString &table :
             {u"music_files"_s, u"midi_files"_s, u"chordpro_files"_s, u"jjazz_files"_s})
            q.exec(u"DROP TABLE IF EXISTS "_s % table);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"media-mysql"_s);
    // The SQLite rows have already been checked against literal texts, so equality is enough to
    // pin the MariaDB rows as well, column names and the accented composer included.
    QCOMPARE(mysql_rows, sqlite_rows);
}

// Creates a QCoreApplication, which Qt needs to find its SQL driver plugins, without requiring a
// display.
QTEST_GUILESS_MAIN(TestFbMediaScan)
#include "test_fb_media_scan.moc"
