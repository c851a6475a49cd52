// Settings resolution: the settings table, reading the file into current values,
// `val` over every location code, the fatal configuration errors with their exact
// lines, saving with a backup, the dumps and each object's own table.

#include "core/fb_config.h"

#include "core/Store.h"
#include "core/tw_constants.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/capture_streams.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using tw_test::CaptureStream;
using tw_test::MessageBox;
using tw_test::MessageRecorder;
using tw_test::mode_of;
using tw_test::Outcome;
using tw_test::read_bytes;
using tw_test::run_captured;

namespace {

// Checks how a configuration file becomes usable settings, and what happens when the file or a
// value in it is missing. A test takes a parsed copy of the built-in template, adds a subsection
// for the host, changes some values and writes the result to disk. A Config then reads it with
// get_config(), checks and collects it with set_class_variables(), and resolves single keys with
// val(), in that order. Many tests rewrite the same file in one shared temporary directory, so
// each relies on writing its own version first. The driver choice in Store is shared too, and
// tests that change it put it back.
const QString proto_name = u"ProtoHostnameSection"_s;

// Parses the template anew on each call, so a test may change its document without affecting the
// next one. The resource has to be registered first, which initTestCase() does. A missing template
// ends the program, because no test could go on without it.
fb_ini::Document template_doc()
{
    QFile f(u":/tarnwick.conf.proto"_s);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("template resource missing");
    return fb_ini::parse(QString::fromUtf8(f.readAll()), u"template"_s);
}

// A copy of the prototype host subsection under the host's name.
void add_host(fb_ini::Document &doc, const QString &host)
{
    fb_ini::Section *hosts = doc.section(u"Host"_s);
    // The entries are copied out before the new subsection is added, so the loop does not depend
    // on the prototype staying at the same address while the host section grows.
    const std::vector<fb_ini::Entry> entries = hosts->section(proto_name)->entries();
    fb_ini::Section &added = hosts->add_section(host);
    for (const fb_ini::Entry &e : entries)
        added.add_entry(e);
}

// Replaces the whole file, since WriteOnly truncates what was there. The text goes out as UTF-8,
// which the rows with non-ASCII paths rely on. The file is closed when `f` goes out of scope, so a
// get_config() after this call sees the complete content.
void write_doc(const QString &confdir, const fb_ini::Document &doc)
{
    QDir().mkpath(confdir);
    QFile f(confdir + u"/tarnwick_qt.conf"_s);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the configuration");
    f.write(fb_ini::write(doc).toUtf8());
}

// The section that holds a key of the settings table in `doc`.
fb_ini::Section *holder(fb_ini::Document &doc, const Config &conf, const QString &key)
{
    const QString &host = conf.hostname;
    // The result is used without a null check, so the key has to be in the table. A MySQL login
    // key, for example, is not there until update_dict() has added it.
    const SettingEntry *e = conf.table().find(key);
    // Keys of a section other than Host are looked for in System, so this helper is not meant for
    // Source keys. For a Host key, the host's subsection must already have been added.
    if (e->section == u"Host")
        return doc.section(u"Host"_s)->section(host);
    return doc.section(u"System"_s);
}

// The permission bits as the system keeps them.
QString home()
{
    return QDir::homePath();
}

// Asks the password database instead of assuming a path, so the expected value of the "~root/midi"
// row fits the machine it runs on. With a home of /root, that row expects /root/midi.
QString root_home()
{
    const struct passwd *pw = ::getpwnam("root");
    return pw ? QString::fromLocal8Bit(pw->pw_dir) : QString();
}

} // namespace

// One object serves all the tests, so its directories are shared and only initTestCase() sets
// them. A Config refers to m_const itself and not to a copy, so m_const has to outlive every
// Config made here.
class TestFbConfig : public QObject {
    Q_OBJECT

    const Const m_const;
    QTemporaryDir m_tmp;
    QString m_confdir;
    // No test creates this directory. The paths below it are only compared as text, so resolving a
    // setting must not require that its target exists.
    QString m_datadir;

    // A configuration object on a file written from the template, with this host's
    // subsection and the given values; `edit` may change the document further.
    std::unique_ptr<Config>
    make_config(const QList<std::pair<QString, QString>> &values = {},
                const std::function<void(fb_ini::Document &, const QString &)> &edit = {})
    {
        // The object is made before the file, because its hostname is the name that the new
        // subsection needs.
        auto conf = std::make_unique<Config>(m_const, m_confdir, m_datadir);
        fb_ini::Document doc = template_doc();
        add_host(doc, conf->hostname);
        for (const auto &[key, value] : values)
            holder(doc, *conf, key)->set(key, value);
        // The edit comes after the single values, so it may remove whole sections that holder()
        // still needed a moment earlier.
        if (edit)
            edit(doc, conf->hostname);
        write_doc(m_confdir, doc);
        // Only the reading is done here. Callers run set_class_variables() themselves, because
        // several tests expect exactly that step to fail.
        conf->get_config();
        return conf;
    }

private slots:
    void initTestCase()
    {
        // Has to come before the first template_doc() call, which reads the template from the
        // resource tree and ends the program if it is not there.
        tw_resources_rc::init();
        QVERIFY(m_tmp.isValid());
        m_confdir = m_tmp.filePath(u"conf"_s);
        m_datadir = m_tmp.filePath(u"data"_s);
    }

