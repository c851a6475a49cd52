// The media information on real files and a real SQLite index: PDFs that the
// index maps or not, MIDI files built byte by byte, text files, and the names of
// every other medium, each compared with the whole text the view would show.

#include "media/tw_media.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/tw_services.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/capture_streams.h"
#include "tests/support/files.h"
#include "tests/support/midi_builder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace tw_test::midi;

namespace {

// Opens a label with a bullet, bold and italics. Each label literal closes the tags itself with
// </i></b>, so B must be followed by such a label or the expected markup is left unbalanced.
const QString B = u"\u2022 <b><i>"_s;

// The index of the tests. The book with two sources lists its lower-priority
// source first, so only an ordering by priority gives the expected order; its
// other source has a local name that must be escaped.
void create_index(DbCursor *c)
{
    // Priorities are stored as text in a VARCHAR column. With the values 1 and 2 used here, text
    // order and number order agree.
    c->execute(u"CREATE TABLE src_priority (src VARCHAR(255), priority VARCHAR(255), "
               "id INTEGER PRIMARY KEY)"_s);
    c->execute(u"CREATE TABLE canonical2file (id INTEGER PRIMARY KEY, canonical VARCHAR(255), "
               "file VARCHAR(255))"_s);
    c->execute(u"CREATE TABLE local2canonical (canonical VARCHAR(255), src VARCHAR(255), "
               "local VARCHAR(255), id INTEGER PRIMARY KEY)"_s);
    const auto insert = [c](const QString &sql, const QVariantList &values) {
        c->execute(sql, values);
    };
    const QString prio = u"INSERT INTO src_priority (src, priority) VALUES (?, ?)"_s;
    insert(prio, {u"Aaa"_s, u"1"_s});
    insert(prio, {u"Bbb"_s, u"2"_s});
    const QString l2c = u"INSERT INTO local2canonical (canonical, src, local) VALUES (?, ?, ?)"_s;
    insert(l2c, {u"Two Sources Book"_s, u"Bbb"_s, u"Bbb Local"_s});
    insert(l2c, {u"Two Sources Book"_s, u"Aaa"_s, u"Aaa <Local> & Co"_s});
    // A source without a priority indexes nothing.
    insert(l2c, {u"Unindexed Book"_s, u"Nop"_s, u"Nop Local"_s});
    const QString c2f = u"INSERT INTO canonical2file (canonical, file) VALUES (?, ?)"_s;
    // The three mapped files cover three cases: a book with ranked sources, a book whose only
    // source has no rank, and a book with no row in local2canonical at all. The last two must both
    // read as "Not indexed".
    insert(c2f, {u"Two Sources Book"_s, u"Books/Two.pdf"_s});
    insert(c2f, {u"Unindexed Book"_s, u"Books/Unindexed.pdf"_s});
    insert(c2f, {u"Tom & Jerry <Songs>"_s, u"Books/Tom & Jerry.PDF"_s});
}

// Builds the whole expected PDF summary. The arguments go in unchanged, so callers pass them
// already HTML-escaped. The double break after the locals makes an empty line, so splitting on
// <br> gives eight parts: 0 to 3 the index data, 4 empty, 5 the size, 6 the creation and 7 the
// modification time.
QString pdf_text(const QString &file, const QString &canonical, const QString &indexed,
                 const QString &locals, const QString &size, const QString &created,
                 const QString &modified)
{
    return B % u"File:</i></b> "_s % file % u"<br>"_s % B % u"Canonical:</i></b> "_s % canonical %
           u"<br>"_s % B % u"Indexed by:</i></b> "_s % indexed % u"<br>"_s % B %
           u"Locals:</i></b> "_s % locals % u"<br><br>"_s % B % u"Size:</i></b> "_s % size %
           u"<br>"_s % B % u"Created:</i></b> "_s % created % u"<br>"_s % B %
           u"Modified:</i></b> "_s % modified;
}

} // namespace

// Qt Test runs initTestCase first and then the other private slots in order of declaration,
// calling each slot's _data partner beforehand to fill its rows. The tests share one index, one
// music folder and one bus slot that appends to m_shown, so they compare growth of that list and
// not its absolute length.
class TestMedia : public QObject {
    Q_OBJECT

private:
    Services m_services;
    QTemporaryDir m_dir;
    QString m_music;     // the music root
    QStringList m_shown; // what sig_show_file_info carried, in order
    // The modification time that the test PDFs get, well before they were made.
    const QDateTime m_modified{QDate(2001, 2, 3), QTime(4, 5, 6)};

