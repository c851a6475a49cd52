// The MIDI file reader on files built byte by byte: what it finds in well-formed
// files of both common formats, what it passes over, and where it stops on damage.

#include "core/tw_midi_file.h"
#include "tests/support/files.h"
#include "tests/support/midi_builder.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace tw_test::midi;

namespace {

// One line for the whole file, so a table row can say all it expects:
// "format F: name|note-ons|programs; ..." with "-" for a track without a name.
QString describe(const tw_midi_file::MidiFile &midi)
{
    QStringList tracks;
    for (const tw_midi_file::Track &t : midi.tracks) {
        QStringList programs;
        for (int p : t.programs)
            programs << QString::number(p);
        tracks << (t.name ? *t.name : u"-"_s) % u"|"_s % QString::number(t.note_on_count) % u"|"_s %
                      programs.join(u',');
    }
    return u"format "_s % QString::number(midi.format) % u": "_s % tracks.join(u"; "_s);
}

QString parse_text(const QByteArray &bytes)
{
    QString error;
    const std::optional<tw_midi_file::MidiFile> midi = tw_midi_file::parse(bytes, &error);
    return midi ? describe(*midi) : u"error: "_s % error;
}

} // namespace

class TestMidiFile : public QObject {
    Q_OBJECT

private slots:
    void well_formed_data();
    void well_formed();
    void damaged_data();
    void damaged();
    void damage_anywhere();
    void header_fields();
    void read_file();
};

void TestMidiFile::well_formed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("format 0, one named track")
        << header(0, 1) + track(track_name("Melody") + program(0, 24) + note_on(0, 60, 90) +
                                note_off(0, 60, 96) + note_on(0, 62, 90) + note_off(0, 62, 96) +
                                end_of_track())
        << u"format 0: Melody|2|24"_s;

    // A tempo track with no notes, a named part, and a part with neither a name
    // nor a program change.
    QTest::newRow("format 1, three tracks")
        << header(1, 3) +
               track(track_name("Tempo") + meta(0x51, bytes({0x07, 0xa1, 0x20})) + end_of_track()) +
               track(track_name("Piano") + program(0, 0) + note_on(0, 60, 80) + note_on(0, 64, 80) +
                     note_off(0, 60, 48) + note_off(0, 64) + end_of_track()) +
               track(note_on(9, 36, 100) + note_off(9, 36, 24) + end_of_track())
        << u"format 1: Tempo|0|; Piano|2|0; -|1|"_s;

    // Velocity 0 ends a note in many files; the count is of note-on messages.
    QTest::newRow("note-ons of velocity 0 count")
        << header(0, 1) + track(note_on(0, 60, 90) + note_on(0, 60, 0, 96) + note_on(0, 62, 90) +
                                note_on(0, 62, 0, 96) + end_of_track())
        << u"format 0: -|4|"_s;

    // Three note-ons under one status byte, then a program change under its own
    // running status (one data byte each), then note-offs under running status.
    QTest::newRow("running status")
        << header(0, 1) +
               track(note_on(0, 60, 90) + raw({64, 90}) + raw({67, 0}, 96) + program(1, 40) +
                     raw({41}) + raw({42}) + note_off(0, 60) + raw({64, 64}) + end_of_track())
        << u"format 0: -|3|40,41,42"_s;

    // Writers that keep the status across a meta event exist; a file that sends a
    // new status after it reads the same either way.
    QTest::newRow("running status across a meta event")
        << header(0, 1) + track(note_on(0, 60, 90) + meta(0x01, "text") + raw({62, 90}) +
                                sysex(0xf0, bytes({0x7e, 0x7f, 0x09, 0x01, 0xf7})) + raw({64, 90}) +
                                end_of_track())
        << u"format 0: -|3|"_s;

    // Data that look like note-ons and program changes, inside events skipped by
    // their lengths, count for nothing; one meta event is long enough to need a
    // two-byte length.
    QTest::newRow("meta and sysex skipped by length")
        << header(0, 1) +
               track(sysex(0xf0, bytes({0x90, 0x3c, 0x40, 0xc0, 0x05, 0xf7})) +
                     sysex(0xf7, bytes({0x90, 0x3c, 0x40})) + meta(0x7f, QByteArray(200, '\x90')) +
                     meta(0x01, bytes({0xc0, 0x07})) + note_on(0, 60, 1) + end_of_track())
        << u"format 0: -|1|"_s;

    QTest::newRow("first track name only, Latin-1")
        << header(0, 1) + track(note_on(0, 60, 90) + track_name("Caf\xe9 Noir") +
                                track_name("Second") + end_of_track())
        << u"format 0: Caf\u00e9 Noir|1|"_s;

    QTest::newRow("an empty name is a name")
        << header(0, 1) + track(track_name("") + end_of_track()) << u"format 0: |0|"_s;

    QTest::newRow("programs of every channel, in file order")
        << header(1, 2) + track(program(3, 56) + program(0, 0) + end_of_track()) +
               track(program(9, 127) + program(0, 56) + end_of_track())
        << u"format 1: -|0|56,0; -|0|127,56"_s;

    QTest::newRow("no end-of-track meta event")
        << header(0, 1) + track(note_on(0, 60, 90) + note_off(0, 60, 10)) << u"format 0: -|1|"_s;

    QTest::newRow("bytes after the end of track in its chunk")
        << header(1, 2) +
               track(note_on(0, 60, 90) + end_of_track() + note_on(0, 61, 90) +
                     bytes({0xf4, 0x00})) +
               track(note_on(0, 62, 90) + end_of_track())
        << u"format 1: -|1|; -|1|"_s;

    QTest::newRow("other chunks and a longer header passed over")
        << chunk("MThd", be(1, 2) + be(2, 2) + be(480, 2) + bytes({0x12, 0x34})) +
               chunk("XFIH", note_on(0, 60, 90)) + track(note_on(0, 60, 90)) +
               chunk("Meta", bytes({0x90, 0x40})) + track(track_name("B") + end_of_track())
        << u"format 1: -|1|; B|0|"_s;

    QTest::newRow("bytes after the last declared track")
        << header(0, 1) + track(note_on(0, 60, 90) + end_of_track()) + QByteArray(5, '\0') +
               track(note_on(0, 61, 90))
        << u"format 0: -|1|"_s;

    QTest::newRow("no tracks declared") << header(2, 0) << u"format 2: "_s;

    QTest::newRow("an empty track") << header(0, 1) + track({}) << u"format 0: -|0|"_s;
}

