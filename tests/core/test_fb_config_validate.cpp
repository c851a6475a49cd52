// The checks of the settings dialog's values and their save into the configuration
// file. The login check runs against the private MariaDB server of the test
// services (TW_USES_MYSQL), with the test account and with a wrong password.

#include "core/fb_config.h"

#include "core/Store.h"
#include "core/tw_constants.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/db_fixture.h"
#include "tests/support/files.h"
#include "tests/support/template_config.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Values = QMap<QString, QVariant>;

// The choice is written through a temporary Store, so it has to live outside that object to reach
// the code under test. The two back ends are set as opposites: set_driver(true) gives mysql true
// and sqlite false. Since the setting outlasts a test function, cleanup() puts it back to sqlite.
void set_driver(bool mysql)
{
    Store().set(u"driver"_s,
                QVariantMap{{u"mysql"_s, mysql}, {u"sqlite"_s, !mysql}, {u"fullword"_s, false}});
}

// The values as the dialog gives them when nothing is filled in: every shown key,
// texts empty and boxes unticked.
Values blank_values(const Config &conf)
{
    Values values;
    // Labels and hidden settings get no entry here. A tick box must be a bool and not an empty
    // text, because the save turns bools into "True" or "False".
    for (const SettingEntry &e : conf.table().settings()) {
        if (e.show && !e.is_label())
            values.insert(e.key, e.type == u"B" ? QVariant(false) : QVariant(QString()));
    }
    return values;
}

// A single pair in braces would read as a copy of a map: a helper makes the rows.
Values vals(std::initializer_list<std::pair<QString, QString>> items)
{
    // Each value becomes a QVariant holding a QString, so tick boxes can't be given this way. With
    // a repeated key the later pair replaces the earlier one.
    Values values;
    for (const auto &[key, value] : items)
        values.insert(key, value);
    return values;
}

} // namespace

// Test functions get their Config from fresh(), which rebuilds the configuration folder, while the
// media folders and the folder below home are made once in initTestCase() and shared. m_conf is
// declared last, so it is destroyed before the constants and the temporary folders it was built
// with.
class TestFbConfigValidate : public QObject {
    Q_OBJECT

    const Const m_const;
    QTemporaryDir m_tmp;
    QString m_media; // folders that exist: Books, Books/Fake, Audio
    // Path of m_home_tmp relative to the home folder, without a leading slash, so that "~/" in
    // front of it names the same folder.
    QString m_below_home;
    // A pointer, because the folder's template is put together in initTestCase(). Destroying it
    // removes the folder from the user's home again.
    std::unique_ptr<QTemporaryDir> m_home_tmp;
    std::unique_ptr<Config> m_conf;

    // Builds a Config on an emptied folder, so that no settings file or backup of an earlier test
    // can be read. The returned reference points into m_conf and dangles after the next call.
    Config &fresh(bool mysql)
    {
        const QString confdir = m_tmp.filePath(u"conf"_s);
        QDir(confdir).removeRecursively();
        QDir().mkpath(confdir);
        m_conf = std::make_unique<Config>(m_const, confdir, m_tmp.filePath(u"data"_s));
        // The driver is chosen before update_dict() and the later validation, so both run with the
        // same back end.
        set_driver(mysql);
        m_conf->update_dict();
        tw_test::write_template_config(*m_conf);
        return *m_conf;
    }

private slots:
    void initTestCase()
    {
        tw_resources_rc::init();
        QVERIFY(m_tmp.isValid());
        m_media = m_tmp.filePath(u"media"_s);
        // mkpath also makes the parents, so Books and Books/Fake both exist afterwards. Gone,
        // Sheets and Video must stay absent, since rows of errors_data() expect them to be
        // reported.
        QDir().mkpath(m_media + u"/Books/Fake"_s);
        QDir().mkpath(m_media + u"/Audio"_s);
        // The folder has to lie below the home folder, as the rows with "~" could not reach m_tmp.
        // QTemporaryDir replaces the XXXXXX with characters that make the name unique.
        m_home_tmp = std::make_unique<QTemporaryDir>(QDir::homePath() + u"/validate-XXXXXX"_s);
        QVERIFY(m_home_tmp->isValid());
        QDir().mkpath(m_home_tmp->filePath(u"Midi"_s));
        tw_test::write_bytes(m_home_tmp->filePath(u"piano.sf2"_s));
        // The extra 1 skips the slash: with home "/home/u" (7 characters) and the folder
        // "/home/u/validate-Ab12Cd", mid(8) gives "validate-Ab12Cd".
        m_below_home = m_home_tmp->path().mid(QDir::homePath().size() + 1);
    }
    // Qt Test runs this after each data row as well, also after a failed one, so a MySQL row can't
    // leave its driver to the next.
    void cleanup() { set_driver(false); }

