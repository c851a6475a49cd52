// The audio scan on audio files generated here (sox for FLAC and WAV, MPEG frames
// written by hand), tagged with TagLib, and the audio_files step on a real SQLite
// file.
#include "index/fb_audio_scan.h"

#include "core/fb_config.h"
#include "core/fb_config_data.h"
#include "core/fb_ini.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_gzip.h"
#include "resources/tw_resources_rc.h"
#include "tests/index/scan_fixture.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/tagged_audio.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using scan_fixture::Captured;
using tw_test::write_bytes;
using tw_test::write_mpeg;
using tw_test::write_tagged_mp3;
using namespace fb_audio_scan;

namespace {

// The list is in lower case, yet the scan is expected to take Song.MP3 and Other.FLAC as well and
// to count them under the spelling of the file name.
const QStringList audio_types{u".mp3"_s,  u".fla"_s, u".flac"_s, u".mpc"_s, u".ape"_s,
                              u".ogg"_s,  u".wav"_s, u".aif"_s,  u".m4a"_s, u".wma"_s,
                              u".aiff"_s, u".mp4"_s, u".mid"_s,  u".midi"_s};

// The encoding has to be named because TagLib reads a std::string as Latin-1 by default, and a
// letter outside ASCII would then turn into several wrong ones.
TagLib::String tl(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

// An ID3v2.3 tag written by hand with an empty title frame, which TagLib's own
// writer would drop, and an artist.
QByteArray empty_title_tag()
{
    // Builds one frame: the four-letter identifier, the body size as four bytes with the highest
    // first, two zero flag bytes and the body. In version 2.3 this size uses all eight bits of
    // each byte, unlike the size in the tag header below.
    const auto frame = [](const char *id, const QByteArray &body) -> QByteArray {
        QByteArray f(id, 4);
        const auto n = static_cast<quint32>(body.size());
        f.append(static_cast<char>(n >> 24)).append(static_cast<char>(n >> 16));
        f.append(static_cast<char>(n >> 8)).append(static_cast<char>(n));
        return f + QByteArray(2, '\0') + body;
    };
    // The first byte of a text frame names its encoding, so a body of one zero byte is a title
    // with no text. The artist body holds a zero byte too, which is why its length of 2 is given:
    // without it the text would end before the X.
    const QByteArray frames =
        frame("TIT2", QByteArray(1, '\0')) + frame("TPE1", QByteArray("\0X", 2));
    QByteArray tag("ID3\x03\x00\x00", 6);
    const auto n = static_cast<quint32>(frames.size());
    // The tag size is stored with seven bits per byte, so the top bit of each byte stays clear.
    // The two frames take 11 and 12 bytes, together 23, which gives the bytes 0, 0, 0, 23. The ten
    // bytes of the header itself are not counted.
    for (int shift : {21, 14, 7, 0})
        tag.append(static_cast<char>((n >> shift) & 0x7F));
    return tag + frames;
}

// The install script installs sox, so a test that needs it fails without it.
bool sox_found()
{
    return !QStandardPaths::findExecutable(u"sox"_s).isEmpty();
}
const char *const no_sox = "sox is not on PATH (scripts/install-deps.sh installs it)";

// Makes a tenth of a second of silence in one channel, 800 samples at 8000 Hz, in the format that
// the extension of the path names. A failure here marks the test as failed but returns only from
// this helper, so the calling test still runs on.
void sox(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    const tw_test::Run r =
        tw_test::run_program(u"sox"_s, {u"-n"_s, u"-r"_s, u"8000"_s, u"-c"_s, u"1"_s, path,
                                        u"trim"_s, u"0"_s, u"0.1"_s});
    QVERIFY2(r.status == 0, qPrintable(u"sox: "_s % r.err));
}

// A FLAC file with the given Xiph fields; sox already leaves a comment in it, so an
// empty field list still gives a tagged file without a title.
void write_flac(const QString &path, const QList<std::pair<QString, QStringList>> &fields)
{
    // sox chooses the format by the extension, which may be upper case or ".fla".
    const QString made = path % u".tmp.flac"_s;
    sox(made);
    // QFile::rename does not replace an existing file, so each path can be written only once
    // within the shared temporary directory.
    QVERIFY(QFile::rename(made, path));
    TagLib::FLAC::File file(QFile::encodeName(path).constData());
    QVERIFY(file.isValid());
    TagLib::Ogg::XiphComment *comment = file.xiphComment(true);
    // The last argument of addField is false so that a value is added beside those already there.
    // With true, each value would push out the one before it and a field with two artists could
    // not be made.
    for (const auto &[key, values] : fields)
        for (const QString &v : values)
            comment->addField(tl(key), tl(v), false);
    QVERIFY(file.save());
}

// Puts a record on one line for comparison. A missing artist or album shows as <null>, so it can't
// be mistaken for an empty one, and a null character in the title becomes visible as <NUL>.
QString record_text(const AudioRecord &r)
{
    const auto opt = [](const std::optional<QString> &t) { return t ? *t : u"<null>"_s; };
    QString title = r.title;
    title.replace(QChar(u'\0'), u"<NUL>"_s);
    return title % u'|' % opt(r.artist) % u'|' % opt(r.album) % u'|' % r.file;
}

// Sorts the lines because records follow the order in which the file system lists a folder, which
// a test can't predict. A test about the order itself has to look at the records instead.
QStringList record_texts(const std::vector<AudioRecord> &records)
{
    QStringList t;
    for (const auto &r : records)
        t.append(record_text(r));
    t.sort();
    return t;
}

// One block of the report: its heading and its extension lines.
struct Block {
    QString heading;
    QStringList lines;
};
// An empty line opens a block, the next line becomes its heading and the following ones its
// extension lines. The input has to begin with an empty line, since there is no block to fill
// before that. For example "", "Titles saved: 7", ".mp3: 3" gives one block with one line.
std::vector<Block> report_blocks(const QStringList &out)
{
    std::vector<Block> blocks;
    for (const QString &line : out) {
        if (line.isEmpty())
            blocks.push_back({});
        else if (blocks.back().heading.isEmpty())
            blocks.back().heading = line;
        else
            blocks.back().lines.append(line);
    }
    return blocks;
}

// Lines sorted by count, the largest first; the lines themselves compared as a set,
// since equal counts within one folder follow the file system's listing order.
void check_block(const Block &block, const QString &heading, QStringList expected)
{
    QCOMPARE(block.heading, heading);
    // Starting from the largest value lets the first line pass whatever its count is; from then on
    // no count may be larger than the one before.
    qsizetype last = std::numeric_limits<qsizetype>::max();
    for (const QString &line : block.lines) {
        // Takes the part after the last ": ", so ".mp3: 3" gives 3. The line ": 1", which stands
        // for files without an extension, gives 1.
        const qsizetype n = line.section(u": "_s, -1).toLongLong();
        QVERIFY2(n <= last, qPrintable(line));
        last = n;
    }
    QStringList actual = block.lines;
    actual.sort();
    expected.sort();
    QCOMPARE(actual, expected);
}

// A configuration directory written from the template, with this host's subsection
// (a copy of the prototype host) and the given settings.
std::unique_ptr<Config> make_config(const Const &constants, const QString &confdir,
                                    const QString &datadir,
                                    const QList<std::pair<QString, QString>> &values)
{
    // The object is needed before its file exists: its host name names the new subsection, and its
    // settings table tells which section a key belongs to. The file is read only near the end,
    // once it has been written.
    auto conf = std::make_unique<Config>(constants, confdir, datadir);
    QFile proto(u":/tarnwick.conf.proto"_s);
    if (!proto.open(QIODevice::ReadOnly))
        qFatal("template resource missing");
    fb_ini::Document doc = fb_ini::parse(QString::fromUtf8(proto.readAll()), u"template"_s);
    fb_ini::Section *hosts = doc.section(u"Host"_s);
    // The entries are copied out before add_section changes the parent section that holds them.
    const std::vector<fb_ini::Entry> entries = hosts->section(u"ProtoHostnameSection"_s)->entries();
    fb_ini::Section &host = hosts->add_section(conf->hostname);
    for (const fb_ini::Entry &e : entries)
        host.add_entry(e);
    for (const auto &[key, value] : values) {
        // Host settings go into this host's subsection and the others into System. The result of
        // the lookup is used at once, so each key passed in has to exist in the settings table.
        const SettingEntry *e = conf->table().find(key);
        (e->section == u"Host" ? &host : doc.section(u"System"_s))->set(key, value);
    }
    QDir().mkpath(confdir);
    QFile out(confdir % u"/tarnwick_qt.conf"_s);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write the configuration");
    out.write(fb_ini::write(doc).toUtf8());
    // Closing flushes what QFile still buffers, so get_config finds the whole file on disk.
    out.close();
    conf->get_config();
    conf->set_class_variables();
    return conf;
}

} // namespace

// The tests share one temporary directory and tell their files apart by name, so a new test needs
// names of its own. Those that make FLAC or WAV files check for sox first.
class TestFbAudioScan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void index_layout_is_exact();
    void check_null_joins_values_data();
    void check_null_joins_values();
    void tag_reading_per_format();
    void scan_writes_index_and_report();
    void empty_folder_list_and_empty_scan();
    void audio_files_step_on_sqlite();
    void broken_index_names_the_file_data();
    void broken_index_names_the_file();
    void settings_from_the_configuration();

private:
    // Lives as long as the test object, and the directory with all the generated files is removed
    // when it is destroyed.
    QTemporaryDir m_tmp;
};