void TestMidiFile::well_formed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(parse_text(bytes), expected);
}

void TestMidiFile::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QByteArray head = header(0, 1); // 14 bytes: the first track chunk begins at 14
    const auto at = [](int offset) -> QString { return u" at byte "_s % QString::number(offset); };

    QTest::newRow("empty") << QByteArray() << u"error: no MIDI file header (\"MThd\") at byte 0"_s;
    QTest::newRow("not MIDI") << QByteArray("%PDF-1.4\n")
                              << u"error: no MIDI file header (\"MThd\") at byte 0"_s;
    QTest::newRow("header too short")
        << chunk("MThd", be(0, 2) + be(1, 2))
        << u"error: a header length of 4 bytes, less than 6,"_s % at(4);
    QTest::newRow("header cut short")
        << head.left(11) << u"error: the header is cut short"_s % at(8);
    QTest::newRow("fewer tracks than declared")
        << header(1, 3) + track(end_of_track()) + track(end_of_track())
        << u"error: the header declares 3 tracks, but the file ends after 2,"_s % at(38);
    QTest::newRow("chunk header cut short")
        << head + QByteArray("MTr")
        << u"error: the chunk header of track 0 is cut short"_s % at(14);
    // The chunk says 100 bytes, the file holds 4 of them.
    QTest::newRow("chunk longer than the file")
        << head + QByteArray("MTrk") + be(100, 4) + note_on(0, 60, 90)
        << u"error: the chunk of track 0 is cut short"_s % at(22);
    // The chunk ends after the status byte and the key: the velocity would be the
    // first byte of the next chunk, which the reader must not take.
    QTest::newRow("event cut short by its chunk")
        << header(0, 2) + track(raw({0x90, 60})) + track(end_of_track())
        << u"error: an event of track 0 is cut short"_s % at(25);
    QTest::newRow("meta event longer than its chunk")
        << head + track(meta(0x01, "abcdef").left(6)) + track(end_of_track())
        << u"error: a meta event of track 0 is cut short"_s % at(26);
    QTest::newRow("sysex longer than its chunk")
        << head + track(vlq(0) + bytes({0xf0, 0x10, 0x01}))
        << u"error: a system-exclusive event of track 0 is cut short"_s % at(25);
    QTest::newRow("running status with nothing before it")
        << head + track(raw({60, 90}) + end_of_track())
        << u"error: running status with no status before it in track 0"_s % at(23);
    // A meta event does not start running status.
    QTest::newRow("running status after a meta event only")
        << head + track(track_name("A") + raw({60, 90}))
        << u"error: running status with no status before it in track 0"_s % at(28);
    QTest::newRow("a status a file cannot hold")
        << head + track(note_on(0, 60, 90) + raw({0xf4}) + end_of_track())
        << u"error: the status byte 0xf4 of track 0, which a MIDI file does not allow,"_s % at(27);
    QTest::newRow("data byte above 127")
        << head + track(raw({0x90, 60, 0x90}) + end_of_track())
        << u"error: an event of track 0 has a data byte above 127"_s % at(25);
    QTest::newRow("delta time of five bytes")
        << head + track(bytes({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 90}))
        << u"error: a delta time of track 0 is longer than four bytes"_s % at(26);
    QTest::newRow("delta time cut short")
        << head + track(bytes({0x81})) << u"error: a delta time of track 0 is cut short"_s % at(23);
}

