// The media and audio steps of the table builder, run as child processes of the
// executable on folder trees written here: "--all" fills music_files, midi_files,
// chordpro_files, jjazz_files and audio_files on SQLite and on the private MariaDB
// server (TW_USES_MYSQL: scripts/test-services start must have run) with the same
// rows; "--scan_audio" rewrites the audio index without opening the database; a
// row that MySQL refuses is reported as sent from the step and does not end the run.

#include "core/tw_gzip.h"
#include "tests/index/bt_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/files.h"
#include "tests/support/tagged_audio.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using bt_fixture::Folders;
using bt_fixture::has_line;
using bt_fixture::Result;
using tw_test::write_mpeg;
using tw_test::write_tagged_mp3;

namespace {

const QList<std::pair<QString, QStringList>> media_tables = {
    {u"music_files"_s, {u"rpath"_s, u"file"_s, u"fb_flag"_s}},
    {u"midi_files"_s, {u"rpath"_s, u"file"_s, u"title"_s, u"composer"_s}},
    {u"chordpro_files"_s, {u"title"_s, u"artist"_s, u"file"_s}},
    {u"jjazz_files"_s, {u"title"_s, u"file"_s}},
    {u"audio_files"_s, {u"title"_s, u"artist"_s, u"album"_s, u"file"_s}},
};

QMap<QString, QStringList> dump_media(DbConnection &conn)
{
    QMap<QString, QStringList> out;
    for (const auto &[table, columns] : media_tables)
        out.insert(table, bt_fixture::dump(conn, table, columns));
    return out;
}

void touch(const QString &path, const QByteArray &bytes = "x")
{
    tw_test::write_bytes(path, bytes);
}

// A setting of this host's subsection (and of the prototype, which holds the same
// line): a folder, or a list in triple quotes.
void set_setting(const Folders &f, const QString &key, const QString &value)
{
    QVERIFY2(tw_test::replace_in_file(f.conf_file(), key % u" = \"\""_s, key % u" = "_s % value),
             qPrintable(key));
}
QString list_value(const QStringList &items)
{
    return u"'''"_s % items.join(u'\n') % u"'''"_s;
}

QString audio_index_file(const Folders &f)
{
    const QStringList found =
        QDir(f.conf).entryList({u"*-Audio-Index.json.gz"_s}, QDir::Files, QDir::Name);
    return found.size() == 1 ? f.conf % u'/' % found.first() : QString();
}

} // namespace

class TestBtMediaTables : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    Folders m_f;
    QString m_jjazz;

private slots:
    void initTestCase();
    void scan_audio_is_exclusive();
    void all_fills_the_media_tables();
    void mysql_gives_the_same_rows();
    void refused_row_names_its_step();
};

void TestBtMediaTables::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_f = bt_fixture::make_folders(m_dir.filePath(u"media"_s));
    const QString base = m_dir.path();

    // Music: PDFs in any case of ".pdf", in a listed folder, below it and in a second
    // folder that is not editable; other files pass.
    touch(m_f.music % u"/Books/Real Book.pdf"_s);
    touch(m_f.music % u"/Books/Sub/Fake.PDF"_s);
    touch(m_f.music % u"/Other/x.Pdf"_s);
    touch(m_f.music % u"/Other/notes.txt"_s);
    touch(m_f.music % u"/Unlisted/u.pdf"_s);
    set_setting(m_f, u"music_file_folders"_s, list_value({u"Books"_s, u"Other"_s}));
    set_setting(m_f, u"c2f_editable_music_folders"_s, list_value({u"Books"_s}));

    // MIDI, the whole root: notes files with two composer lines, with text that is
    // no UTF-8, and none; extensions that are not taken.
    const QString midi = base % u"/midi"_s;
    touch(midi % u"/Jazz/All_The_Things.mid"_s);
    touch(midi % u"/Jazz/All_The_Things.mid.txt"_s,
          "/title: Something Else\n/composer: Nobody\n/composer:  A. Writer, B. Other \n");
    touch(midi % u"/Jazz/Song.MID"_s);
    touch(midi % u"/Jazz/Song.Mid"_s);
    touch(midi % u"/Jazz/Song.midi"_s);
    touch(midi % u"/Top.mid"_s);
    touch(midi % u"/Top.mid.txt"_s, "/composer: Caf\xe9\n");
    set_setting(m_f, u"midi_file_root"_s, midi);

    // ChordPro: the artist from the holding folder, the root's own name for a file in
    // the root.
    const QString chordpro = base % u"/ChordCharts"_s;
    touch(chordpro % u"/TheBand/MyTune.cho"_s);
    touch(chordpro % u"/TheBand/Other.crd"_s);
    touch(chordpro % u"/TheBand/song.CHO"_s);
    touch(chordpro % u"/misc/all lower.cho"_s);
    touch(chordpro % u"/RootSong.chopro"_s);
    set_setting(m_f, u"chordpro_file_root"_s, chordpro);

    m_jjazz = base % u"/jjazz"_s;
    touch(m_jjazz % u"/BlueSkies.sng"_s);
    touch(m_jjazz % u"/Set/Take5.sng"_s);
    touch(m_jjazz % u"/blue skies.sng"_s);
    touch(m_jjazz % u"/Loud.SNG"_s);
    set_setting(m_f, u"jjazz_file_root"_s, m_jjazz);
    set_setting(m_f, u"jjazz_folders"_s, list_value({u"."_s}));

    // Audio: two values of one frame, an upper-case extension without an album, an
    // untagged file, a file of no audio type, and a folder that is not listed.
    const QString audio = base % u"/audio"_s;
    write_tagged_mp3(
        audio % u"/Albums/Blue.mp3"_s,
        {{"TIT2", {u"Blue Skies"_s}}, {"TPE1", {u"Ann"_s, u"Bob"_s}}, {"TALB", {u"Live"_s}}});
    write_tagged_mp3(audio % u"/Albums/Loud.MP3"_s,
                     {{"TIT2", {u"Loud Song"_s}}, {"TPE1", {u"The Loud"_s}}});
    write_mpeg(audio % u"/Albums/untagged.mp3"_s);
    touch(audio % u"/Albums/cover.jpg"_s);
    write_tagged_mp3(audio % u"/Elsewhere/Away.mp3"_s, {{"TIT2", {u"Away"_s}}});
    set_setting(m_f, u"audio_file_root"_s, audio);
    set_setting(m_f, u"audio_folders"_s, list_value({u"Albums"_s}));
}