void TestFbAudioScan::initTestCase()
{
    // Has to run before the tests because make_config opens the configuration template from the Qt
    // resources.
    tw_resources_rc::init();
}

void TestFbAudioScan::index_layout_is_exact()
{
    // The two records cover the cases that are easy to get wrong in the layout: a letter outside
    // ASCII, a null character inside a title, and a missing artist or album.
    const std::vector<AudioRecord> records{
        {u"Caf\u00e9"_s, u"A"_s, std::nullopt, u"d/x.mp3"_s},
        {u"One"_s % QChar(u'\0') % u"Two"_s, std::nullopt, u"Alb"_s, u"y.flac"_s},
    };
    const QByteArray expected = "{\n"
                                "  \"audio_files\": [\n"
                                "    {\n"
                                "      \"title\": \"Caf\\u00e9\",\n"
                                "      \"artist\": \"A\",\n"
                                "      \"album\": null,\n"
                                "      \"file\": \"d/x.mp3\"\n"
                                "    },\n"
                                "    {\n"
                                "      \"title\": \"One\\u0000Two\",\n"
                                "      \"artist\": null,\n"
                                "      \"album\": \"Alb\",\n"
                                "      \"file\": \"y.flac\"\n"
                                "    }\n"
                                "  ]\n"
                                "}";
    QCOMPARE(audio_index_json(records), expected);
    // With no records the brackets stay together on one line instead of opening an indented list.
    QCOMPARE(audio_index_json({}), QByteArray("{\n  \"audio_files\": []\n}"));

    const QString path = m_tmp.path() % u"/layout.json.gz"_s;
    write_audio_index(path, records);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray gz = file.readAll();
    // gzip magic, and a zero time stamp so the same index gives the same bytes.
    QCOMPARE(gz.left(2), QByteArray("\x1f\x8b"));
    QCOMPARE(gz.mid(4, 4), QByteArray(4, '\0'));
    QCOMPARE(tw_gzip::read_file(path), expected);
    // Reading the file back has to restore the null character and keep missing values apart from
    // empty ones; record_text makes both visible.
    QCOMPARE(record_texts(read_audio_index(path)), record_texts(records));
}