    QString file(const QString &name) const { return m_dir.filePath(name); }

    // The text that one request sends to the view.
    QString shown_for(const QString &path, const QString &relpath)
    {
        FileInfo info;
        const qsizetype before = m_shown.size();
        info.save_filenames(path, relpath);
        if (m_shown.size() != before + 1)
            return u"<%1 texts sent>"_s.arg(m_shown.size() - before);
        return m_shown.last();
    }

    // Makes a file of exactly the given size: the header line takes 9 bytes and spaces fill the
    // rest, so 999 means 9 + 990. The size must therefore be at least 9. A failing QVERIFY in here
    // marks the test as failed but returns only from this helper, not from its caller.
    void write_pdf(const QString &path, qint64 size)
    {
        tw_test::write_bytes(path, QByteArray("%PDF-1.4\n") +
                                       QByteArray(static_cast<qsizetype>(size) - 9, ' '));
        QFile f(path);
        // The time can be set only on an open file, and ReadWrite keeps the contents where
        // WriteOnly alone would truncate them and spoil the size.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(m_modified, QFileDevice::FileModificationTime));
    }

    // The birth time can't be chosen by a test, so the expected text is read back from the file
    // system. It goes through the program's own formatter, so the rows using it check which time
    // is shown; the format itself is pinned by the literal modification time.
    QString created_of(const QString &path) const
    {
        return media_info::time_text(QFileInfo(path).birthTime());
    }

private slots:
    void initTestCase()
    {
        tw_resources_rc::init();
        QVERIFY(m_dir.isValid());
        m_services.start(file(u"conf"_s), file(u"data"_s));
        QVERIFY(fb_utils::set_driver(u"sqlite"_s));
        auto conn = DbConnection::open_sqlite(file(u"Tarnwick.db"_s));
        create_index(conn->cursor(false));
        // Ownership of the connection passes to the utilities object, so conn is empty from here
        // on. index_failures later opens the same database file again by name.
        Store().fb()->set_database(std::move(conn));

        SigMan &bus = m_services.sigman();
        // The signal, with its single text payload, and the slot are both registered by name
        // before connect joins those names. From then on, every text sent to the view also ends up
        // in m_shown.
        bus.register_signal(QString::fromUtf16(media_signals::sig_show_file_info),
                            PayloadKinds{PayloadKind::Text});
        // value(0) gives an invalid variant for an empty argument list, so a signal without
        // payload would be recorded as an empty string instead of stopping the run on an index out
        // of range.
        bus.register_slot(
            u"slot_show_file_info"_s,
            BusSlot::of(u"show_file_info"_s, {u"text"_s},
                        [this](const QVariantList &args) { m_shown << args.value(0).toString(); }));
        bus.connect(QString::fromUtf16(media_signals::sig_show_file_info),
                    u"slot_show_file_info"_s);

        m_music = file(u"music"_s);
        // The sizes are repeated as literals in the expected texts of pdf_data. 999 and 1000 lie
        // on either side of the first thousands separator, and 1000000 needs two.
        write_pdf(m_music % u"/Books/Two.pdf"_s, 1000000);
        write_pdf(m_music % u"/Books/Unindexed.pdf"_s, 999);
        write_pdf(m_music % u"/Books/Loose.pdf"_s, 1000);
        write_pdf(m_music % u"/Books/Tom & Jerry.PDF"_s, 12345);
    }