    // Each row gives the values that differ from a blank dialog, the driver, the expected messages
    // in order and the keys to be marked. The keys are one flat list over all messages, so it can
    // be longer than the list of errors.
    void errors_data()
    {
        QTest::addColumn<Values>("entered");
        QTest::addColumn<bool>("mysql");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("keys");
        const QString m = m_tmp.filePath(u"media"_s);
        const QString home_tmp = m_home_tmp->path();
        const QString tilde = u"~/"_s + m_below_home;
        const QString user = db_fixture::mysql_user();
        const QString password = db_fixture::mysql_password();

        QTest::newRow("nothing set up") << Values{} << false << QStringList{} << QStringList{};
        QTest::newRow("root alone, present")
            << vals({{u"music_file_root"_s, m}}) << false << QStringList{} << QStringList{};
        QTest::newRow("root alone, missing")
            << vals({{u"music_file_root"_s, m + u"/Gone"_s}}) << false
            << QStringList{u"Music folder '"_s + m + u"/Gone' not found."_s}
            << QStringList{u"music_file_root"_s};
        // The four lines are taken one by one: the blank one is skipped, Books and Books/Fake
        // exist below the root, and Sheets is reported with the root in front. The key marked is
        // the list's, not the root's.
        QTest::newRow("list under root")
            << vals({{u"music_file_root"_s, m},
                     {u"music_file_folders"_s, u"Books\n\nBooks/Fake\nSheets"_s}})
            << false << QStringList{u"Music folder '"_s + m + u"/Sheets' not found."_s}
            << QStringList{u"music_file_folders"_s};
        // The root is expanded before the folder is joined to it, so the message shows the full
        // home path and not "~".
        QTest::newRow("root with ~")
            << vals({{u"midi_file_root"_s, tilde}, {u"midi_folders"_s, u"Midi\nNone"_s}}) << false
            << QStringList{u"MIDI folder '"_s + home_tmp + u"/None' not found."_s}
            << QStringList{u"midi_folders"_s};
        // errors() makes m_tmp the working directory, where media/Audio exists and media/Video
        // doesn't. Without a root the message shows the folder as it was entered.
        QTest::newRow("list without root, against the working directory")
            << vals({{u"audio_folders"_s, u"media/Audio\nmedia/Video"_s}}) << false
            << QStringList{u"Audio folder 'media/Video' not found."_s}
            << QStringList{u"audio_folders"_s};
        // The values are entered in another order than the messages are expected in, which shows
        // that the order comes from the validation. The missing soundfont is reported with its "~"
        // unexpanded, unlike the folder under a "~" root above.
        QTest::newRow("every kind, in order")
            << vals({{u"jjazz_folders"_s, u"j"_s},
                     {u"chordpro_file_root"_s, u"/nonexistent/c"_s},
                     {u"midi_folders"_s, u"m"_s},
                     {u"audio_file_root"_s, u"/nonexistent/a"_s},
                     {u"music_file_folders"_s, u"b"_s},
                     {u"soundfont_file"_s, u"~/no.sf2"_s}})
            << false << QStringList{u"Music folder 'b' not found."_s,
                                    u"Audio folder '/nonexistent/a' not found."_s,
                                    u"MIDI folder 'm' not found."_s,
                                    u"Chordpro folder '/nonexistent/c' not found."_s,
                                    u"JJazz folder 'j' not found."_s,
                                    u"Soundfont file '~/no.sf2' not found."_s}
            << QStringList{u"music_file_folders"_s, u"audio_file_root"_s, u"midi_folders"_s,
                           u"chordpro_file_root"_s, u"jjazz_folders"_s,   u"soundfont_file"_s};
        QTest::newRow("soundfont by path")
            << vals({{u"soundfont_file"_s, home_tmp + u"/piano.sf2"_s}}) << false << QStringList{}
            << QStringList{};
        QTest::newRow("soundfont under ~") << vals({{u"soundfont_file"_s, tilde + u"/piano.sf2"_s}})
                                           << false << QStringList{} << QStringList{};
        // The path exists but is a folder, so a mere test for existence would let it pass.
        QTest::newRow("soundfont is a folder")
            << vals({{u"soundfont_file"_s, home_tmp}}) << false
            << QStringList{u"Soundfont file '"_s + home_tmp + u"' not found."_s}
            << QStringList{u"soundfont_file"_s};

        // A failed login marks both boxes, and it does so for each of its two message lines. That
        // is why the rows below expect login + login, four keys for two errors.
        const QStringList login{u"database_user"_s, u"database_password"_s};
        QTest::newRow("login that works")
            << vals({{u"database_user"_s, user}, {u"database_password"_s, password}}) << true
            << QStringList{} << QStringList{};
        // The lone tab is a marker, not the expected text: errors() then checks the start and
        // parts of the message instead of comparing it whole.
        QTest::newRow("wrong password")
            << vals({{u"database_user"_s, user}, {u"database_password"_s, u"not-it"_s}}) << true
            << QStringList{u"Error accessing Tarnwick database:"_s, u"\t"_s} << login + login;
        QTest::newRow("empty password: not tried")
            << vals({{u"database_user"_s, u"nobody"_s}, {u"database_password"_s, QString()}})
            << true << QStringList{} << QStringList{};
        // The same values as in "wrong password", but with the sqlite driver. No error here means
        // that the login check depends on the driver and not on the boxes being filled.
        QTest::newRow("without -d mysql: not tried")
            << vals({{u"database_user"_s, user}, {u"database_password"_s, u"not-it"_s}}) << false
            << QStringList{} << QStringList{};
        // The file errors come first and don't keep the login from being tried: three messages
        // with one, two and two keys, five in all.
        QTest::newRow("login after the files")
            << vals({{u"database_user"_s, user},
                     {u"database_password"_s, u"not-it"_s},
                     {u"soundfont_file"_s, u"gone.sf2"_s}})
            << true
            << QStringList{u"Soundfont file 'gone.sf2' not found."_s,
                           u"Error accessing Tarnwick database:"_s, u"\t"_s}
            << QStringList{u"soundfont_file"_s} + login + login;
    }
    void errors()
    {
        QFETCH(Values, entered);
        QFETCH(bool, mysql);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, keys);
        Config &conf = fresh(mysql);
        // The entered values are laid over a full blank set, because the dialog hands over its
        // unfilled rows too.
        Values values = blank_values(conf);
        for (auto it = entered.cbegin(); it != entered.cend(); ++it)
            values.insert(it.key(), it.value());