void TestFbAudioScan::check_null_joins_values_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("has_value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("err");
    const QString nul(QChar(u'\0'));
    // The note quotes the text after the replacement, and there is one note per text however many
    // null characters were replaced, as the row with three values shows.
    QTest::newRow("two values") << u"A"_s % nul % u"B"_s << true << u"A & B"_s
                                << QStringList{
                                       u"    NOTE: Replaced null in 'A & B' with ampersand"_s};
    QTest::newRow("three values")
        << u"A"_s % nul % u"B"_s % nul % u"C"_s << true << u"A & B & C"_s
        << QStringList{u"    NOTE: Replaced null in 'A & B & C' with ampersand"_s};
    QTest::newRow("plain") << u"Plain"_s << true << u"Plain"_s << QStringList{};
    // An empty text and a missing one are different inputs: the first has to come back as a
    // present, empty value and the second as no value. Neither gives a note.
    QTest::newRow("empty") << QString() << true << QString() << QStringList{};
    QTest::newRow("no value") << QString() << false << QString() << QStringList{};
}

void TestFbAudioScan::check_null_joins_values()
{
    QFETCH(QString, text);
    QFETCH(bool, has_value);
    QFETCH(QString, expected);
    QFETCH(QStringList, err);
    Captured cap;
    // The test row keeps the text and its presence in two columns; the optional that check_null
    // takes is put together here.
    const auto result =
        check_null(has_value ? std::optional<QString>(text) : std::nullopt, cap.output());
    QCOMPARE(result.has_value(), has_value);
    if (has_value)
        QCOMPARE(*result, expected);
    QCOMPARE(cap.err, err);
}