    void settings_table()
    {
        const configDataDict table(m_const);
        // The number 55 recurs in later tests, in the count of resolved values and in the length
        // of the dump. A new setting therefore means changing it in several places.
        QCOMPARE(table.settings().size(), size_t(55));
        QCOMPARE(table.keys().first(), u"label1"_s);
        QCOMPARE(table.keys().last(), u"src"_s);
        QCOMPARE(
            table.midi_playback_select,
            (QStringList{u"Built-in Player"_s, u"Ext MIDI Player"_s, u"Ext Timidity"_s,
                         u"Ext FluidSynth"_s, u"Ext FluidSynth Conversion, Built-in Player"_s}));
        int labels = 0;
        // Checks rules that hold across the table instead of single entries. A visible single
        // value needs a "ptype", an entry of type "C" needs at least one of three aux fields, and
        // a list needs "rows". The key is given as the failure text, since the loop would not
        // otherwise show which entry broke a rule.
        for (const SettingEntry &e : table.settings()) {
            if (e.section == u"Source")
                QVERIFY2(e.loc == u"-" || e.loc == u"s" || e.loc == u"f", qPrintable(e.key));
            if (e.show && e.type == u"V" && !e.is_list())
                QVERIFY2(e.has(u"ptype"_s), qPrintable(e.key));
            if (e.type == u"C")
                QVERIFY2(e.has(u"aux1"_s) || e.has(u"aux4"_s) || e.has(u"aux5"_s),
                         qPrintable(e.key));
            if (e.is_list())
                QVERIFY(e.has(u"rows"_s));
            labels += e.is_label() ? 1 : 0;
        }
        QCOMPARE(labels, 5);
        // `rows` marks an entry as a list but does not limit its length: source_priority has 5
        // here, while the template's value resolves to nine items in val_data().
        QCOMPARE(table.find(u"source_priority"_s)->rows, 5);
        QVERIFY(!table.find(u"source_priority"_s)->show);
        // Without rows, a value of several lines stays one text. val_data() has the matching row,
        // where the extensions come back as a single string with line breaks.
        QVERIFY(!table.find(u"audio_file_extensions"_s)->is_list());
        QCOMPARE(table.find(u"sheetoffsets"_s)->name, u"Sheet-Offsets.txt"_s);
        QVERIFY(!table.find(u"music_index_dir"_s)->has(u"title"_s));

        // update_dict changes only the table it is called on.
        configDataDict own(m_const);
        // update_dict() takes the driver from the shared Store, so the value has to be set before
        // the call. With sqlite chosen it adds nothing, and the size stays at 55.
        Store().set(u"driver"_s, QVariantMap{{u"mysql"_s, false}, {u"sqlite"_s, true}});
        own.update_dict();
        QCOMPARE(own.settings().size(), size_t(55));
        Store().set(u"driver"_s, QVariantMap{{u"mysql"_s, true}, {u"sqlite"_s, false}});
        own.update_dict();
        // The second call must not add the login keys again: 55 + 2 gives 57, not 59.
        own.update_dict();
        QCOMPARE(own.settings().size(), size_t(57));
        QCOMPARE(own.settings()[55].key, u"database_user"_s);
        QCOMPARE(own.settings()[56].key, u"database_password"_s);
        QCOMPARE(own.settings()[56].title, u"Database Password"_s);
        // The driver goes back to sqlite, because the Store outlives this test and later tests
        // count on a table without the login keys.
        Store().set(u"driver"_s, QVariantMap{{u"mysql"_s, false}, {u"sqlite"_s, true}});
        QCOMPARE(table.settings().size(), size_t(55));
    }