// "--scan_audio" is the whole run, with "--audio_files" too: the index is written,
// no table is built and no database file appears. A later "--audio_files" loads it.
void TestBtMediaTables::scan_audio_is_exclusive()
{
    const QString index = audio_index_file(m_f);
    QVERIFY(!index.isEmpty());
    QCOMPARE(tw_gzip::read_file(index), QByteArray("{\n  \"audio_files\": []\n}"));

    for (const QStringList &args :
         {QStringList{u"--audio_files"_s, u"--scan_audio"_s}, QStringList{u"--scan_audio"_s}}) {
        // The configuration check wants the file, so the first start's empty one goes
        // back before each scan.
        tw_gzip::write_file(index, "{\n  \"audio_files\": []\n}");
        const Result r = m_f.build(args);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.err.startsWith(u"\nScanning audio library:\n  Albums\n"_s), qPrintable(r.err));
        QVERIFY2(!r.err.contains(u"Building"_s), qPrintable(r.err));
        QVERIFY2(r.out.contains(u"\nTitles saved: 2\n"_s), qPrintable(r.out));
        QVERIFY2(r.out.endsWith(u"\nFiles with insert errors: 0\n"_s), qPrintable(r.out));
        QVERIFY(!QFile::exists(m_f.db_file()));
        const QString json = QString::fromUtf8(tw_gzip::read_file(index));
        QVERIFY2(json.contains(u"\"title\": \"Blue Skies\""_s), qPrintable(json));
        QVERIFY2(json.contains(u"\"artist\": \"Ann\\u0000Bob\""_s), qPrintable(json));
        QVERIFY2(json.contains(u"\"album\": null"_s), qPrintable(json));
        QVERIFY2(!json.contains(u"Away"_s), qPrintable(json));
    }

    const Result r = m_f.build({u"--audio_files"_s});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.err, u"\nBuilding audio_files\n"
                    "    NOTE: Replaced null in 'Ann & Bob' with ampersand\n"
                    "   Audio files total: 2\n"_s);
    auto conn = DbConnection::open_sqlite(m_f.db_file());
    QCOMPARE(
        bt_fixture::dump(*conn, u"audio_files"_s, {u"title"_s, u"artist"_s, u"album"_s, u"file"_s}),
        (QStringList{u"Blue Skies | Ann & Bob | Live | Albums/Blue.mp3"_s,
                     u"Loud Song | The Loud | NULL | Albums/Loud.MP3"_s}));
}