// The key each format's tags are found under, and what an untagged, a damaged and
// an unreadable-by-TagLib file give.
void TestFbAudioScan::tag_reading_per_format()
{
    QVERIFY2(sox_found(), no_sox);
    const QString dir = m_tmp.path() % u"/tags"_s;
    const QString nul(QChar(u'\0'));

    // Several values of one ID3 frame come back joined by a null character. They are stored that
    // way in the index too, and only the audio_files step turns the character into an ampersand.
    write_tagged_mp3(dir % u"/id3.mp3"_s, {{"TIT2", {u"Blue Moon"_s, u"Other"_s}},
                                           {"TPE1", {u"Ann \u00c4rtist"_s}},
                                           {"TALB", {u"First"_s}}});
    Captured c1;
    TitleTag t = get_title_tag(dir % u"/id3.mp3"_s, c1.output());
    QCOMPARE(*t.title, u"Blue Moon"_s % nul % u"Other"_s);
    QCOMPARE(*t.artist, u"Ann \u00c4rtist"_s);
    QCOMPARE(*t.album, u"First"_s);
    QVERIFY(c1.err.isEmpty() && c1.out.isEmpty());

    // Xiph comments come through the property map: the first of several values.
    write_flac(dir % u"/x.fla"_s,
               {{u"TITLE"_s, {u"Flac Song"_s}}, {u"ARTIST"_s, {u"A1"_s, u"A2"_s}}});
    Captured c2;
    t = get_title_tag(dir % u"/x.fla"_s, c2.output());
    QCOMPARE(*t.title, u"Flac Song"_s);
    QCOMPARE(*t.artist, u"A1"_s);
    // The missing album leaves the field without a value and gives one message, while the title
    // and the artist are still returned.
    QVERIFY(!t.album);
    QCOMPARE(c2.err,
             QStringList{u"      ERROR: 'album' or 'TALB' not found: "_s % dir % u"/x.fla"_s});

    // Untagged, and a type TagLib does not read: "returned nothing".
    sox(dir % u"/plain.wav"_s);
    write_bytes(dir % u"/tune.mid"_s, "MThd\0\0\0\x06\0\0\0\x01\0\x60");
    for (const QString &name : {u"plain.wav"_s, u"tune.mid"_s}) {
        Captured c;
        t = get_title_tag(dir % u'/' % name, c.output());
        QVERIFY(!t.title && !t.artist && !t.album);
        QCOMPARE(c.err,
                 QStringList{u"      ERROR: TagLib returned nothing: "_s % dir % u'/' % name});
        QVERIFY(c.out.isEmpty());
    }

    // Damaged: not the format the extension names; and a file that is not there.
    write_bytes(dir % u"/broken.flac"_s, "fLaC but nothing else");
    write_bytes(dir % u"/broken.mp3"_s, "just some text, no audio frames at all");
    for (const QString &name : {u"broken.flac"_s, u"broken.mp3"_s, u"gone.mp3"_s}) {
        Captured c;
        t = get_title_tag(dir % u'/' % name, c.output());
        QVERIFY(!t.title && !t.artist && !t.album);
        // A file that can't be opened gives four lines: the error, the file, the type and the
        // value. The prefixes of the last two are 14 and 15 characters long, so the size checks
        // below ask for some text after each.
        QCOMPARE(c.err.size(), 4);
        QVERIFY2(c.err[0].startsWith(u"      ERROR: "_s), qPrintable(c.err[0]));
        QCOMPARE(c.err[1], u"        File: "_s % dir % u'/' % name);
        QVERIFY(c.err[2].startsWith(u"        Type: "_s) && c.err[2].size() > 14);
        QVERIFY(c.err[3].startsWith(u"        Value: "_s) && c.err[3].size() > 15);
        // Each such failure also puts one empty line on standard output, which the scan test has
        // to allow for ahead of the report.
        QCOMPARE(c.out, QStringList{QString()});
    }

    // An empty title frame is an empty title, without a message.
    write_mpeg(dir % u"/empty.mp3"_s, empty_title_tag());
    Captured c3;
    t = get_title_tag(dir % u"/empty.mp3"_s, c3.output());
    // The title has to be present and empty. If it came back without a value, the message about a
    // missing title would be expected as well.
    QVERIFY(t.title && t.title->isEmpty());
    QCOMPARE(*t.artist, u"X"_s);
    QCOMPARE(c3.err,
             QStringList{u"      ERROR: 'album' or 'TALB' not found: "_s % dir % u"/empty.mp3"_s});
}