    // Letters, digits, '-', '.' and '_' stay, and each other character in these rows becomes one
    // '_'. The host name serves both as a subsection name, where brackets are syntax, and as a
    // file name prefix, where a slash would split the path. An empty name becomes "_", so there is
    // still something to use for both.
    void safe_hostname_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mapped");
        QTest::newRow("ordinary") << u"studio-pc.local_2"_s << u"studio-pc.local_2"_s;
        QTest::newRow("slash") << u"../../etc"_s << u".._.._etc"_s;
        QTest::newRow("brackets") << u"a]]b[["_s << u"a__b__"_s;
        QTest::newRow("blank and quote") << u"my 'pc'"_s << u"my__pc_"_s;
        QTest::newRow("empty") << QString() << u"_"_s;
    }
    void safe_hostname()
    {
        QFETCH(QString, name);
        QFETCH(QString, mapped);
        QCOMPARE(Config::safe_hostname(name), mapped);
    }

    // Each row names a key, an optional source, the stored value and the result with its exact
    // type. Texts such as {conf} and {host} are placeholders that val() fills in. The host name in
    // particular is known only once a Config exists.
    void val_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("store"); // false: the template's value
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("expected");

        const QString C = u"{conf}"_s;
        const QString D = u"{data}"_s;
        const QString H = u"{home}"_s;
        const QStringList none;
        auto row = [](const char *name, const QString &key, const QString &source, bool store,
                      const QString &stored, const QVariant &expected) {
            QTest::newRow(name) << key << source << store << stored << expected;
        };
        // "-": text, truth value, list.
        row("- list, template empty", u"music_file_folders"_s, {}, false, {}, QVariant(none));
        row("- list, two lines", u"music_file_folders"_s, {}, true, u"Fake Books\nScores"_s,
            QStringList{u"Fake Books"_s, u"Scores"_s});
        // Lists of this kind are split at each line break and nothing else is changed. "A\n B \n"
        // gives three items: "A", " B " with its blanks, and an empty one after the last break.
        row("- list, closing quotes on own line", u"browser_folders"_s, {}, true, u"A\n B \n"_s,
            QStringList{u"A"_s, u" B "_s, QString()});
        row("- list, source_priority", u"source_priority"_s, {}, false, {},
            QStringList{u"Usr"_s, u"Orv"_s, u"Vlk"_s, u"Ext"_s, u"Dnt"_s, u"Skr"_s, u"Brm"_s,
                        u"Buf"_s, u"Stm"_s});
        row("- multi-line text without rows", u"audio_file_extensions"_s, {}, false, {},
            u".mp3\n.flac\n.m4a\n.m3u\n.ape\n.wma\n.ogg\n.mp4\n.mpc\n.m4p\n.wav\n.aif"_s);
        row("- text", u"select_limit"_s, {}, false, {}, u"50"_s);
        // Commas do not split a value; only line breaks do, and only for list entries.
        row("- text with comma", u"midi_playback"_s, {}, true,
            u"Ext FluidSynth Conversion, Built-in Player"_s,
            u"Ext FluidSynth Conversion, Built-in Player"_s);
        row("- empty text", u"external_audio_player_options"_s, {}, false, {}, QString());
        row("- text not a path", u"raw_index_editor_line_num"_s, {}, false, {}, u"-l ?"_s);
        row("B True", u"show_canon2file_tab"_s, {}, false, {}, true);
        row("B False", u"show_index_mgmt_tabs"_s, {}, false, {}, false);
        // Only the exact spelling "True" counts as true. Other capitals or an empty value give
        // false, without an error.
        row("B lower case", u"use_external_audio_player"_s, {}, true, u"true"_s, false);
        row("B capitals", u"use_external_audio_player"_s, {}, true, u"TRUE"_s, false);
        row("B empty", u"include_titles_missing_file"_s, {}, true, QString(), false);
        // "a": "~" expansion and the normal form.
        row("a empty", u"music_file_root"_s, {}, false, {}, QString());
        row("a tilde, trailing slash", u"music_file_root"_s, {}, true, u"~/Music/"_s,
            QString(H + u"/Music"_s));
        row("a tilde alone", u"audio_file_root"_s, {}, true, u"~"_s, H);
        row("a tilde user", u"midi_file_root"_s, {}, true, u"~root/midi"_s,
            QString(root_home() + u"/midi"_s));
        // When the user is unknown there is no home directory to put in, so the text stays as it
        // was written.
        row("a unknown user", u"midi_file_root"_s, {}, true, u"~no_such_user_tw/m"_s,
            u"~no_such_user_tw/m"_s);
        row("a relative stays relative", u"chordpro_file_root"_s, {}, true, u"rel/./dir/"_s,
            u"rel/dir"_s);
        // Double slashes, "." parts and the trailing slash go, but ".." stays. If /a/b/c is a
        // symbolic link, /a/b/c/.. is not /a/b, so removing the pair could lead to another
        // directory.
        row("a keeps dot-dot", u"jjazz_file_root"_s, {}, true, u"/a//b/./c/../d/"_s,
            u"/a/b/c/../d"_s);
        row("a file", u"soundfont_file"_s, {}, true, u"~/sf/Piano.sf2"_s,
            QString(H + u"/sf/Piano.sf2"_s));
        row("a non-ascii", u"music_file_root"_s, {}, true, u"/m\u00fcsik/\u65e5\u672c"_s,
            u"/m\u00fcsik/\u65e5\u672c"_s);
        // "c": configuration directory, list and single.
        row("c list of three", u"canonical2file"_s, {}, true,
            u"Canonical2File.txt\n/abs/maps/Other.txt\n~/maps/Mine.txt"_s,
            QStringList{C + u"/Canonical2File.txt"_s, u"/abs/maps/Other.txt"_s,
                        H + u"/maps/Mine.txt"_s});
        // Unlike the "-" lists, a list of paths drops empty lines. Joined to the configuration
        // directory, an empty item would otherwise name the directory itself.
        row("c list drops empty lines", u"canonical2file"_s, {}, true, u"Canonical2File.txt\n"_s,
            QStringList{C + u"/Canonical2File.txt"_s});
        // An empty list value gives an empty list, while an empty single value below gives an
        // empty text. Neither turns into the bare configuration directory.
        row("c list empty", u"canonical2file"_s, {}, true, QString(), QVariant(none));
        row("c single", u"setlistfile"_s, {}, false, {}, QString(C + u"/Setlist.json"_s));
        row("c single tilde", u"c2f_editable_map"_s, {}, true, u"~/m.txt"_s,
            QString(H + u"/m.txt"_s));
        row("c single empty", u"setlistfile"_s, {}, true, QString(), QString());
        // "C": host-prefixed in the configuration directory.
        row("C", u"audiofile_index"_s, {}, false, {},
            QString(C + u"/{host}-Audio-Index.json.gz"_s));
        // The value is put behind the host prefix, so a leading "~" ends up inside a file name and
        // has no special meaning there.
        row("C no tilde expansion", u"audiofile_index"_s, {}, true, u"~x.gz"_s,
            QString(C + u"/{host}-~x.gz"_s));
        row("C empty", u"audiofile_index"_s, {}, true, QString(), QString());
        // "i": user data directory.
        row("i", u"music_index_dir"_s, {}, false, {}, QString(D + u"/Music-Index"_s));
        row("i absolute", u"music_index_dir"_s, {}, true, u"/srv/Music-Index/"_s,
            u"/srv/Music-Index"_s);
        row("i nested", u"youtube_index"_s, {}, false, {},
            QString(D + u"/YouTube-Index/Titles.json.gz"_s));
        row("i empty", u"thumbnail_dir"_s, {}, true, QString(), QString());
        // Source keys.
        row("f with source", u"folder"_s, u"Velk"_s, false, {},
            QString(D + u"/Index-Sources/Velk"_s));
        // The file name comes from the settings table, not from the configuration file. The result
        // joins the data directory, Index-Sources, the folder of the source and that name.
        row("s with source", u"sheetoffsets"_s, u"User"_s, false, {},
            QString(D + u"/Index-Sources/User/Sheet-Offsets.txt"_s));
        row("s local2canon", u"local2canon"_s, u"Orvalle"_s, false, {},
            QString(D + u"/Index-Sources/Orvalle/Local2Canon.txt"_s));
        row("s localbooknames", u"localbooknames"_s, u"Buffalo"_s, false, {},
            QString(D + u"/Index-Sources/Buffalo/Local-Book-Names.txt"_s));
        row("- with source", u"src"_s, u"Velk"_s, false, {}, u"Vlk"_s);
        row("- command", u"command"_s, u"StompBox"_s, false, {}, u"./do_stompbox"_s);
        // A Source key asked for without a source gives an invalid QVariant and not a fatal error,
        // so callers can tell it from an empty text.
        row("folder without source", u"folder"_s, {}, false, {}, QVariant());
        row("src without source", u"src"_s, {}, false, {}, QVariant());
        row("sheetoffsets without source", u"sheetoffsets"_s, {}, false, {}, QVariant());
    }
    // Writes the file itself instead of using make_config(), because the configuration directory
    // is given in a different form here. The comparison then uses m_confdir without the extra
    // separator.
    void val()
    {
        QFETCH(QString, key);
        QFETCH(QString, source);
        QFETCH(bool, store);
        QFETCH(QString, stored);
        QFETCH(QVariant, expected);

        QList<std::pair<QString, QString>> values;
        if (store)
            values << std::pair{key, stored};
        // A configuration directory given with a trailing separator still joins cleanly.
        auto conf = std::make_unique<Config>(m_const, m_confdir + u"/"_s, m_datadir);
        fb_ini::Document doc = template_doc();
        add_host(doc, conf->hostname);
        for (const auto &[k, value] : values)
            holder(doc, *conf, k)->set(k, value);
        write_doc(m_confdir, doc);
        conf->get_config();
        conf->set_class_variables();

        // Takes its text by value, so replace() works on a copy and the caller's string changes
        // only where the result is assigned.
        auto fill = [&](QString s) {
            return s.replace(u"{conf}"_s, m_confdir)
                .replace(u"{data}"_s, m_datadir)
                .replace(u"{home}"_s, home())
                .replace(u"{host}"_s, conf->hostname);
        };
        // Only texts and lists of texts can hold placeholders. Truth values and the invalid value
        // pass through as they are.
        if (expected.typeId() == QMetaType::QString)
            expected = fill(expected.toString());
        if (expected.typeId() == QMetaType::QStringList) {
            QStringList list = expected.toStringList();
            for (QString &s : list)
                s = fill(s);
            expected = list;
        }
        const QVariant got = conf->val(key, source);
        // The types are compared before the values, so a result of the wrong kind, such as an
        // empty text where an empty list is due, is reported as a type difference.
        QCOMPARE(got.typeId(), expected.typeId());
        QCOMPARE(got, expected);
    }

    void typed_helpers()
    {
        auto conf = make_config({{u"music_file_folders"_s, u"A\nB"_s}});
        conf->set_class_variables();
        QCOMPARE(conf->val_list(u"music_file_folders"_s), (QStringList{u"A"_s, u"B"_s}));
        QCOMPARE(conf->val_text(u"select_limit"_s), u"50"_s);
        QVERIFY(conf->val_bool(u"show_canon2file_tab"_s));
        QVERIFY(!conf->val_bool(u"show_index_mgmt_tabs"_s));
        // The typed helpers take in what val() returns in other forms: the invalid value for `src`
        // without a source becomes an empty list, and a single path below becomes a list of one.
        QCOMPARE(conf->val_list(u"src"_s), QStringList());
        QCOMPARE(conf->val_list(u"music_index_dir"_s),
                 (QStringList{m_datadir + u"/Music-Index"_s}));
        QCOMPARE(conf->get_source_path(u"Velk"_s), m_datadir + u"/Index-Sources/Velk"_s);
        // An unknown source is no error here; its name is just joined to the Index-Sources path.
        // val() with an unknown source ends the program instead.
        QCOMPARE(conf->get_source_path(u"Nowhere"_s), m_datadir + u"/Index-Sources/Nowhere"_s);
    }

    void template_resolves_every_setting()
    {
        auto conf = make_config();
        conf->set_class_variables();
        for (const SettingEntry &e : conf->table().settings()) {
            // Labels have no value to resolve, and Source keys need a source name, so neither can
            // be asked for by key alone.
            if (e.is_label() || e.section == u"Source")
                continue;
            QVERIFY2(conf->val(e.key).isValid(), qPrintable(e.key));
            QVERIFY2(conf->v.contains(e.key), qPrintable(e.key));
        }
        // 55 entries less 5 labels and 6 Source keys leaves 44 stored values.
        QCOMPARE(conf->v.size(), 55 - 5 - 6);
        // Sources are listed in the order of the file, which differs from the order of
        // source_priority, where "Usr" comes first.
        QCOMPARE(conf->get_sources(),
                 (QStringList{u"Orvalle"_s, u"Velk"_s, u"Buffalo"_s, u"Dunthorpe"_s, u"Skrivarna"_s,
                              u"Brenmoor"_s, u"StompBox"_s, u"ExtractedIndex"_s, u"User"_s}));
        QCOMPARE(conf->source_of_src(u"Vlk"_s), u"Velk"_s);
        QCOMPARE(conf->source_of_src(u"Usr"_s), u"User"_s);
        // Only this host's subsection counts: the prototype's values are not read
        // once this host's differ.
        auto other = make_config({}, [](fb_ini::Document &doc, const QString &host) {
            // This host and the prototype get different values for the same key, so a value read
            // from the wrong subsection would show up.
            doc.section(u"Host"_s)->section(host)->set(u"music_file_root"_s, u"/mine"_s);
            doc.section(u"Host"_s)
                ->section(u"ProtoHostnameSection"_s)
                ->set(u"music_file_root"_s, u"/proto"_s);
        });
        other->set_class_variables();
        QCOMPARE(other->val_text(u"music_file_root"_s), u"/mine"_s);
    }

    void labels_and_unread_config_are_errors_for_the_guard()
    {
        auto conf = make_config();
        // val() is called after get_config() but before set_class_variables(), which is an error
        // of order in the calling code. It is thrown as a TracedError and does not end the program
        // the way the fatal messages do.
        QVERIFY_THROWS_EXCEPTION(TracedError, conf->val(u"select_limit"_s));
        conf->set_class_variables();
        QVERIFY_THROWS_EXCEPTION(TracedError, conf->val(u"label1"_s));
        auto no_folder = make_config({}, [](fb_ini::Document &doc, const QString &) {
            fb_ini::Section *velk = doc.section(u"Source"_s)->section(u"Velk"_s);
            // The key is taken away by building a new section that has only `src` and assigning it
            // over the old one. `src` has to stay, because set_class_variables() already fails
            // without it and the val() calls below would not be reached.
            fb_ini::Section copy(u"Velk"_s, 2);
            copy.set(u"src"_s, velk->value(u"src"_s));
            *velk = copy;
        });
        no_folder->set_class_variables();
        QVERIFY_THROWS_EXCEPTION(TracedError, no_folder->val(u"folder"_s, u"Velk"_s));
        QVERIFY_THROWS_EXCEPTION(TracedError, no_folder->val(u"command"_s, u"Velk"_s));
        auto no_source = make_config({}, [](fb_ini::Document &doc, const QString &) {
            // The document is rebuilt with System and Host only. Both are complete, so the missing
            // Source section is what makes set_class_variables() throw.
            fb_ini::Document rebuilt;
            rebuilt.root.add_section(u"System"_s) = *doc.section(u"System"_s);
            rebuilt.root.add_section(u"Host"_s) = *doc.section(u"Host"_s);
            doc = rebuilt;
        });
        QVERIFY_THROWS_EXCEPTION(TracedError, no_source->set_class_variables());
        Config missing(m_const, m_tmp.filePath(u"nowhere"_s), m_datadir);
        QVERIFY_THROWS_EXCEPTION(TracedError, missing.get_config());
    }

    // The order of the checks shows in the rows. An unknown key is reported first, with the same
    // message whether or not a source is given. Only a known key gets as far as the complaints
    // about its section or source.
    void fatal_val_paths_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("err");
        QTest::newRow("unknown key")
            << u"no_such_key"_s << QString()
            << u"ERROR-DEV: Configuration item no_such_key not in data dictionary\n"_s;
        QTest::newRow("unknown key with source")
            << u"no_such_key"_s << u"Velk"_s
            << u"ERROR-DEV: Configuration item no_such_key not in data dictionary\n"_s;
        // The login keys enter the table only through update_dict() with mysql as the driver, so
        // without that they count as unknown.
        QTest::newRow("MySQL key without -d mysql")
            << u"database_user"_s << QString()
            << u"ERROR-DEV: Configuration item database_user not in data dictionary\n"_s;
        QTest::newRow("unknown source")
            << u"src"_s << u"Nope"_s
            << u"ERROR-DEV: Source Nope section not found in config file tarnwick_qt.conf\n"_s;
        QTest::newRow("source for a System key")
            << u"select_limit"_s << u"Velk"_s
            << u"ERROR-DEV: Configuration item select_limit does not match 'Source' section in "
               u"config file tarnwick_qt.conf\n"_s;
        QTest::newRow("source for a label")
            << u"label2"_s << u"User"_s
            << u"ERROR-DEV: Configuration item label2 does not match 'Source' section in "
               u"config file tarnwick_qt.conf\n"_s;
    }
    void fatal_val_paths()
    {
        QFETCH(QString, key);
        QFETCH(QString, source);
        QFETCH(QString, err);
        auto conf = make_config();
        conf->set_class_variables();
        // The call is expected to end the program, so run_captured() runs it and hands back the
        // exit status and both output streams. A call that simply returns is reported as -1.
        const Outcome o = run_captured([&] { conf->val(key, source); });
        QCOMPARE(o.status, 1);
        QCOMPARE(o.err, err);
        QCOMPARE(o.out, QString());
    }

    // This message goes to standard output, while the other fatal messages go to standard error.
    // Both streams are checked so that the difference is kept.
    void missing_src_goes_to_standard_output()
    {
        auto conf = make_config({}, [](fb_ini::Document &doc, const QString &) {
            fb_ini::Section *velk = doc.section(u"Source"_s)->section(u"Velk"_s);
            fb_ini::Section copy(u"Velk"_s, 2);
            copy.set(u"folder"_s, u"Velk"_s);
            *velk = copy;
        });
        const Outcome o = run_captured([&] { conf->set_class_variables(); });
        QCOMPARE(o.status, 1);
        QCOMPARE(o.out, u"ERROR: At set_class_variables() config file tarnwick_qt.conf missing "
                        u"'src' for Velk in 'Source' section\n"_s);
        QCOMPARE(o.err, QString());
    }

    // What stands where the configuration file should be is named: only a path
    // with nothing there is "not found".
    void configuration_file_in_the_way_data()
    {
        // `kind` selects what is put in the file's place, and `said` is the end of the expected
        // message. "nothing" matches no branch of the test, so the path stays empty.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing") << u"nothing"_s << u"' not found"_s;
        QTest::newRow("folder") << u"folder"_s << u"' is a folder, not a file"_s;
        QTest::newRow("pipe") << u"pipe"_s << u"' is not a regular file"_s;
        // The %1 stands for the configuration directory, which is different for each row and is
        // filled in when the message is compared.
        QTest::newRow("dangling link")
            << u"dangling"_s << u"' is a link to '%1/gone', which does not exist"_s;
        QTest::newRow("link loop")
            << u"loop"_s << u"' cannot be reached: Too many levels of symbolic links"_s;
        QTest::newRow("folder not searchable")
            << u"unsearchable"_s << u"' cannot be reached: Permission denied"_s;
    }
    void configuration_file_in_the_way()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir tmp;
        const QString confdir = tmp.filePath(u"conf"_s);
        QVERIFY(QDir().mkpath(confdir));
        const QString file = confdir % u"/tarnwick_qt.conf"_s;
        const QByteArray native = QFile::encodeName(file);
        if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == u"pipe"_s) {
            // Opening a pipe for reading waits until someone opens it for writing. The kind of
            // file therefore has to be found out before it is opened, or this row would hang.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == u"dangling"_s) {
            // The target "gone" is never created, so the link itself exists but leads nowhere.
            QVERIFY(QFile::link(confdir % u"/gone"_s, file));
        } else if (kind == u"loop"_s) {
            // The link points to itself, so following it never reaches a file and the system
            // reports too many levels.
            QVERIFY(QFile::link(file, file));
        } else if (kind == u"unsearchable"_s) {
            if (::geteuid() == 0)
                QSKIP("root searches every folder whatever its mode bits");
            // The unnamed QFile closes at the end of the statement and leaves an empty file. The
            // file does exist, then, and only the directory's missing search permission keeps it
            // from being reached.
            QVERIFY(QFile(file).open(QIODevice::WriteOnly));
            QVERIFY(QFile::setPermissions(confdir, QFileDevice::ReadOwner));
        }
        Config conf(m_const, confdir, m_datadir);
        // Stays empty if get_config() does not throw, and the check at the end then fails, so no
        // separate test for the exception is needed.
        QString message;
        try {
            conf.get_config();
        } catch (const TracedError &e) {
            message = QString::fromUtf8(e.what());
        }
        // Permissions are restored before the check, because a failed QVERIFY2 leaves the function
        // at once and the temporary directory could not be emptied without them.
        QFile::setPermissions(confdir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        QVERIFY2(message.contains(u"Configuration file '"_s % file % said.arg(confdir)),
                 qPrintable(message));
    }

    void missing_setting_data()
    {
        // `what` says what to leave out. The match depends on case: "Host" is the whole section,
        // while "host" stands for this host's subsection alone.
        QTest::addColumn<QString>("what"); // key, "host", "Host" or "System"
        QTest::addColumn<QString>("name");
        QTest::newRow("System key") << u"music_index_dir"_s << u"music_index_dir"_s;
        QTest::newRow("hidden System key") << u"documentation_dir"_s << u"documentation_dir"_s;
        QTest::newRow("Host key") << u"soundfont_file"_s << u"soundfont_file"_s;
        QTest::newRow("host subsection") << u"host"_s << u"{host}"_s;
        QTest::newRow("Host section") << u"Host"_s << u"Host"_s;
        QTest::newRow("System section") << u"System"_s << u"System"_s;
    }
    void missing_setting()
    {
        QFETCH(QString, what);
        QFETCH(QString, name);
        // Copies the document piece by piece and leaves out the named item. A key is dropped
        // wherever it occurs, in the prototype as well as in this host's subsection.
        auto conf = make_config({}, [&](fb_ini::Document &doc, const QString &host) {
            fb_ini::Document rebuilt;
            rebuilt.final_comment = doc.final_comment;
            for (const fb_ini::Section &sec : doc.root.sections()) {
                if (sec.name() == what)
                    continue;
                fb_ini::Section &copy = rebuilt.root.add_section(sec.name());
                copy.comments = sec.comments;
                for (const fb_ini::Entry &e : sec.entries()) {
                    if (e.key != what)
                        copy.add_entry(e);
                }
                for (const fb_ini::Section &sub : sec.sections()) {
                    // Only this host's subsection is skipped. The prototype stays in the file, so
                    // the error that follows shows that it does not stand in for a missing host.
                    if (what == u"host" && sub.name() == host)
                        continue;
                    fb_ini::Section &subcopy = copy.add_section(sub.name());
                    for (const fb_ini::Entry &e : sub.entries()) {
                        if (e.key != what)
                            subcopy.add_entry(e);
                    }
                }
            }
            doc = rebuilt;
        });
        name.replace(u"{host}"_s, conf->hostname);
        // Records the critical messages while it is in scope. The same text is expected twice:
        // once in this recorder, and once on standard error behind "ERROR ".
        MessageRecorder critical(MessageBox::critical);
        const Outcome o = run_captured([&] { conf->set_class_variables(); });
        const QString text = u"Your configuration file '"_s + m_confdir +
                             u"/tarnwick_qt.conf' is missing '"_s + name + u"' setting"_s;
        QCOMPARE(o.status, 1);
        QCOMPARE(o.err, u"ERROR "_s + text + u"\n"_s);
        QCOMPARE(o.out, QString());
        QCOMPARE(critical.texts, QStringList{text});
    }

    void labels_need_not_be_in_the_file()
    {
        // The template has no label keys at all, and unknown keys are ignored.
        auto conf =
            make_config({{u"select_limit"_s, u"20"_s}}, [](fb_ini::Document &doc, const QString &) {
                doc.section(u"System"_s)->set(u"not_a_setting"_s, u"x"_s);
            });
        conf->set_class_variables();
        QCOMPARE(conf->val_text(u"select_limit"_s), u"20"_s);
    }

    void shared_src_code_maps_to_the_later_source()
    {
        auto conf = make_config({}, [](fb_ini::Document &doc, const QString &) {
            // User comes after Orvalle in the file, so giving it the code "Orv" makes two sources
            // claim the same one. The later one wins the lookup, both stay in get_sources(), and
            // the code "Usr" that no source has any more gives an empty name.
            doc.section(u"Source"_s)->section(u"User"_s)->set(u"src"_s, u"Orv"_s);
        });
        conf->set_class_variables();
        QCOMPARE(conf->source_of_src(u"Orv"_s), u"User"_s);
        QCOMPARE(conf->get_sources().first(), u"Orvalle"_s);
        QCOMPARE(conf->get_sources().last(), u"User"_s);
        QCOMPARE(conf->source_of_src(u"Usr"_s), QString());
    }

    void nastygram()
    {
        auto conf = make_config();
        MessageRecorder warn(MessageBox::warn);
        // The key is shown by its title from the settings table, and the path is escaped because
        // the message is HTML: "<dir>" has to arrive as "&lt;dir&gt;" or it would be taken for a
        // tag.
        conf->do_nastygram(u"audio_file_root"_s, u"/no/such <dir>"_s);
        QCOMPARE(warn.texts,
                 QStringList{u"It appears that you have not configured the option<br><br> "
                             u"&nbsp;&nbsp;'Root of audio files'<br><br> or the location:<br><br> "
                             u"&nbsp;&nbsp;'/no/such &lt;dir&gt;'<br><br> is not a full path to a "
                             u"file.<br> Please check your configuration in:<br><br> "
                             u"&nbsp;&nbsp;<i>File->Settings</i>."_s});
        // An option missing from the table is fatal and ends the call before any warning. The
        // recorder still holds one message afterwards.
        const Outcome o = run_captured([&] { conf->do_nastygram(u"bogus"_s, u"/x"_s); });
        QCOMPARE(o.status, 1);
        QCOMPARE(o.err, u"ERROR-DEV: option bogus not found in config_data_dict\n"_s);
        QCOMPARE(warn.texts.size(), 1);
    }

    void message_functions_are_silent_when_unset()
    {
        auto conf = make_config();
        // No recorder is active here, so no message function is set. The call has to return
        // normally, which the status -1 shows, and print nothing.
        const Outcome o = run_captured([&] { conf->do_nastygram(u"audio_file_root"_s, u"/x"_s); });
        QCOMPARE(o.status, -1);
        QCOMPARE(o.out + o.err, QString());
    }

    void save_config_with_backup()
    {
        QTemporaryDir dir;
        const QString confdir = dir.filePath(u"c"_s);
        QDir().mkpath(confdir);
        Config conf(m_const, confdir, m_datadir);
        const QString file = confdir + u"/tarnwick_qt.conf"_s;
        const QString bak = file + u".bak"_s;
        const int owner_only = 0600;

        fb_ini::Document first = template_doc();
        // There is no earlier file at the first save, so no backup may appear. The file still has
        // to be readable by its owner only.
        conf.save_config(first);
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(bak));
        QCOMPARE(mode_of(file), owner_only);
        const QByteArray before = read_bytes(file);

        // A file that the user made readable by others is made private again, and
        // its backup is private from the start.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        first.section(u"System"_s)->set(u"select_limit"_s, u"99"_s);
        conf.save_config(first);
        // The backup is the former file byte for byte, not a second rendering of the document.
        QCOMPARE(read_bytes(bak), before);
        QVERIFY(read_bytes(file).contains("select_limit = 99\n"));
        QCOMPARE(mode_of(file), owner_only);
        QCOMPARE(mode_of(bak), owner_only);

        const QByteArray middle = read_bytes(file);
        first.section(u"System"_s)->set(u"select_limit"_s, u"7"_s);
        conf.save_config(first);
        // Only one backup is kept: the third save replaces the first content with that of the
        // second.
        QCOMPARE(read_bytes(bak), middle);

        // save_config() does not create a missing directory; it throws instead.
        Config nowhere(m_const, dir.filePath(u"missing/dir"_s), m_datadir);
        QVERIFY_THROWS_EXCEPTION(TracedError, nowhere.save_config(first));
    }

    void two_hosts_share_a_directory()
    {
        QTemporaryDir dir;
        const QString confdir = dir.filePath(u"c"_s);
        fb_ini::Document doc = template_doc();
        add_host(doc, u"alpha"_s);
        add_host(doc, u"beta"_s);
        doc.section(u"Host"_s)->section(u"alpha"_s)->set(u"music_file_root"_s, u"/alpha/music"_s);
        doc.section(u"Host"_s)->section(u"beta"_s)->set(u"music_file_root"_s, u"/beta/music"_s);
        write_doc(confdir, doc);

        Config a(m_const, confdir, m_datadir);
        // The name is replaced before the file is read, so each object takes its own subsection.
        // The document has none for the real host, and with that name set_class_variables() would
        // report a missing setting.
        a.hostname = u"alpha"_s;
        Config b(m_const, confdir, m_datadir);
        b.hostname = u"beta"_s;
        a.get_config();
        a.set_class_variables();
        b.get_config();
        b.set_class_variables();
        QCOMPARE(a.val_text(u"music_file_root"_s), u"/alpha/music"_s);
        QCOMPARE(b.val_text(u"music_file_root"_s), u"/beta/music"_s);

        // Keeps alpha's subsection as text for a later comparison. fb_ini::write() takes a whole
        // document, so the subsection is put into one of its own first.
        const QString alpha_before = fb_ini::write([&] {
            fb_ini::Document only;
            only.root.add_section(u"alpha"_s) = *a.config.section(u"Host"_s)->section(u"alpha"_s);
            return only;
        }());
        b.config.section(u"Host"_s)->section(u"beta"_s)->set(u"music_file_root"_s, u"~/new"_s);
        // Without an argument, save_config() writes the object's whole document, including alpha's
        // subsection as it was read. That is how one host can save without losing the other's
        // values.
        b.save_config();
        a.get_config();
        a.set_class_variables();
        QCOMPARE(a.val_text(u"music_file_root"_s), u"/alpha/music"_s);
        fb_ini::Document only;
        only.root.add_section(u"alpha"_s) = *a.config.section(u"Host"_s)->section(u"alpha"_s);
        QCOMPARE(fb_ini::write(only), alpha_before);
        b.get_config();
        b.set_class_variables();
        // The file keeps "~/new" as it was entered, and the tilde is expanded only when the value
        // is resolved.
        QCOMPARE(b.val_text(u"music_file_root"_s), home() + u"/new"_s);
    }

    void dumps()
    {
        auto conf = make_config({{u"music_file_folders"_s, u"A\nB"_s}});
        conf->set_class_variables();
        const QStringList settings = conf->show_settings_lines();
        QCOMPARE(settings.first(), u"System:"_s);
        QVERIFY(settings.contains(u"    select_limit: 50"_s));
        QVERIFY(settings.contains(u"    database_password: ********"_s));
        // The lines are joined so that the line break can end the pattern. Three stars before a
        // break would be the value itself; the eight-star mask does not match.
        QVERIFY(!settings.join(u'\n').contains(u"database_password: ***\n"_s));
        const qsizetype sp = settings.indexOf(u"    source_priority:"_s);
        QVERIFY(sp > 0);
        QCOMPARE(settings[sp + 1], u"        Usr"_s);
        QVERIFY(settings.contains(u"    ProtoHostnameSection:"_s));
        QVERIFY(settings.contains(u"        canonical2file: Canonical2File.txt"_s));
        // The prototype's subsection may have a line for the same key. This host's was added after
        // it, so the last match is the one that holds "A" and "B".
        const qsizetype mf = settings.lastIndexOf(u"        music_file_folders:"_s);
        QVERIFY(mf > 0);
        QCOMPARE(settings[mf + 1], u"            A"_s);

        const QStringList dict = conf->show_datadict_lines();
        QCOMPARE(dict[0], u"Hosts: ['ProtoHostnameSection', '"_s + conf->hostname + u"']"_s);
        QCOMPARE(dict[1], u"Sources: ['Orvalle', 'Velk', 'Buffalo', 'Dunthorpe', 'Skrivarna', "
                          u"'Brenmoor', 'StompBox', 'ExtractedIndex', 'User']"_s);
        QCOMPARE(dict[2], QString());
        QCOMPARE(dict[3], u"Definition of (loc) field"_s);
        QCOMPARE(dict[4], QString());
        QCOMPARE(dict[5], u"           '-' - Return val without any change."_s);
        QCOMPARE(dict[12], u"           'L' - Label to show in config popup"_s);
        QCOMPARE(dict[13], u"    "_s);
        // Entries sorted by key; labels print "na"; Source keys once per source.
        QCOMPARE(dict[14], u"         audio_file_extensions (-) : .mp3, .flac, .m4a, .m3u, .ape, "
                           u".wma, .ogg, .mp4, .mpc, .m4p, .wav, .aif"_s);
        QVERIFY(dict.contains(u"                 audio_folders (-) : []"_s));
        for (int i = 1; i <= 5; ++i)
            QVERIFY(dict.contains(QString(u"label"_s + QString::number(i)).rightJustified(30) +
                                  u" (-) : na"_s));
        QVERIFY(dict.contains(u"                        folder (f) : "_s + m_datadir +
                              u"/Index-Sources/Velk"_s));
        QVERIFY(dict.contains(u"            music_file_folders (-) : ['A', 'B']"_s));
        QVERIFY(dict.contains(u"           show_canon2file_tab (-) : True"_s));
        int src_lines = 0;
        for (const QString &line : dict)
            src_lines += line.startsWith(u"                           src (-) : "_s) ? 1 : 0;
        QCOMPARE(src_lines, 9);
        // 14 head lines, then 55 - 6 = 49 entries printed once, then 6 Source keys for each of 9
        // sources, which is 54: 117 lines in all.
        QCOMPARE(dict.size(), 14 + (55 - 6) + 6 * 9);

        // Captures standard output from here on, so the printed dump can be compared with the
        // returned lines. Each of them, the last included, ends in a line break.
        CaptureStream out(stdout);
        conf->show_datadict();
        QCOMPARE(out.text(), dict.join(u'\n') + u'\n');
    }

    // Each configuration object keeps its own table: "-d mysql" on one adds the
    // login keys to it alone, and a second object on other directories is a
    // configuration of its own, not the first one again.
    void each_object_has_its_own_table()
    {
        Config first(m_const, m_confdir, m_datadir);
        // Neither directory has to exist, because nothing is read until get_config().
        Config second(m_const, u"/other/conf"_s, u"/other/data"_s);
        QCOMPARE(second.confdir, u"/other/conf"_s);
        QCOMPARE(second.user_data_directory, u"/other/data"_s);
        QCOMPARE(first.config_file, u"tarnwick_qt.conf"_s);
        QCOMPARE(first.sqlite_database, u"Tarnwick.db"_s);
        QCOMPARE(first.mysql_database, u"Tarnwick"_s);
        QVERIFY(first.progress.isEmpty());
        // Compares addresses, not contents: the object has to hold the very record it was given.
        QCOMPARE(&first.constants(), &m_const);

        Store().set(u"driver"_s, QVariantMap{{u"mysql"_s, true}, {u"sqlite"_s, false}});
        first.update_dict();
        // The driver is put back right after the one call that needs it and before the checks, so
        // a failed check cannot leave mysql behind in the shared Store.
        Store().set(u"driver"_s, QVariantMap{{u"mysql"_s, false}, {u"sqlite"_s, true}});
        QCOMPARE(first.table().settings().size(), size_t(57));
        QVERIFY(first.table().contains(u"database_user"_s));
        QCOMPARE(second.table().settings().size(), size_t(55));
        QVERIFY(!second.table().contains(u"database_user"_s));
        // Making Config objects must not register one of them in the Store by itself.
        QVERIFY(!Store().conf());
    }
};

// This main creates no application object, so no real message box could be shown. The tests look
// at messages through recorders and captured streams instead.
QTEST_APPLESS_MAIN(TestFbConfig)
#include "test_fb_config.moc"