// The full build: each media table holds exactly the files its rules take, the
// totals are printed, and the undecodable notes file is reported on standard output
// while its MIDI file still gets its row.
void TestBtMediaTables::all_fills_the_media_tables()
{
    const Result r = m_f.build({u"--all"_s});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(!r.err.contains(u"refused"_s) && !r.err.contains(u"not built yet"_s),
             qPrintable(r.err));
    for (const QString &line : {u"   Music files total: 3"_s, u"   Midi files total: 3"_s,
                                u"   Chordpro files total: 3"_s, u"   JJazzLab files total: 2"_s,
                                u"   Audio files total: 2"_s, u"   Folder: ."_s})
        QVERIFY2(has_line(r.err, line), qPrintable(line));
    // The steps of "--all" in their order.
    qsizetype at = -1;
    for (const QString &table :
         {u"src_priority"_s, u"midi_files"_s, u"chordpro_files"_s, u"jjazz_files"_s,
          u"music_files"_s, u"sheet_offsets"_s, u"titles_distinct"_s, u"audio_files"_s}) {
        const qsizetype next = r.err.indexOf(u"\nBuilding "_s % table % u'\n');
        QVERIFY2(next > at, qPrintable(table));
        at = next;
    }
    QVERIFY2(r.out.contains(u"      ERROR in build_midi(): type: UnicodeDecodeError, value: "_s),
             qPrintable(r.out));

    auto conn = DbConnection::open_sqlite(m_f.db_file());
    const QMap<QString, QStringList> rows = dump_media(*conn);
    QCOMPARE(rows.value(u"music_files"_s),
             (QStringList{u"Books | Real Book.pdf | y"_s, u"Books/Sub | Fake.PDF | y"_s,
                          u"Other | x.Pdf | n"_s}));
    QCOMPARE(rows.value(u"midi_files"_s),
             (QStringList{u". | Top.mid | Top | "_s,
                          u"Jazz | All_The_Things.mid | All The Things | A. Writer B. Other"_s,
                          u"Jazz | Song.MID | Song | "_s}));
    QCOMPARE(rows.value(u"chordpro_files"_s),
             (QStringList{u"My Tune | The Band | TheBand/MyTune.cho"_s,
                          u"Other | The Band | TheBand/Other.crd"_s,
                          u"Root Song | Chord Charts | RootSong.chopro"_s}));
    QCOMPARE(rows.value(u"jjazz_files"_s),
             (QStringList{u"Blue Skies | BlueSkies.sng"_s, u"Take5 | Set/Take5.sng"_s}));
    QCOMPARE(rows.value(u"audio_files"_s),
             (QStringList{u"Blue Skies | Ann & Bob | Live | Albums/Blue.mp3"_s,
                          u"Loud Song | The Loud | NULL | Albums/Loud.MP3"_s}));
}

void TestBtMediaTables::mysql_gives_the_same_rows()
{
    const Result r = m_f.build({u"--all"_s, u"-d"_s, u"mysql"_s});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(!r.err.contains(u"ERROR"_s) && !r.err.contains(u"refused"_s), qPrintable(r.err));
    auto mysql = db_fixture::open_mysql();
    QVERIFY(mysql);
    auto sqlite = DbConnection::open_sqlite(m_f.db_file());
    const QMap<QString, QStringList> a = dump_media(*sqlite);
    const QMap<QString, QStringList> b = dump_media(*mysql);
    for (auto it = a.begin(); it != a.end(); ++it) {
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
        QCOMPARE(b.value(it.key()), it.value());
    }
    // MySQL numbers the rows and has the full-text indexes.
    DbCursor *c = mysql->cursor(false);
    c->execute(u"SELECT COUNT(*) FROM midi_files WHERE id IS NULL"_s);
    QCOMPARE(c->fetchone()->value(0).toInt(), 0);
    c->execute(u"SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = "
               "'Tarnwick' AND table_name = 'chordpro_files' AND index_type = 'FULLTEXT'"_s);
    QCOMPARE(c->fetchone()->value(0).toInt(), 2);
}

// A path too long for its column: strict MySQL refuses the row. The report names the
// media step that sent it, the rest of the step goes in, and the run ends with 0 and
// its closing warning.
void TestBtMediaTables::refused_row_names_its_step()
{
    QString deep = u"Deep"_s;
    for (int i = 0; i < 6; ++i)
        deep += u'/' % QString(50, QChar(u'a' + i));
    touch(m_jjazz % u'/' % deep % u"/LongWay.sng"_s);
    const Result r = m_f.build({u"--jjazz"_s, u"-d"_s, u"mysql"_s});
    QVERIFY(QDir(m_jjazz % u"/Deep"_s).removeRecursively());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    static const QRegularExpression called(u"^  Called from: run_jjazz_files_step, line: \\d+$"_s,
                                           QRegularExpression::MultilineOption);
    QVERIFY2(called.match(r.err).hasMatch(), qPrintable(r.err));
    QVERIFY2(r.err.contains(u"  Data: ['Long Way', '"_s % deep % u"/LongWay.sng']"_s),
             qPrintable(r.err));
    QVERIFY2(has_line(r.err, u"   JJazzLab files total: 3"_s), qPrintable(r.err));
    QVERIFY2(r.err.contains(u"      WARNING: 1 statement(s) refused by the database"_s),
             qPrintable(r.err));

    auto mysql = db_fixture::open_mysql();
    QVERIFY(mysql);
    QCOMPARE(bt_fixture::dump(*mysql, u"jjazz_files"_s, {u"title"_s, u"file"_s}),
             (QStringList{u"Blue Skies | BlueSkies.sng"_s, u"Take5 | Set/Take5.sng"_s}));
}

QTEST_GUILESS_MAIN(TestBtMediaTables)
#include "test_media_tables.moc"