void TestFbAudioScan::scan_writes_index_and_report()
{
    QVERIFY2(sox_found(), no_sox);
    const QString root = m_tmp.path() % u"/audio"_s;
    const QString m = root % u"/music"_s;
    write_tagged_mp3(m % u"/Tagged.mp3"_s, {{"TIT2", {u"Blue Moon"_s, u"Other"_s}},
                                            {"TPE1", {u"Ann \u00c4rtist"_s}},
                                            {"TALB", {u"Album One"_s}}});
    write_tagged_mp3(m % u"/Third.mp3"_s,
                     {{"TIT2", {u"Third"_s}}, {"TPE1", {u"T"_s}}, {"TALB", {u"TA"_s}}});
    write_tagged_mp3(m % u"/sub/Deep.mp3"_s,
                     {{"TIT2", {u"Deep"_s}}, {"TPE1", {u"D"_s}}, {"TALB", {u"DA"_s}}});
    // Has no album, and is still saved with a null one: a missing artist or album gives a message
    // but does not keep a file out of the index.
    write_tagged_mp3(m % u"/Song.MP3"_s, {{"TIT2", {u"Upper Song"_s}}, {"TPE1", {u"U"_s}}});
    write_flac(m % u"/Lossless.flac"_s,
               {{u"TITLE"_s, {u"Flac Song"_s}}, {u"ARTIST"_s, {u"F"_s}}, {u"ALBUM"_s, {u"FA"_s}}});
    write_flac(
        m % u"/Second.flac"_s,
        {{u"TITLE"_s, {u"Second Flac"_s}}, {u"ARTIST"_s, {u"S"_s}}, {u"ALBUM"_s, {u"SA"_s}}});
    write_flac(m % u"/NoTitle.flac"_s, {});
    write_bytes(m % u"/Broken.mp3"_s, "not audio");
    write_mpeg(m % u"/EmptyTitle.mp3"_s, empty_title_tag());
    sox(m % u"/Plain.wav"_s);
    write_bytes(m % u"/tune.mid"_s, "MThd");
    write_bytes(m % u"/cover.jpg"_s, "jpg");
    write_bytes(m % u"/notes.txt"_s, "txt");
    // A name that only begins with a dot has no extension, so this file is counted as ignored
    // under an empty extension and not as an mp3.
    write_bytes(m % u"/.mp3"_s, "hidden, no extension");
    write_flac(root % u"/more/Other.FLAC"_s, {{u"TITLE"_s, {u"Other Flac"_s}}});
    write_bytes(root % u"/more/Damaged.flac"_s, "junk");
    write_bytes(root % u"/more/readme.TXT"_s, "txt");
    // A readable, tagged file beside the root. It must not reach the index, although the folder
    // list below names its directory.
    write_tagged_mp3(m_tmp.path() % u"/outside/Stray.mp3"_s, {{"TIT2", {u"Stray"_s}}});
    // Neither is read, and the user is told why they are missing: a pipe would block
    // the tag reader, and no path could name the other file again.
    const QByteArray native = QFile::encodeName(m);
    QCOMPARE(::mkfifo(QByteArray(native + "/Pipe.mp3").constData(), 0600), 0);
    const int fd =
        ::open(QByteArray(native + "/Caf\xe9.mp3").constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);

    const QString index = m_tmp.path() % u"/host-Audio-Index.json.gz"_s;
    // Leaves an older index in place, so the comparison after the scan also shows that the scan
    // replaces the file and does not add to it.
    write_audio_index(index, {{u"Old"_s, std::nullopt, std::nullopt, u"old.mp3"_s}});

    Captured cap;
    // The result is 0 even though some files are damaged, one folder lies outside the root and
    // another does not exist: these are reported and the scan goes on.
    QCOMPARE(do_scan_audio_files(root, {u"music"_s, u"more"_s, u"../outside"_s, u"missing"_s},
                                 index, audio_types, cap.output()),
             0);

    QCOMPARE(
        record_texts(read_audio_index(index)),
        (QStringList{u"Blue Moon<NUL>Other|Ann \u00c4rtist|Album One|music/Tagged.mp3"_s,
                     u"Deep|D|DA|music/sub/Deep.mp3"_s, u"Flac Song|F|FA|music/Lossless.flac"_s,
                     u"Other Flac|<null>|<null>|more/Other.FLAC"_s,
                     u"Second Flac|S|SA|music/Second.flac"_s, u"Third|T|TA|music/Third.mp3"_s,
                     u"Upper Song|U|<null>|music/Song.MP3"_s}));
    // The records stand in the order the scan met them: folder by folder.
    const auto records = read_audio_index(index);
    // record_texts sorts, so the order is checked on the records themselves. The only saved file
    // of the second folder has to come last.
    QCOMPARE(records.back().file, u"more/Other.FLAC"_s);

    // Two open failures, each with its empty line, and then the report.
    QCOMPARE(cap.out.mid(0, 3), (QStringList{QString(), QString(), QString()}));
    const auto blocks = report_blocks(cap.out.mid(2));
    QCOMPARE(blocks.size(), std::size_t{4});
    // Equal counts from different folders keep the folders' order.
    QCOMPARE(blocks[0].heading, u"Titles saved: 7"_s);
    // Extensions are counted by their exact spelling, so .mp3 and .MP3 stand apart: 3 + 2 + 1 + 1
    // makes the 7 of the heading. The single .MP3 comes from music and the single .FLAC from more,
    // so their order is fixed and can be compared directly.
    QCOMPARE(blocks[0].lines,
             (QStringList{u".mp3: 3"_s, u".flac: 2"_s, u".MP3: 1"_s, u".FLAC: 1"_s}));
    // Three of these extensions have one file each in music, so their order among themselves is
    // open and the lines are compared as a set. Only .TXT, from the later folder, has a known
    // place, which the next check covers.
    check_block(blocks[1], u"Extensions ignored: 4"_s,
                {u".jpg: 1"_s, u".txt: 1"_s, u": 1"_s, u".TXT: 1"_s});
    QCOMPARE(blocks[1].lines.last(), u".TXT: 1"_s);
    // The six are Broken.mp3 and EmptyTitle.mp3, NoTitle.flac and Damaged.flac, Plain.wav and
    // tune.mid. The pipe and the file with the invalid name are not counted in any block.
    check_block(blocks[2], u"Files with tag errors: 6"_s,
                {u".mp3: 2"_s, u".flac: 2"_s, u".wav: 1"_s, u".mid: 1"_s});
    QCOMPARE(blocks[3].heading, u"Files with insert errors: 0"_s);
    QVERIFY(blocks[3].lines.isEmpty());

    // Standard error: the heading, each folder, the skipped folder's warning, and the
    // messages of the files that gave no full record.
    QCOMPARE(cap.err.mid(0, 3),
             (QStringList{QString(), u"Scanning audio library:"_s, u"  music"_s}));
    // Looks for each message anywhere in the output, since the order of the files within a folder
    // is not fixed.
    for (const QString &line :
         QStringList{u"  more"_s, u"  ../outside"_s, u"  missing"_s,
                     u"      ERROR: 'title' or 'TIT2' not found: "_s % m % u"/NoTitle.flac"_s,
                     u"      ERROR: 'artist' or 'TPE1' not found: "_s % m % u"/NoTitle.flac"_s,
                     u"      ERROR: 'album' or 'TALB' not found: "_s % m % u"/Song.MP3"_s,
                     u"      ERROR: TagLib returned nothing: "_s % m % u"/Plain.wav"_s,
                     u"      ERROR: TagLib returned nothing: "_s % m % u"/tune.mid"_s,
                     u"        File: "_s % root % u"/more/Damaged.flac"_s,
                     u"        File: "_s % m % u"/Broken.mp3"_s,
                     u"      WARNING: "_s % m % u": 'Pipe.mp3' is not a regular file, skipped"_s,
                     u"      WARNING: "_s % m %
                         u": 'Caf\\xe9.mp3' has a name that is not valid UTF-8, skipped"_s})
        QVERIFY2(cap.err.contains(line), qPrintable(line));
    // The loop above has already shown that this line exists, so the index is valid. The warning
    // has to follow its folder at once and the next folder comes right after it, so nothing from
    // outside the root was reported.
    const qsizetype outside = cap.err.indexOf(u"  ../outside"_s);
    QVERIFY(cap.err.at(outside + 1).startsWith(u"      WARNING: Audio folder '../outside'"_s));
    QCOMPARE(cap.err.at(outside + 2), u"  missing"_s);
    // An empty title tag is a tag error without a title message.
    QVERIFY(!cap.err.contains(u"      ERROR: 'title' or 'TIT2' not found: "_s % m %
                              u"/EmptyTitle.mp3"_s));
    QVERIFY(cap.err.contains(u"      ERROR: 'album' or 'TALB' not found: "_s % m %
                             u"/EmptyTitle.mp3"_s));
}