void TestMidiFile::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(parse_text(bytes), expected);
}

// Cut the file at every byte, or set any one byte to each of a few values that
// matter to the reader: it either reads a file or names a reason, and never reads
// past its data (the sanitizer build sees that).
void TestMidiFile::damage_anywhere()
{
    const QByteArray good = header(1, 2) +
                            track(track_name("Tempo") + meta(0x51, bytes({7, 0xa1, 0x20})) +
                                  sysex(0xf0, bytes({0x7e, 0x7f, 0x09, 0x01, 0xf7}))) +
                            track(program(0, 5) + note_on(0, 60, 90) + raw({62, 90}, 200) +
                                  note_on(0, 60, 0, 300) + end_of_track());
    QString error;
    QVERIFY2(tw_midi_file::parse(good, &error), qPrintable(error));
    for (qsizetype size = 0; size < good.size(); ++size) {
        error.clear();
        const QByteArray cut = good.left(size);
        // Every cut loses part of the last track, so none reads.
        QVERIFY2(!tw_midi_file::parse(cut, &error), qPrintable(QString::number(size)));
        QVERIFY(error.contains(u" at byte "_s));
    }
    for (qsizetype at = 0; at < good.size(); ++at) {
        for (int value : {0x00, 0x7f, 0x80, 0xf0, 0xff}) {
            QByteArray changed = good;
            changed[at] = static_cast<char>(value);
            error.clear();
            if (!tw_midi_file::parse(changed, &error))
                QVERIFY2(error.contains(u" at byte "_s), qPrintable(QString::number(at)));
        }
    }
}

void TestMidiFile::header_fields()
{
    QString error;
    std::optional<tw_midi_file::MidiFile> midi = tw_midi_file::parse(header(1, 0, 480), &error);
    QVERIFY2(midi, qPrintable(error));
    QCOMPARE(midi->format, 1);
    QCOMPARE(midi->division, 480);
    // SMPTE timing: -25 frames a second, 40 ticks a frame.
    midi = tw_midi_file::parse(header(0, 0, 0xe728), &error);
    QVERIFY2(midi, qPrintable(error));
    QCOMPARE(midi->division, -6360);
}

void TestMidiFile::read_file()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath(u"song.mid"_s);
    tw_test::write_bytes(good, header(0, 1) + track(track_name("Tune") + note_on(0, 60, 90)));

    QString error;
    const std::optional<tw_midi_file::MidiFile> midi = tw_midi_file::read_file(good, &error);
    QVERIFY2(midi, qPrintable(error));
    QCOMPARE(describe(*midi), u"format 0: Tune|1|"_s);

    const QString fifo = dir.filePath(u"fifo.mid"_s);
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString damaged = dir.filePath(u"cut.mid"_s);
    tw_test::write_bytes(damaged, header(0, 1).left(10));
    const QList<std::pair<QString, QString>> failures{
        {dir.filePath(u"missing.mid"_s), u"no such file"_s},
        {dir.path(), u"not a regular file"_s},
        {fifo, u"not a regular file"_s},
        {damaged, u"the header is cut short at byte 8"_s},
    };
    for (const auto &[path, reason] : failures) {
        error.clear();
        QVERIFY2(!tw_midi_file::read_file(path, &error), qPrintable(path));
        QCOMPARE(error, reason);
    }
}

QTEST_APPLESS_MAIN(TestMidiFile)
#include "test_tw_midi_file.moc"