    // The suffix is taken from the last path component, starts at its last dot and comes back in
    // lower case with the dot. A dot that begins the component doesn't count, so ".pdf" has no
    // suffix while ".hidden.txt" has ".txt". A trailing dot gives just ".".
    void suffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no dot") << u"Books/README"_s << QString();
        QTest::newRow("lower-cased") << u"Books/Real.PDF"_s << u".pdf"_s;
        QTest::newRow("last dot") << u"song.final.MIDI"_s << u".midi"_s;
        QTest::newRow("dot in a folder only") << u"v1.2/notes"_s << QString();
        QTest::newRow("only dot first") << u"Books/.pdf"_s << QString();
        QTest::newRow("dot file with a suffix") << u".hidden.txt"_s << u".txt"_s;
        QTest::newRow("dot at the end") << u"name."_s << u"."_s;
    }
    void suffix()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QCOMPARE(media_info::suffix_of(name), suffix);
    }

    void grouped_number_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"0"_s;
        QTest::newRow("999") << qint64(999) << u"999"_s;
        QTest::newRow("1000") << qint64(1000) << u"1,000"_s;
        QTest::newRow("12345") << qint64(12345) << u"12,345"_s;
        QTest::newRow("1000000") << qint64(1000000) << u"1,000,000"_s;
        QTest::newRow("large") << qint64(123456789012) << u"123,456,789,012"_s;
    }
    void grouped_number()
    {
        QFETCH(qint64, number);
        QFETCH(QString, text);
        // The separator is the program's, not the locale's.
        const QLocale before;
        // German groups digits with a point, so a formatter that followed the default locale would
        // give 1.000 for 1000 and fail here. The previous default is kept in before and put back
        // after the comparison.
        QLocale::setDefault(QLocale(QLocale::German));
        QCOMPARE(media_info::grouped_number(number), text);
        QLocale::setDefault(before);
    }

    // The rows call created_of while the table is built, which works because initTestCase has
    // already written the PDFs. In each row the path gives the size and times, and relpath is the
    // key looked up in canonical2file.
    void pdf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("relpath");
        QTest::addColumn<QString>("expected");
        // This is m_modified written out by hand, so the rows also fix the year-first, zero-padded
        // format of the times.
        const QString mod = u"2001-02-03 04:05:06"_s;
        const QString two = m_music % u"/Books/Two.pdf"_s;
        QTest::newRow("two sources, by priority")
            << two << u"Books/Two.pdf"_s
            << pdf_text(u"Two.pdf"_s, u"Two Sources Book"_s, u"Aaa, Bbb"_s,
                        u"Aaa &lt;Local&gt; &amp; Co, Bbb Local"_s, u"1,000,000"_s, created_of(two),
                        mod);
        const QString unindexed = m_music % u"/Books/Unindexed.pdf"_s;
        QTest::newRow("mapped, not indexed")
            << unindexed << u"Books/Unindexed.pdf"_s
            << pdf_text(u"Unindexed.pdf"_s, u"Unindexed Book"_s, u"Not indexed"_s, u"None"_s,
                        u"999"_s, created_of(unindexed), mod);
        const QString loose = m_music % u"/Books/Loose.pdf"_s;
        QTest::newRow("not mapped")
            << loose << u"Books/Loose.pdf"_s
            << pdf_text(u"Loose.pdf"_s, u"Not mapped to canonical"_s, u"Not indexed"_s, u"None"_s,
                        u"1,000"_s, created_of(loose), mod);
        // The map holds relative paths: the absolute one (mode Ft) maps to nothing.
        QTest::newRow("relpath the same as path")
            << loose << loose
            << pdf_text(u"Loose.pdf"_s, u"Not mapped to canonical"_s, u"Not indexed"_s, u"None"_s,
                        u"1,000"_s, created_of(loose), mod);
        // This row shows that the suffix test ignores case and that escaping happens on output
        // only: the look-up must use the raw name with its "&", since that is how the index stores
        // it.
        const QString tom = m_music % u"/Books/Tom & Jerry.PDF"_s;
        QTest::newRow("upper-case suffix, values escaped")
            << tom << u"Books/Tom & Jerry.PDF"_s
            << pdf_text(u"Tom &amp; Jerry.PDF"_s, u"Tom &amp; Jerry &lt;Songs&gt;"_s,
                        u"Not indexed"_s, u"None"_s, u"12,345"_s, created_of(tom), mod);
        // The look-ups run on the name all the same.
        QTest::newRow("missing file")
            << m_music % u"/Books/Gone/Two.pdf"_s << u"Books/Two.pdf"_s
            << pdf_text(u"Two.pdf"_s, u"Two Sources Book"_s, u"Aaa, Bbb"_s,
                        u"Aaa &lt;Local&gt; &amp; Co, Bbb Local"_s, u"0"_s, QString(), QString());
    }
    void pdf()
    {
        QFETCH(QString, path);
        QFETCH(QString, relpath);
        QFETCH(QString, expected);
        QCOMPARE(shown_for(path, relpath), expected);
    }

    // Created is the file's birth, Modified its last write, whatever happened to it
    // in between: a change of its times alone is neither.
    void created_and_modified()
    {
        // The path isn't in the index and is written by this test alone, so its birth time falls
        // within the window measured here.
        const QString path = file(u"times/book.pdf"_s);
        // One second of slack on each side allows for times cut to whole seconds and for a file
        // system clock slightly behind the system clock.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        tw_test::write_bytes(path, "%PDF-1.4\n");
        // Waiting longer than a second puts the later change of times into a different whole
        // second than the creation. With a file made at 10.95, the change comes at 12.05 or later,
        // so the texts end in 10 and 12 and can be told apart; without the wait they could be
        // equal.
        QThread::msleep(1100);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(m_modified, QFileDevice::FileModificationTime));
        f.close();
        const QString after = media_info::time_text(QDateTime::currentDateTime().addSecs(1));

        FileInfo info;
        info.save_filenames(path, u"times/book.pdf"_s);
        // Part 4 is the empty line between the index data and the file data, which is why the two
        // times are found at 6 and 7.
        const QStringList lines = info.get_file_info().split(u"<br>"_s);
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[7], B % u"Modified:</i></b> 2001-02-03 04:05:06"_s);
        const QString created = lines[6].mid(QString(B % u"Created:</i></b> "_s).size());
        // An empty text means that no birth time was available. That is a property of the file
        // system holding the temporary folder, so the test is skipped and not failed.
        if (created.isEmpty())
            QSKIP("this file system keeps no creation time");
        // The text sorts as the time does, so the window is checked as text; the
        // file's times changed after the write, so its change time would be later.
        QVERIFY2(created >= media_info::time_text(before) && created < after, qPrintable(created));
        // This is the check that tells birth from change time. On systems where the change time is
        // easily taken for the creation time, the window above would still accept it, because
        // after is measured once the times have been set.
        QVERIFY2(created < media_info::time_text(QFileInfo(path).metadataChangeTime()),
                 qPrintable(created));
    }

    // The manual lives in Qt's resource system and has no file on disk, so its size must be read
    // through Qt's file classes. Both names are the resource path, which the index doesn't map.
    // The times aren't compared.
    void compiled_in_manual()
    {
        const QString manual = u":/Documentation/tarnwick.pdf"_s;
        QFile resource(manual);
        QVERIFY(resource.open(QIODevice::ReadOnly));
        QVERIFY(resource.size() > 0);
        const QStringList lines = shown_for(manual, manual).split(u"<br>"_s);
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], B % u"File:</i></b> tarnwick.pdf"_s);
        QCOMPARE(lines[1], B % u"Canonical:</i></b> Not mapped to canonical"_s);
        QCOMPARE(lines[5], B % u"Size:</i></b> "_s % media_info::grouped_number(resource.size()));
    }

    // The total counts note-on events, including those with velocity 0, and leaves out note-offs.
    // In the format 1 row the second track has four note-ons, three of them under running status,
    // and the drum track has one, which makes 5. Programs are gathered over all tracks and
    // channels, sorted and listed once: 33, 24, 24 becomes [24, 33], and the drum channel's 0 is
    // listed too.
    void midi_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("relpath");
        QTest::addColumn<QString>("expected_after_path");

        // Programs out of order and repeated, on two channels.
        QTest::newRow("format 0") << header(0, 1) +
                                         track(track_name("Lead Sheet") + program(1, 33) +
                                               program(0, 24) + note_on(0, 60, 90) +
                                               note_off(0, 60, 96) + program(1, 24) +
                                               note_on(1, 40, 90) + end_of_track())
                                  << u"song.mid"_s
                                  << B % u"Track count:</i></b> 1<br>&nbsp;&nbsp;"_s % B %
                                         u"Track 0:</i></b> Lead Sheet<br>"_s % B %
                                         u"Total note count:</i></b> 2<br>"_s % B %
                                         u"Instrument (program change):</i></b> [24, 33]"_s;

        // A tempo track, a part whose name needs Latin-1 and escaping and whose notes
        // run on one status and end with velocity 0, and an unnamed drum part.
        QTest::newRow("format 1, running status, velocity 0, unnamed track")
            << header(1, 3) +
                   track(track_name("Tempo") + meta(0x51, bytes({7, 0xa1, 0x20})) +
                         end_of_track()) +
                   track(track_name("Bass & <Piano> \xe9t\xe9") + program(0, 32) +
                         note_on(0, 40, 90) + raw({40, 0}, 96) + raw({43, 90}) + raw({43, 0}, 96) +
                         end_of_track()) +
                   track(program(9, 0) + note_on(9, 36, 100) + note_off(9, 36, 24) + end_of_track())
            << u"Jazz/Blues.MID"_s
            << B % u"Track count:</i></b> 3<br>&nbsp;&nbsp;"_s % B %
                   u"Track 0:</i></b> Tempo<br>&nbsp;&nbsp;"_s % B %
                   u"Track 1:</i></b> Bass &amp; &lt;Piano&gt; \u00e9t\u00e9<br>&nbsp;&nbsp;"_s %
                   B % u"Track 2:</i></b> <br>"_s % B % u"Total note count:</i></b> 5<br>"_s % B %
                   u"Instrument (program change):</i></b> [0, 32]"_s;

        // The second note-on has velocity 0 and still counts, hence a total of 2. A track without
        // a name keeps its line with nothing after the label, and a file without program changes
        // shows an empty pair of brackets.
        QTest::newRow("one unnamed track, no program change")
            << header(0, 1) + track(note_on(0, 60, 90) + note_on(0, 60, 0, 96) + end_of_track())
            << u"plain.midi"_s
            << B % u"Track count:</i></b> 1<br>&nbsp;&nbsp;"_s % B % u"Track 0:</i></b> <br>"_s %
                   B % u"Total note count:</i></b> 2<br>"_s % B %
                   u"Instrument (program change):</i></b> []"_s;

        // The header chunk takes 14 bytes, and the track's tag and length take 8 more, so the
        // track data starts at byte 22, the position in the message. The length field promises 40
        // bytes, but only a single note event follows.
        QTest::newRow("damaged")
            << header(0, 1) + QByteArray("MTrk") + be(40, 4) + note_on(0, 60, 90) << u"cut.mid"_s
            << B % u"Not a readable MIDI file:</i></b> the chunk of track 0 is cut short at "
                   "byte 22"_s;

        // The message itself contains quotation marks, so this row also checks that error texts
        // are escaped before they go into the HTML.
        QTest::newRow("not MIDI at all")
            << QByteArray("<html>") << u"fake.mid"_s
            << B % u"Not a readable MIDI file:</i></b> no MIDI file header (&quot;MThd&quot;) at "
                   "byte 0"_s;
    }
    void midi()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, relpath);
        QFETCH(QString, expected_after_path);
        // A folder whose name must be escaped, as every path must.
        const QString path = file(u"midi/R&B <1>/"_s % QFileInfo(relpath).fileName());
        // The file is named after relpath but lies in a folder of its own, so the two names differ
        // in the first comparison below. The text must still show only the path, without a RelPath
        // line.
        tw_test::write_bytes(path, bytes);
        const QString path_html = path.toHtmlEscaped();
        // Guards the test itself: if the folder's name stopped needing escapes, the comparisons
        // would pass without checking any.
        QVERIFY(path_html.contains(u"R&amp;B &lt;1&gt;"_s));
        QCOMPARE(shown_for(path, relpath),
                 u"Path: "_s % path_html % u"<br><br>"_s % expected_after_path);
        // Chosen in the MIDI tree: relpath is the path itself.
        QCOMPARE(shown_for(path, path),
                 u"Path: "_s % path_html % u"<br><br>"_s % expected_after_path);
    }

    // A missing MIDI file takes the same "not readable" form as a damaged one, with the path still
    // shown above it.
    void midi_missing()
    {
        const QString path = file(u"midi/none.mid"_s);
        QCOMPARE(shown_for(path, u"none.mid"_s),
                 u"Path: "_s % path % u"<br><br>"_s % B %
                     u"Not a readable MIDI file:</i></b> no such file"_s);
    }

    void text_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("relpath");
        QTest::addColumn<QString>("expected");
        const QString notes = file(u"texts/notes.txt"_s);
        // The size equals that of Two.pdf, which the PDF summary shows as 1,000,000. The text
        // summary must print it without separators and with the unit.
        tw_test::write_bytes(notes, QByteArray(1000000, 'x'));
        const QString link = file(u"texts/link.TEXT"_s);
        // QFile::link doesn't replace an existing name, so anything already there has to go first.
        QFile::remove(link);
        QVERIFY(QFile::link(notes, link));
        QTest::newRow("no separators") << notes << notes << u"File size: 1000000 bytes"_s;
        // The size must be that of the link's target. A size taken from the link itself would be
        // only a few bytes on systems with symbolic links.
        QTest::newRow("through a link, upper-case suffix")
            << link << link << u"File size: 1000000 bytes"_s;
        // A ChordPro chart named .txt: the description is of the PDF made from it.
        const QString made = file(u"texts/chart-made.pdf"_s);
        tw_test::write_bytes(made, QByteArray(2048, '%'));
        // The suffix of relpath picks the kind of summary, here text, although the path ends in
        // .pdf. The 2048 bytes are those of the file at path.
        QTest::newRow("the name decides, the path gives the data")
            << made << u"Charts/Song.txt"_s << u"File size: 2048 bytes"_s;
        QTest::newRow("missing") << file(u"texts/none.txt"_s) << u"none.txt"_s
                                 << u"File size: not available (no such file)"_s;
        // The name ends in .txt so that the text summary is chosen, while the path is the folder
        // created for the files above. A folder has to be told apart from a missing file and
        // mustn't be given a size.
        QTest::newRow("a folder") << file(u"texts"_s) << u"texts.txt"_s
                                  << u"File size: not available (not a regular file)"_s;
    }
    void text()
    {
        QFETCH(QString, path);
        QFETCH(QString, relpath);
        QFETCH(QString, expected);
        QCOMPARE(shown_for(path, relpath), expected);
    }

    // These names get no summary of their own, so none of the files has to exist. Equal names are
    // shown once as Path, different names give RelPath, an empty line and Path, and an empty name
    // loses its line.
    void path_variants_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("relpath");
        QTest::addColumn<QString>("expected");
        QTest::newRow("audio from the tree")
            << u"/audio/Take Five.mp3"_s << u"/audio/Take Five.mp3"_s
            << u"Path: /audio/Take Five.mp3"_s;
        // The counterpart of the chart row in text_data: the path ends in .pdf, but relpath ends
        // in .cho, so no PDF summary may appear.
        QTest::newRow("chart from the table, its PDF shown")
            << u"/tmp/chord-1.pdf"_s << u"Rock/Song.cho"_s
            << u"RelPath: Rock/Song.cho<br><br>Path: /tmp/chord-1.pdf"_s;
        QTest::newRow("only the path")
            << u"/jjazz/Tune.sng"_s << QString() << u"Path: /jjazz/Tune.sng"_s;
        QTest::newRow("only the name")
            << QString() << u"Rock/Song.cho"_s << u"RelPath: Rock/Song.cho"_s;
        // Even with nothing to show, one empty text has to be sent, since shown_for accepts
        // exactly one. That lets the view drop what it showed before.
        QTest::newRow("video: both empty") << QString() << QString() << QString();
        QTest::newRow("no suffix")
            << u"/m/README"_s << u"README"_s << u"RelPath: README<br><br>Path: /m/README"_s;
        QTest::newRow("a dot file is no PDF")
            << u"/m/.pdf"_s << u"Books/.pdf"_s << u"RelPath: Books/.pdf<br><br>Path: /m/.pdf"_s;
        // The dot is in a folder's name, so the suffix is empty and the PDF branch isn't taken.
        QTest::newRow("a PDF folder is no PDF")
            << u"/m/a.pdf/x"_s << u"a.pdf/x"_s << u"RelPath: a.pdf/x<br><br>Path: /m/a.pdf/x"_s;
        QTest::newRow("escaped") << u"/m/<b>Rock & Roll</b>.cho"_s << u"/m/<b>Rock & Roll</b>.cho"_s
                                 << u"Path: /m/&lt;b&gt;Rock &amp; Roll&lt;/b&gt;.cho"_s;
    }
    void path_variants()
    {
        QFETCH(QString, path);
        QFETCH(QString, relpath);
        QFETCH(QString, expected);
        QCOMPARE(shown_for(path, relpath), expected);
    }

    // Each request replaces both names and sends one text; the summaries are also
    // reached one by one.
    void names_and_summaries()
    {
        FileInfo info;
        // Before any request relpath has no value at all, which differs from an empty string given
        // by a request.
        QCOMPARE(info.relpath(), std::optional<QString>());
        QCOMPARE(info.get_file_info(), QString());

        const QString two = m_music % u"/Books/Two.pdf"_s;
        const qsizetype before = m_shown.size();
        info.save_filenames(two, u"Books/Two.pdf"_s);
        info.save_filenames(u"/audio/a.mp3"_s, u"/audio/a.mp3"_s);
        QCOMPARE(m_shown.size(), before + 2);
        QCOMPARE(m_shown.last(), u"Path: /audio/a.mp3"_s);
        QCOMPARE(info.path(), u"/audio/a.mp3"_s);
        QCOMPARE(info.relpath(), std::optional<QString>(u"/audio/a.mp3"_s));

        // The PDF summary takes the name it is given and the stored path.
        info.save_filenames(two, two);
        // Both stored names are the absolute path here, which the index doesn't map. Finding the
        // canonical name therefore proves that the argument is used for the look-up, and the size
        // below proves that the stored path is used for the file data.
        QVERIFY(info.get_pdf_file_info(u"Books/Two.pdf"_s)
                    .contains(B % u"Canonical:</i></b> Two Sources Book<br>"_s));
        QVERIFY(info.get_pdf_file_info(u"Books/Two.pdf"_s)
                    .contains(B % u"Size:</i></b> 1,000,000<br>"_s));
        // Called directly, the text and MIDI summaries don't look at the suffix: the PDF gets a
        // plain size from the one, and the other rejects it at byte 0 because it starts with
        // "%PDF".
        QCOMPARE(info.get_text_file_info(two), u"File size: 1000000 bytes"_s);
        QVERIFY(info.get_midi_file_info(two).endsWith(
            u"Not a readable MIDI file:</i></b> no MIDI file header (&quot;MThd&quot;) at byte 0"_s));
    }

    // No index yet (before the first build) or one whose query fails: the book
    // reads as unknown to the index, a line says why, and nothing is thrown.
    void index_failures()
    {
        FB &fb = m_services.fb();
        const QString two = m_music % u"/Books/Two.pdf"_s;
        // The file data stay complete when the index can't answer; only the three index lines fall
        // back to their defaults.
        const QString unmapped =
            pdf_text(u"Two.pdf"_s, u"Not mapped to canonical"_s, u"Not indexed"_s, u"None"_s,
                     u"1,000,000"_s, created_of(two), u"2001-02-03 04:05:06"_s);
        fb.close_database();
        {
            // The inner block limits the capture to this one request, so the next block starts
            // with a stream of its own and can't match this report.
            tw_test::CaptureStream err(stderr);
            QCOMPARE(shown_for(two, u"Books/Two.pdf"_s), unmapped);
            QVERIFY2(err.text().startsWith(u"ERROR: media information, index look-up failed: "_s),
                     "no report of the failed look-up");
        }

        // The map is there, the priorities are not: the src-code query fails and
        // reports itself.
        auto conn = DbConnection::open_sqlite(file(u"Broken.db"_s));
        // The cursor is used only while conn is still held here, before the connection is handed
        // over.
        DbCursor *c = conn->cursor(false);
        c->execute(u"CREATE TABLE canonical2file (canonical VARCHAR(255), file VARCHAR(255))"_s);
        c->execute(u"INSERT INTO canonical2file VALUES ('Two Sources Book', 'Books/Two.pdf')"_s);
        fb.set_database(std::move(conn));
        {
            tw_test::CaptureStream err(stderr);
            // The first look-up succeeds, so the canonical name must be kept even though the
            // following query on the sources fails. A failure midway may not discard what was
            // already found.
            QCOMPARE(shown_for(two, u"Books/Two.pdf"_s),
                     pdf_text(u"Two.pdf"_s, u"Two Sources Book"_s, u"Not indexed"_s, u"None"_s,
                              u"1,000,000"_s, created_of(two), u"2001-02-03 04:05:06"_s));
            QVERIFY2(err.text().contains(u"ERROR on SELECT"_s), "no report of the failed query");
        }

        // Without any utilities object the summary still comes.
        QCOMPARE(media_info::file_info(two, u"Books/Two.pdf"_s, nullptr), unmapped);

        // Puts the complete index back in place of the broken one, so that a slot run after this
        // one finds the rows made in initTestCase.
        auto good = DbConnection::open_sqlite(file(u"Tarnwick.db"_s));
        fb.set_database(std::move(good));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestMedia)
#include "test_tw_media.moc"