void TestFbAudioScan::empty_folder_list_and_empty_scan()
{
    QVERIFY2(sox_found(), no_sox);
    const QString root = m_tmp.path() % u"/whole"_s;
    write_tagged_mp3(root % u"/a/One.mp3"_s, {{"TIT2", {u"One"_s}}});
    write_flac(root % u"/Two.flac"_s, {{u"TITLE"_s, {u"Two"_s}}});
    const QString index = m_tmp.path() % u"/whole.json.gz"_s;
    Captured cap;
    // An empty folder list means the whole root: the heading shows it as ".", subfolders are
    // included, and the stored paths are relative to the root without a leading "./".
    do_scan_audio_files(root, {}, index, audio_types, cap.output());
    QCOMPARE(record_texts(read_audio_index(index)),
             (QStringList{u"One|<null>|<null>|a/One.mp3"_s, u"Two|<null>|<null>|Two.flac"_s}));
    QCOMPARE(cap.err.mid(0, 3), (QStringList{QString(), u"Scanning audio library:"_s, u"  ."_s}));

    const QString nothing = m_tmp.path() % u"/nothing"_s;
    write_bytes(nothing % u"/readme"_s, "x");
    Captured cap2;
    // Writes to the same index as the scan before, so finding no records still has to replace the
    // two old ones with an empty list.
    do_scan_audio_files(nothing, {}, index, audio_types, cap2.output());
    QCOMPARE(tw_gzip::read_file(index), QByteArray("{\n  \"audio_files\": []\n}"));
    QCOMPARE(cap2.out,
             (QStringList{QString(), u"Titles saved: 0"_s, QString(), u"Extensions ignored: 1"_s,
                          u": 1"_s, QString(), u"Files with tag errors: 0"_s, QString(),
                          u"Files with insert errors: 0"_s}));
}