        // The working directory belongs to the whole process. It is put back before the first
        // check, since a failing QCOMPARE returns at once and would leave later rows in m_tmp.
        const QString before = QDir::currentPath();
        QDir::setCurrent(m_tmp.path());
        const bool valid = conf.validate_config(values);
        QDir::setCurrent(before);

        QCOMPARE(valid, errors.isEmpty());
        // Comparing the sizes first keeps at(i) below within bounds.
        QCOMPARE(conf.validate_errors.size(), errors.size());
        QStringList got_keys;
        for (qsizetype i = 0; i < errors.size(); ++i) {
            const QString &got = conf.validate_errors.at(i);
            // The driver's own text follows the tab; it names the user, never the
            // password.
            if (errors.at(i) == u"\t") {
                QVERIFY2(got.startsWith(u"\tCannot connect to the MySQL database 'Tarnwick'"_s),
                         qPrintable(got));
                QVERIFY(got.contains(u"Access denied"_s));
                QVERIFY(!got.contains(u"not-it"_s));
            } else {
                QCOMPARE(got, errors.at(i));
            }
            // Appends all keys of message i to the flat list. value() gives an empty list if there
            // is no entry, which then shows as a difference in the comparison after the loop.
            got_keys << conf.validate_error_keys.value(i);
        }
        QCOMPARE(got_keys, keys);
    }

    // Validates twice with one Config. The second call must drop the messages and keys of the
    // first, or a corrected dialog would still show the old error.
    void errors_start_afresh()
    {
        Config &conf = fresh(false);
        Values values = blank_values(conf);
        values.insert(u"soundfont_file"_s, u"gone.sf2"_s);
        QVERIFY(!conf.validate_config(values));
        values.insert(u"soundfont_file"_s, QString());
        QVERIFY(conf.validate_config(values));
        QVERIFY(conf.validate_errors.isEmpty());
        QVERIFY(conf.validate_error_keys.isEmpty());
    }

    void save_puts_values_in_place()
    {
        Config &conf = fresh(true);
        // A second host sharing the folder keeps its own subsection.
        fb_ini::Document data = conf.config;
        // data is a copy of the loaded configuration, so the new subsection reaches conf by way of
        // the file: save_config() writes it and get_config() reads it back.
        fb_ini::Section &other = data.section(u"Host"_s)->add_section(u"otherhost"_s);
        other.set(u"music_file_root"_s, u"/other/music"_s);
        conf.save_config(data);
        conf.get_config();
        // Taken right before the save under test. These bytes are what the backup must hold
        // afterwards.
        const QByteArray before = tw_test::read_bytes(conf.config_file_path());

        Values values = blank_values(conf);
        values.insert(u"music_file_root"_s, u"~/Music"_s);
        values.insert(u"music_file_folders"_s, u"Books\nSheets"_s);
        values.insert(u"select_limit"_s, u" 25 "_s);
        values.insert(u"show_index_mgmt_tabs"_s, true);
        values.insert(u"show_canon2file_tab"_s, false);
        values.insert(u"theme"_s, u"Light"_s);
        values.insert(u"database_user"_s, u"someone"_s);
        // Not a row of the dialog: left as stored.
        values.insert(u"source_priority"_s, u"Usr"_s);
        values.insert(u"label1"_s, u"heading"_s);
        // A key the dialog did not give stays as it was.
        values.remove(u"external_audio_player"_s);

        // Works from conf.config, which now holds both hosts. The result is checked first as
        // returned data, then as the file written.
        const fb_ini::Document saved = conf.do_configure_save(conf.config, values);
        const fb_ini::Section *host = saved.section(u"Host"_s)->section(conf.hostname);
        const fb_ini::Section *system = saved.section(u"System"_s);
        QCOMPARE(host->value(u"music_file_root"_s), u"~/Music"_s);
        QCOMPARE(host->value(u"music_file_folders"_s), u"Books\nSheets"_s);
        // A setting of the host must not turn up in the shared section as well.
        QVERIFY(!system->contains(u"music_file_root"_s));
        // The blanks around 25 are stored as entered; the save does no trimming.
        QCOMPARE(system->value(u"select_limit"_s), u" 25 "_s);
        QCOMPARE(system->value(u"show_index_mgmt_tabs"_s), u"True"_s);
        QCOMPARE(system->value(u"show_canon2file_tab"_s), u"False"_s);
        QCOMPARE(system->value(u"theme"_s), u"Light"_s);
        QCOMPARE(system->value(u"database_user"_s), u"someone"_s);
        // The stored list still has its nine lines. Had the "Usr" given above been taken, the
        // split would give one.
        QCOMPARE(system->value(u"source_priority"_s).split(u'\n').size(), 9);
        QCOMPARE(system->value(u"external_audio_player"_s), u"/usr/bin/vlc"_s);
        QVERIFY(!host->contains(u"label1"_s) && !system->contains(u"label1"_s));
        QCOMPARE(saved.section(u"Host"_s)->section(u"otherhost"_s)->value(u"music_file_root"_s),
                 u"/other/music"_s);

        // The file holds the returned data, through save_config: backup first,
        // both owner-only.
        const QString path = conf.config_file_path();
        QCOMPARE(tw_test::read_text(path), fb_ini::write(saved));
        QCOMPARE(tw_test::read_bytes(path + u".bak"_s), before);
        QCOMPARE(tw_test::mode_of(path), 0600);
        QCOMPARE(tw_test::mode_of(path + u".bak"_s), 0600);
        // Reads the settings again from disk, so the checks below cover the whole way. "~/Music"
        // was stored as entered and is expanded at this point, and the text of two lines becomes a
        // list of two folders.
        conf.get_config();
        conf.set_class_variables();
        QCOMPARE(conf.val_text(u"music_file_root"_s), QDir::homePath() + u"/Music"_s);
        QCOMPARE(conf.val_list(u"music_file_folders"_s), (QStringList{u"Books"_s, u"Sheets"_s}));
        QCOMPARE(conf.val_bool(u"show_index_mgmt_tabs"_s), true);
    }
};

QTEST_GUILESS_MAIN(TestFbConfigValidate)
#include "test_fb_config_validate.moc"