void TestFbAudioScan::audio_files_step_on_sqlite()
{
    const QString nul(QChar(u'\0'));
    const QString index = m_tmp.path() % u"/step.json.gz"_s;
    // The records put a null character in a title and in an album, and set a missing artist or
    // album against an empty one, which have to stay different in the table.
    write_audio_index(index, {{u"A"_s % nul % u"B"_s, u"Art"_s, std::nullopt, u"x/a.mp3"_s},
                              {u"Solo"_s, std::nullopt, u"Al"_s % nul % u"Bum"_s, u"s.flac"_s},
                              {u"Quiet"_s, u""_s, u""_s, u"q.mp3"_s}});

    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"audio"_s);
    db.setDatabaseName(m_tmp.path() % u"/Tarnwick.db"_s);
    QVERIFY(db.open());
    StepDatabase step;
    QStringList sent;
    step.execute = [&](const QString &sql, const QVariantList &params) {
        sent.append(sql);
        scan_fixture::execute_on(db, sql, params);
    };
    // Only records the call. The transaction belongs to the test, which opens it before the step
    // and commits it afterwards.
    step.commit = [&] { sent.append(u"COMMIT"_s); };
    QVERIFY(db.transaction());
    Captured cap;
    QCOMPARE(run_audio_files_step(step, index, cap.output()), 0);
    // On SQLite the step leaves the commit to its caller. The index statement has to be the last
    // one sent, so the index is created after the rows are in.
    QVERIFY(!sent.contains(u"COMMIT"_s));
    QCOMPARE(sent.last(), audio_files_sql.index_sqlite.toString());
    QVERIFY(db.commit());
    QCOMPARE(cap.err, (QStringList{QString(), u"Building audio_files"_s,
                                   u"    NOTE: Replaced null in 'A & B' with ampersand"_s,
                                   u"    NOTE: Replaced null in 'Al & Bum' with ampersand"_s,
                                   u"   Audio files total: 3"_s}));

    QSqlQuery q(db);
    QVERIFY(q.exec(u"SELECT title, artist, album, file, id FROM audio_files"_s));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        // NULL and an empty text would look alike through toString, so NULL is written out. The
        // fifth column, id, is expected to stay NULL because the step does not fill it.
        for (int i = 0; i < 5; ++i)
            cells.append(q.value(i).isNull() ? u"NULL"_s : q.value(i).toString());
        rows.append(cells.join(u'|'));
    }
    QCOMPARE(rows, (QStringList{u"A & B|Art|NULL|x/a.mp3|NULL"_s,
                                u"Solo|NULL|Al & Bum|s.flac|NULL"_s, u"Quiet|||q.mp3|NULL"_s}));
    QVERIFY(q.exec(
        u"SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'audio_files_index'"_s));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"audio_files_index"_s);

    // Ends the open SELECT first, so that it does not stand in the way when the step replaces the
    // contents of the table.
    q.finish();
    // The file the first start makes loads as an empty table.
    write_audio_index(index, {});
    Captured cap2;
    run_audio_files_step(step, index, cap2.output());
    QCOMPARE(cap2.err.last(), u"   Audio files total: 0"_s);
    QVERIFY(q.exec(u"SELECT COUNT(*) FROM audio_files"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    q.finish();
    db.close();
    // The handle has to be let go before the connection is removed, or Qt warns that the
    // connection is still in use. The connection has a name of its own, so it does not touch the
    // default one.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"audio"_s);
}

void TestFbAudioScan::broken_index_names_the_file_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("gzip");
    // The text is a valid index and only the compression is missing, so this row fails for that
    // reason alone. The other rows are compressed properly and fail on their contents.
    QTest::newRow("not gzip") << QByteArray("{\"audio_files\": []}") << false;
    QTest::newRow("not JSON") << QByteArray("{\"audio_files\": [") << true;
    QTest::newRow("no list") << QByteArray("{\"files\": []}") << true;
    // The album is left out altogether. A missing value has to be written as null, as it is for
    // the artist here; leaving out the member is an error.
    QTest::newRow("member missing")
        << QByteArray("{\"audio_files\": [{\"title\": \"T\", \"artist\": null, \"file\": \"f\"}]}")
        << true;
    QTest::newRow("title not text")
        << QByteArray("{\"audio_files\": [{\"title\": 1, \"artist\": null, \"album\": null, "
                      "\"file\": \"f\"}]}")
        << true;
}

void TestFbAudioScan::broken_index_names_the_file()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, gzip);
    const QString path = m_tmp.path() % u"/bad-index.json.gz"_s;
    QFile::remove(path);
    write_bytes(path, gzip ? tw_gzip::compress(json) : json);
    // The exception is caught by hand because its message is checked as well: it has to name the
    // file, so that a user can tell which index is broken.
    try {
        read_audio_index(path);
        QFAIL("no error");
    } catch (const TracedError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
    }
    // A file that does not exist has to give the same kind of error, not an empty list.
    QVERIFY_THROWS_EXCEPTION(TracedError, read_audio_index(m_tmp.path() % u"/none.json.gz"_s));
}

// The job and the step take the root, the folders and this host's index file from
// the configuration.
void TestFbAudioScan::settings_from_the_configuration()
{
    // Both files could be read, but only the folder keep is configured, so finding Two in the
    // index would mean that the folder setting was ignored.
    const QString root = m_tmp.path() % u"/conf-audio"_s;
    write_tagged_mp3(root % u"/keep/One.mp3"_s, {{"TIT2", {u"One"_s}}});
    write_tagged_mp3(root % u"/skip/Two.mp3"_s, {{"TIT2", {u"Two"_s}}});
    const QString confdir = m_tmp.path() % u"/confdir"_s;
    const Const constants;
    auto conf = make_config(constants, confdir, m_tmp.path() % u"/datadir"_s,
                            {{u"audio_file_root"_s, root}, {u"audio_folders"_s, u"keep"_s}});
    const QString index = conf->val_text(u"audiofile_index"_s);
    // The file name carries the host name in its safe form, so hosts that share a configuration
    // directory can each have an index of their own.
    QCOMPARE(index,
             confdir % u'/' % Config::safe_hostname(conf->hostname) % u"-Audio-Index.json.gz"_s);

    Captured cap;
    QCOMPARE(do_scan_audio_files(*conf, cap.output()), 0);
    QCOMPARE(record_texts(read_audio_index(index)),
             QStringList{u"One|<null>|<null>|keep/One.mp3"_s});

    StepDatabase db;
    QStringList inserts;
    // Statements without parameters are passed over, which leaves the inserts. Their first
    // parameter is the title, so the list shows which records the step loaded from the configured
    // index.
    db.execute = [&](const QString &, const QVariantList &params) {
        if (!params.isEmpty())
            inserts.append(params.at(0).toString());
    };
    db.commit = [] {};
    Captured cap2;
    run_audio_files_step(db, *conf, cap2.output());
    QCOMPARE(inserts, QStringList{u"One"_s});
}

QTEST_GUILESS_MAIN(TestFbAudioScan)
#include "test_fb_audio_scan.moc"
