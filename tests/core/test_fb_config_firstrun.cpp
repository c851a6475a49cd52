// The first-run file work and the configuration checks, under a temporary home
// folder with package data written by the test.

#include "core/fb_config.h"

#include "core/Store.h"
#include "core/tw_constants.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/capture_streams.h"
#include "tests/support/files.h"
#include "tests/support/gunzip.h"
#include "tests/support/message_recorder.h"
#include "tests/support/tiny_disk.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using tw_test::MessageBox;
using tw_test::MessageRecorder;
using tw_test::mode_of;
using tw_test::Outcome;
using tw_test::read_bytes;
using tw_test::run_captured;
using tw_test::write_bytes;

namespace {

// Plain stat() is used because the tests compare modification times down to the nanosecond, which
// is finer than the milliseconds a QDateTime keeps.
struct stat stat_of(const QString &path)
{
    // Zeroed first, since the result of stat() is not looked at: a path that cannot be read gives
    // size, mode and times of 0, which then do not match the expected values.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Access time `seconds`, modification time 100 s later.
void set_times(const QString &path, qint64 seconds, long nanos)
{
    // utimensat() takes the access time first and the modification time second. With 1500000000
    // and 123456789 the file ends up modified at 1500000100.123456789. The gap of 100 s makes a
    // copy that confuses the two times show up as a wrong number.
    const struct timespec times[2] = {{seconds, nanos}, {seconds + 100, nanos}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Every file and folder under a path, with its size, mode and modification time,
// so that a second run can be shown to have changed nothing.
QStringList snapshot(const QString &root)
{
    QStringList out;
    // Hidden entries are included because the configuration lives below .config and .local;
    // without the flag the walk would miss them and two snapshots would agree too easily. The root
    // folder itself is not part of the result.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const struct stat st = stat_of(path);
        // The mode is the whole st_mode in octal, so the file type is compared as well: a regular
        // file with mode 0600 reads 100600. Folder times are in here too, so a file that is
        // created and removed again, or replaced under the same name, still changes the snapshot.
        out << QDir(root).relativeFilePath(path) + u' ' + QString::number(st.st_size) + u' ' +
                   QString::number(st.st_mode, 8) + u' ' + QString::number(st.st_mtim.tv_sec) +
                   u'.' + QString::number(st.st_mtim.tv_nsec);
    }
    // QDirIterator promises no order, so the lines are sorted to let two snapshots be compared as
    // lists.
    out.sort();
    return out;
}

QStringList file_names(const QString &dir)
{
    // Subfolders are left out, hidden files are not, so an unexpected dot file in the folder makes
    // a comparison fail.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    // QDir's own default order ignores case. This sort goes by character code, the same as the
    // sort on the expected names, so "Setlist.json" comes before "tarnwick_qt.conf" on both sides.
    names.sort();
    return names;
}

// Compared byte for byte with the written files: two-space indentation and no newline at the end
// are part of the expectation.
const QByteArray setlist_json = "{\n  \"current\": \"Default\",\n  \"setlist\": {\n    "
                                "\"Default\": []\n  }\n}";
const QByteArray audio_json = "{\n  \"audio_files\": []\n}";
// Written into the package data by initTestCase() and expected back unchanged in the configuration
// folder.
const QByteArray example_map = "Real Book|Fake/RealBook.pdf\nSecond|x.pdf\n";

} // namespace

// The cases share one temporary home, one Const and one package folder, and stay apart by the name
// they pass to fresh(), which gives a folder tree of its own. The verbose setting in the Store is
// shared too, so a case that turns it on turns it off again before it goes on. QTest runs
// initTestCase() ahead of the cases, and they all rely on what it sets up.
class TestFbConfigFirstRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Set in initTestCase() and handed to each Config by fresh(). A case that needs other package
    // data works on a copy or on another path, so later cases still find the same files here.
    QString m_package;
    // Made once HOME points at the temporary home.
    std::unique_ptr<Const> m_const;

    // A Config on fresh directories under the temporary home, using the test's
    // package data.
    std::unique_ptr<Config> fresh(const QString &name)
    {
        // The folders depend on the name alone. Calling fresh() twice with the same name therefore
        // gives a second Config on the same files, which is how the cases play a second start or a
        // second host.
        auto conf =
            std::make_unique<Config>(*m_const, m_home.filePath(name + u"/.config/tarnwick_qt"_s),
                                     m_home.filePath(name + u"/.local/share/tarnwick_qt"_s));
        // Replaces the package folder before any repair runs, because the copies into the user
        // data directory and the example map are taken from it.
        conf->package_data_directory = m_package;
        return conf;
    }

    // Readable once tw_resources_rc::init() has run, since the template comes from the program's
    // resources.
    QString template_text() { return QString::fromUtf8(read_bytes(u":/tarnwick.conf.proto"_s)); }

    // The template with a host subsection copied from the prototype, as the host
    // repair must write it: after the last host subsection, before [Source].
    QString with_host(const QString &text, const QString &host)
    {
        // The marker starts with the newline in front of the ruler line. The copied body ends just
        // before that newline and the new section goes in at the same spot, so the ruler and
        // [Source] stay whole after it.
        const QString source_marker =
            u"\n# =========================================================\n"
            u"[Source]"_s;
        const QString proto_header = u"[[ProtoHostnameSection]]\n"_s;
        // The body runs from the end of this header up to the [Source] marker, so the expectation
        // holds as long as the prototype is the last subsection ahead of that marker in the
        // template.
        const QString proto = template_text();
        const qsizetype body_start = proto.indexOf(proto_header) + proto_header.size();
        const QString body = proto.mid(body_start, proto.indexOf(source_marker) - body_start);
        QString out = text;
        // The body comes from the template, not from `text`. For a file that already has [[alpha]]
        // with its own music folder, the result is alpha's section unchanged, then [[beta]] with
        // the prototype's values, then [Source].
        out.insert(text.indexOf(source_marker), u"[["_s + host + u"]]\n"_s + body);
        return out;
    }

private slots:
    void initTestCase()
    {
        // Has to come before the first read of a ":/" path, such as the template and the icons.
        tw_resources_rc::init();
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // Stops the run if Qt still sees another home folder, before anything is built on it.
        QCOMPARE(QDir::homePath(), m_home.path());
        m_const = std::make_unique<Const>();
        // With verbose off, the steps add just their short reports to `progress`; the exact texts
        // expected below depend on that.
        Store().set(u"verbose"_s, false);

        // Package data: the four folders, with names the copy must skip at every
        // depth and attributes it must keep.
        m_package = m_home.filePath(u"package-data"_s);
        write_bytes(m_package + u"/Book-Lists/README.txt"_s, "books\n");
        write_bytes(m_package + u"/Canonical/CanonicalNames.txt"_s, "Real Book\n");
        write_bytes(m_package + u"/Canonical/Example-Canonical2File.txt"_s, example_map);
        // A leading comma marks a name the copy leaves out. It is tried here on a file, further
        // down on a whole folder (",Old") and on a file two levels deeper (",draft.txt").
        write_bytes(m_package + u"/Canonical/,Corrections.txt"_s, "skip\n");
        write_bytes(m_package + u"/Index-Sources/Velk/Local2Canon.txt"_s, "a|b\n");
        write_bytes(m_package + u"/Index-Sources/Velk/do_velk.sh"_s, "#!/bin/sh\n");
        // A hidden file that must be copied, and an empty one at that. Next to .editorconfig and
        // .emacs.d, which are left out, it shows that a leading dot alone does not exclude a name.
        write_bytes(m_package + u"/Index-Sources/Velk/.keep"_s, "");
        write_bytes(m_package + u"/Index-Sources/Velk/.editorconfig"_s, "skip\n");
        write_bytes(m_package + u"/Index-Sources/Velk/.emacs.d/init.el"_s, "skip\n");
        write_bytes(m_package + u"/Index-Sources/,Old/Local2Canon.txt"_s, "skip\n");
        write_bytes(m_package + u"/Index-Sources/Velk/Raw-Index/,draft.txt"_s, "skip\n");
        write_bytes(m_package + u"/Index-Sources/Velk/Raw-Index/Velk.txt"_s, "raw\n");
        // Three bytes cannot be a whole gzip stream. That is enough here, because the copy is
        // compared byte for byte and not unpacked.
        write_bytes(m_package + u"/YouTube-Index/Titles.json.gz"_s, QByteArray("\x1f\x8b\x08", 3));
        QVERIFY(
            ::chmod(QFile::encodeName(m_package + u"/Index-Sources/Velk/do_velk.sh"_s).constData(),
                    0750) == 0);
        // The times are set after the last write, since writing the file, or adding an entry to
        // Raw-Index, would set the modification time to now.
        set_times(m_package + u"/Index-Sources/Velk/do_velk.sh"_s, 1500000000, 123456789);
        set_times(m_package + u"/Index-Sources/Velk/Raw-Index"_s, 1400000000, 5);
    }

    void first_run_creates_exactly_the_files()
    {
        auto conf = fresh(u"first"_s);
        MessageRecorder info(MessageBox::info);
        MessageRecorder warn(MessageBox::warn);
        // The three repairs are the ones the box below lists: the configuration folder, the user
        // data folder and the host section. Files missing from an existing configuration folder
        // are not counted; see content_repair_after_a_missing_setlist().
        QCOMPARE(conf->check_and_repair_files(), 3);
        QCOMPARE(warn.texts, QStringList());
        // The name depends on the machine the test runs on, so the expected texts and file names
        // are built from the Config's own value.
        const QString host = conf->hostname;
        // One box for the whole first run: the reports of the three steps are joined into a single
        // text, and a blank line separates them.
        QCOMPARE(info.texts,
                 QStringList{u"<br><b>This appears to be the first time you launched "
                             u"Tarnwick.</b><br><br> Creating your configuration "
                             u"directory:<br><i>"_s +
                             conf->confdir + u"</i><br>and initial content.<br><br>"_s +
                             u"Creating your data directory:<br><i>"_s + conf->userdatadir +
                             u"</i><br>and initial content<br><br>"_s +
                             u"Adding a host-specific section for your host <i>"_s + host +
                             u"</i> to your configuration file: "
                             u"<i>tarnwick_qt.conf</i><br><br>Click OK to continue."_s});
        QVERIFY(conf->progress.isEmpty());

        const QString c = conf->confdir;
        // The list is complete, so an extra file fails the test as well as a missing one. The
        // audio index carries the host name, which keeps hosts that share the folder apart.
        QStringList expected_files{host + u"-Audio-Index.json.gz"_s,
                                   u"Canonical2File.txt"_s,
                                   u"Example-Canonical2File.txt"_s,
                                   u"Saxophone_64.ico"_s,
                                   u"Saxophone_64.png"_s,
                                   u"Setlist.json"_s,
                                   u"tarnwick_qt.conf"_s,
                                   u"tarnwick_qt.conf.bak"_s};
        expected_files.sort();
        QCOMPARE(file_names(c), expected_files);
        // The file from the template, then the host step's save with its backup.
        QCOMPARE(QString::fromUtf8(read_bytes(c + u"/tarnwick_qt.conf.bak"_s)), template_text());
        // The whole text is compared, so the save of the host step must keep the template's
        // comments, blank lines and order, and add nothing but the new section.
        QCOMPARE(QString::fromUtf8(read_bytes(c + u"/tarnwick_qt.conf"_s)),
                 with_host(template_text(), host));
        QCOMPARE(mode_of(c + u"/tarnwick_qt.conf"_s), 0600);
        // The backup is a full copy of the settings, so it needs the same owner-only mode as the
        // file itself.
        QCOMPARE(mode_of(c + u"/tarnwick_qt.conf.bak"_s), 0600);
        QCOMPARE(read_bytes(c + u"/Setlist.json"_s), setlist_json);
        // Unpacked before the comparison, because the compressed bytes may differ between
        // compressors while the content is the same.
        QByteArray audio;
        QVERIFY(tw_test::gunzip(read_bytes(c + u"/"_s + host + u"-Audio-Index.json.gz"_s), audio));
        QCOMPARE(audio, audio_json);
        QCOMPARE(QFileInfo(c + u"/Canonical2File.txt"_s).size(), 0);
        QCOMPARE(read_bytes(c + u"/Example-Canonical2File.txt"_s), example_map);
        QCOMPARE(read_bytes(c + u"/Saxophone_64.ico"_s), read_bytes(u":/Icons/Saxophone_64.ico"_s));
        QCOMPARE(read_bytes(c + u"/Saxophone_64.png"_s), read_bytes(u":/Icons/Saxophone_64.png"_s));
        // Two empty results would also compare equal, so this makes sure the comparison above was
        // made on a real icon.
        QVERIFY(!read_bytes(c + u"/Saxophone_64.png"_s).isEmpty());

        // The user data directory: the package folders, minus the skipped names.
        const QString d = conf->userdatadir;
        QStringList copied;
        QDirIterator it(d, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            copied << QDir(d).relativeFilePath(it.next());
        copied.sort();
        // Left out are ",Corrections.txt", ".editorconfig", ".emacs.d" with its init.el, ",Old"
        // with its file, and ",draft.txt". There is no Music-Index either: these repairs do not
        // create it.
        QCOMPARE(copied,
                 (QStringList{
                     u"Book-Lists"_s, u"Book-Lists/README.txt"_s, u"Canonical"_s,
                     u"Canonical/CanonicalNames.txt"_s, u"Canonical/Example-Canonical2File.txt"_s,
                     u"Index-Sources"_s, u"Index-Sources/Velk"_s, u"Index-Sources/Velk/.keep"_s,
                     u"Index-Sources/Velk/Local2Canon.txt"_s, u"Index-Sources/Velk/Raw-Index"_s,
                     u"Index-Sources/Velk/Raw-Index/Velk.txt"_s, u"Index-Sources/Velk/do_velk.sh"_s,
                     u"YouTube-Index"_s, u"YouTube-Index/Titles.json.gz"_s}));
        const struct stat script = stat_of(d + u"/Index-Sources/Velk/do_velk.sh"_s);
        // The mask removes the file type from st_mode and leaves the permission bits, including
        // set-user-ID, set-group-ID and sticky.
        QCOMPARE(static_cast<int>(script.st_mode & 07777), 0750);
        // 1500000000 + 100, the modification time that set_times() gave the original.
        QCOMPARE(static_cast<qint64>(script.st_mtim.tv_sec), qint64(1500000100));
        QCOMPARE(static_cast<long>(script.st_mtim.tv_nsec), 123456789L);
        // A folder's time changes whenever an entry is made in it. The copy can match 1400000100
        // only if it sets the time after Velk.txt has been written inside.
        QCOMPARE(
            static_cast<qint64>(stat_of(d + u"/Index-Sources/Velk/Raw-Index"_s).st_mtim.tv_sec),
            qint64(1400000100));
        QCOMPARE(read_bytes(d + u"/YouTube-Index/Titles.json.gz"_s), QByteArray("\x1f\x8b\x08", 3));

        // Every setting resolves from the new file.
        QCOMPARE(conf->val_text(u"music_index_dir"_s), d + u"/Music-Index"_s);
        QCOMPARE(conf->val_list(u"canonical2file"_s), QStringList{c + u"/Canonical2File.txt"_s});

        // A second start repairs nothing and touches nothing.
        const QStringList before = snapshot(m_home.filePath(u"first"_s));
        auto again = fresh(u"first"_s);
        QCOMPARE(again->check_and_repair_files(), 0);
        // The recorder from the first start is still active, so a size of 1 means the second start
        // opened no further box.
        QCOMPARE(info.texts.size(), 1);
        QCOMPARE(warn.texts, QStringList());
        QCOMPARE(snapshot(m_home.filePath(u"first"_s)), before);
    }

    void progress_lines_go_to_standard_error()
    {
        auto conf = fresh(u"progress"_s);
        // The argument true sends the headings and findings to standard error. A status of -1
        // means that the call returned and did not ask for the program to exit.
        Outcome o = run_captured([&] { conf->check_and_repair_files(true); });
        QCOMPARE(o.status, -1);
        // A heading comes before the finding that caused it. The host step is last, since it works
        // on the configuration file that the first step made. Of the four missing data folders the
        // check names Book-Lists alone, the first it looks at.
        QCOMPARE(o.err,
                 u"Initializing config directory "_s + conf->confdir + u":\n"_s +
                     u"Configuration directory '"_s + conf->confdir + u"' not found\n"_s +
                     u"Initializing user data directory:\n"_s + u"check_user_data_dir(): path "_s +
                     conf->userdatadir + u"/Book-Lists not found\n"_s +
                     u"Initializing hostname configuration:\n"_s + u"Hostname "_s + conf->hostname +
                     u" not found in 'Host' section of configuration file\n"_s);
        QCOMPARE(o.out, QString());
    }

    void merge_copy_keeps_existing_files()
    {
        auto conf = fresh(u"merge"_s);
        // Called directly, without a configuration file: this step needs the package folder and
        // the target folder.
        conf->initialize_user_data_dir();
        const QString d = conf->userdatadir;
        write_bytes(d + u"/Index-Sources/Velk/Local2Canon.txt"_s, "edited by the user\n");
        // A file that the package does not have. Together with the edited one above it covers both
        // ways in which a merge could lose the user's work.
        write_bytes(d + u"/Index-Sources/Velk/Mine.txt"_s, "mine\n");
        QVERIFY(QDir(d + u"/YouTube-Index"_s).removeRecursively());
        QVERIFY(QDir(d + u"/Canonical"_s).removeRecursively());

        // Two folders missing: the finding names the first only.
        const Findings f = conf->check_user_data_dir();
        QVERIFY(!f.ok);
        QCOMPARE(f.findings,
                 QStringList{u"check_user_data_dir(): path "_s + d + u"/Canonical not found"_s});

        // Drops the report of the first call, so that the comparison further down sees the second
        // call alone.
        conf->progress.clear();
        Store().set(u"verbose"_s, true);
        conf->initialize_user_data_dir();
        // The Store outlives this Config, so leaving verbose on would add lines to the progress of
        // later cases.
        Store().set(u"verbose"_s, false);
        QVERIFY(conf->check_user_data_dir().ok);
        QCOMPARE(read_bytes(d + u"/Index-Sources/Velk/Local2Canon.txt"_s),
                 QByteArray("edited by the user\n"));
        QCOMPARE(read_bytes(d + u"/Index-Sources/Velk/Mine.txt"_s), QByteArray("mine\n"));
        QCOMPARE(read_bytes(d + u"/Canonical/CanonicalNames.txt"_s), QByteArray("Real Book\n"));
        QVERIFY(QFileInfo::exists(d + u"/YouTube-Index/Titles.json.gz"_s));
        // A "Copied" line appears for all four folders, also for Book-Lists and Index-Sources,
        // which were there already. The line tells that a folder was merged, not that files in it
        // were new.
        QStringList expected{u"Creating your data directory:<br><i>"_s + d +
                             u"</i><br>and initial content"_s};
        for (const char *folder : {"Book-Lists", "Canonical", "Index-Sources", "YouTube-Index"})
            expected << u"Copied: "_s + m_package + u'/' + QString::fromLatin1(folder) +
                            u" To: directory: "_s + d;
        QCOMPARE(conf->progress, expected);

        auto broken = fresh(u"broken"_s);
        // A package folder that does not exist must raise an error; a silent return would leave
        // the user data directory without its content.
        broken->package_data_directory = m_home.filePath(u"no-package"_s);
        QVERIFY_THROWS_EXCEPTION(TracedError, broken->initialize_user_data_dir());
    }

    // A first start stopped right after it made the configuration folder leaves it
    // without its file: the next start does the first start's work again instead
    // of failing for want of the file, and keeps what the folder holds.
    void configuration_folder_without_its_file_is_made_again()
    {
        auto conf = fresh(u"stopped-conf"_s);
        const QString c = conf->confdir;
        // write_bytes() makes the folders on the way, so the configuration folder now exists while
        // tarnwick_qt.conf does not.
        write_bytes(c + u"/Setlist.json"_s, "{\"current\": \"Mine\"}");
        MessageRecorder info(MessageBox::info);
        // The configuration and the host section must be among the repairs. The exact count is
        // left open here; first_run_creates_exactly_the_files() pins it for a clean start.
        QVERIFY(conf->check_and_repair_files() >= 2);
        QCOMPARE(QString::fromUtf8(read_bytes(c + u"/tarnwick_qt.conf"_s)),
                 with_host(template_text(), conf->hostname));
        QCOMPARE(read_bytes(c + u"/Setlist.json"_s), QByteArray("{\"current\": \"Mine\"}"));
        QVERIFY2(info.texts.value(0).contains(u"This appears to be the first time"_s),
                 qPrintable(info.texts.value(0)));

        // Something else at the file's path is no first start: it is reported.
        auto folder = fresh(u"folder-conf"_s);
        // Puts a folder where the file belongs. Writing a new file there cannot work, so the start
        // must stop with an error and not treat the path as missing.
        QVERIFY(QDir().mkpath(folder->confdir + u"/tarnwick_qt.conf"_s));
        QVERIFY_THROWS_EXCEPTION(TracedError, folder->check_and_repair_files());
    }

    // A copy of the package data that stops part-way (here a disk that fills up,
    // as a killed start does too) leaves no folder that looks complete: the start
    // checks only that the folders are there, so the next one copies what is
    // missing, up to the last file of the last folder.
    void stopped_copy_is_completed_by_the_next_start()
    {
        // A copy, because the big file added to it would otherwise be in the package data of the
        // cases that follow.
        const QString package = m_home.filePath(u"big-package"_s);
        QVERIFY(tw_test::copy_tree(m_package, package));
        const QByteArray big(64 * 1024, 'b');
        // Big.bin goes into YouTube-Index, the last of the four folders, so the three before it
        // can be finished when the copy stops.
        write_bytes(package + u"/YouTube-Index/Big.bin"_s, big);

        auto conf = fresh(u"stopped-copy"_s);
        conf->package_data_directory = package;
        tw_test::TinyDisk disk(conf->userdatadir, 256);
        QVERIFY2(disk.ok(), qPrintable(disk.error()));
        // Room for every small file of the package, not for the big one.
        QVERIFY(disk.fill(48 * 1024));
        // Big.bin needs 65536 bytes and 48 * 1024 is 49152, so the copy breaks off at this file.
        // The failure must come out as an exception and not pass for a finished copy.
        QVERIFY_THROWS_EXCEPTION(TracedError, conf->check_and_repair_files());
        // Gives the space back before the next start, so that what the stopped copy left behind is
        // the one thing that could still hinder it.
        disk.free();

        auto next = fresh(u"stopped-copy"_s);
        next->package_data_directory = package;
        next->check_and_repair_files();
        const QString d = next->userdatadir;
        QCOMPARE(read_bytes(d + u"/YouTube-Index/Big.bin"_s), big);
        QCOMPARE(read_bytes(d + u"/YouTube-Index/Titles.json.gz"_s), QByteArray("\x1f\x8b\x08", 3));
        QCOMPARE(read_bytes(d + u"/Index-Sources/Velk/Raw-Index/Velk.txt"_s), QByteArray("raw\n"));
        // Lists hidden entries too, so a partly copied folder left under a working name would show
        // up beside the four.
        QCOMPARE(
            QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
            (QStringList{u"Book-Lists"_s, u"Canonical"_s, u"Index-Sources"_s, u"YouTube-Index"_s}));
    }

    void second_host_gets_the_prototype()
    {
        auto first = fresh(u"shared"_s);
        // Overwrites the name taken from the machine, so one test can play two hosts that share a
        // folder. It has to happen before the repairs, which use it for the section and for the
        // audio index file.
        first->hostname = u"alpha"_s;
        first->check_and_repair_files();
        // A value that belongs to alpha alone. If the section for beta were copied from alpha
        // instead of the prototype, the empty value expected below would be this path.
        first->config.section(u"Host"_s)
            ->section(u"alpha"_s)
            ->set(u"music_file_root"_s, u"/alpha/music"_s);
        first->save_config();
        const QString before = QString::fromUtf8(read_bytes(first->config_file_path()));

        auto second = fresh(u"shared"_s);
        second->hostname = u"beta"_s;
        // Loads the shared file first, since the host check looks in the parsed configuration and
        // not on the disk.
        second->get_config();
        const Findings f = second->check_hostname_config();
        QCOMPARE(f.findings,
                 QStringList{u"Hostname beta not found in 'Host' section of configuration file"_s});
        QVERIFY(!f.ok);
        second->initialize_hostname_config();
        // The empty first entry is a separator: report_progress() joins the entries with line
        // breaks, and an empty one becomes a blank line. The text differs from the first-run one
        // because the folder already belongs to alpha.
        QCOMPARE(second->progress,
                 (QStringList{QString(),
                              u"This appears to be the first time you launched Tarnwick on beta "
                              u"using a shared configuration directory that had been previously "
                              u"initialized on alpha. Adding a host-specific section for your "
                              u"host <i>beta</i> to your configuration file: "
                              u"<i>tarnwick_qt.conf</i>"_s}));
        const QString after = QString::fromUtf8(read_bytes(second->config_file_path()));
        // Alpha's section, with the changed music folder, must come through the second host's save
        // unaltered.
        QCOMPARE(after, with_host(before, u"beta"_s));
        QCOMPARE(QString::fromUtf8(read_bytes(second->config_file_path() + u".bak"_s)), before);
        // Resolves the settings again, now that the section for beta exists.
        second->set_class_variables();
        QCOMPARE(second->val_text(u"music_file_root"_s), QString());
        QVERIFY(second->check_hostname_config().ok);

        // The host name's mapping keeps a strange name inside its own section and file.
        auto third = fresh(u"shared"_s);
        // "]]" would close the section header early and "/" would split the file name. The two
        // brackets, the space and the opening bracket become four underscores, and both slashes
        // become one each, so the result is "gamma____x_.._y". The dots stay, as they are harmless
        // inside a single name.
        third->hostname = Config::safe_hostname(u"gamma]] [x/../y"_s);
        third->get_config();
        third->initialize_hostname_config();
        // Read back from the disk, so the name has to survive both writing and parsing as a
        // section header.
        third->get_config();
        third->set_class_variables();
        QCOMPARE(third->val_text(u"audiofile_index"_s),
                 third->confdir + u"/gamma____x_.._y-Audio-Index.json.gz"_s);
    }

    void content_repair_after_a_missing_setlist()
    {
        auto conf = fresh(u"content"_s);
        conf->check_and_repair_files();
        const QString c = conf->confdir;
        // One missing file is enough to start the repair of the whole content; the two files
        // changed next show what that repair does to files that are present.
        QVERIFY(QFile::remove(c + u"/Setlist.json"_s));
        write_bytes(c + u"/Saxophone_64.png"_s, "stale icon");
        write_bytes(c + u"/Canonical2File.txt"_s, "kept\n");

        auto next = fresh(u"content"_s);
        MessageRecorder info(MessageBox::info);
        MessageRecorder warn(MessageBox::warn);
        // A content repair does not count as a first-run repair, hence 0, and it is announced with
        // a warning box instead of the information box.
        QCOMPARE(next->check_and_repair_files(), 0);
        QCOMPARE(warn.texts,
                 QStringList{u"Config directory "_s + c +
                             u" missing one or more expected files<br>Setlist file "_s + c +
                             u"/Setlist.json not found<br>Attempting to repair "
                             u"directory"_s});
        QCOMPARE(info.texts, QStringList());
        // With verbose off the content step adds nothing but its blank separator, and no
        // information box is shown for it.
        QCOMPARE(next->progress, QStringList{QString()});
        QCOMPARE(read_bytes(c + u"/Setlist.json"_s), setlist_json);
        // The icon is the program's own file, so the repair writes it again even though one was
        // there; the user's map below keeps its text.
        QCOMPARE(read_bytes(c + u"/Saxophone_64.png"_s), read_bytes(u":/Icons/Saxophone_64.png"_s));
        QCOMPARE(read_bytes(c + u"/Canonical2File.txt"_s), QByteArray("kept\n"));
    }

    void verbose_content_pieces()
    {
        auto conf = fresh(u"verbose"_s);
        const QString c = conf->confdir;
        // Just the content step is called here, so the folder it fills is made by hand.
        QDir().mkpath(c);
        write_bytes(c + u"/Setlist.json"_s, "{}");
        Store().set(u"verbose"_s, true);
        conf->initialize_config_directory_content();
        Store().set(u"verbose"_s, false);
        const QString audio = c + u"/"_s + conf->hostname + u"-Audio-Index.json.gz"_s;
        // The lines follow the order of the work: settings file, set list, audio index, map,
        // example map, icons. An existing set list is reported as kept, where the audio index and
        // the map are reported as created.
        QCOMPARE(
            conf->progress,
            (QStringList{QString(),
                         u"Initializing Configuration directory: "_s + c + u"/tarnwick_qt.conf"_s,
                         u"Creating initial configuration file: "_s + c + u"/tarnwick_qt.conf"_s,
                         u"Preserving existing setlist file: "_s + c + u"/Setlist.json"_s,
                         u"Created empty audio index file: "_s + audio,
                         u"Created empty canonical2file file: "_s + c + u"/Canonical2File.txt"_s,
                         u"Copied example canonical2file file from: "_s + m_package +
                             u"/Canonical/Example-Canonical2File.txt to your config directory: "_s +
                             c + u"/Example-Canonical2File.txt"_s,
                         u"Copied application icon: :/Icons/Saxophone_64.ico To: "_s + c +
                             u"/Saxophone_64.ico"_s,
                         u"Copied application icon: :/Icons/Saxophone_64.png To: "_s + c +
                             u"/Saxophone_64.png"_s}));
        QCOMPARE(read_bytes(c + u"/Setlist.json"_s), QByteArray("{}"));
        // No backup: the file was new.
        QVERIFY(!QFileInfo::exists(c + u"/tarnwick_qt.conf.bak"_s));
        // The plain template without a host section, as the host step is not part of this call.
        QCOMPARE(QString::fromUtf8(read_bytes(c + u"/tarnwick_qt.conf"_s)), template_text());
        QCOMPARE(mode_of(c + u"/tarnwick_qt.conf"_s), 0600);
    }

    void fatal_first_run_paths()
    {
        auto conf = fresh(u"blocked"_s);
        write_bytes(conf->confdir, "a file where the folder should be");
        const Findings f = conf->check_config_directory();
        // A file at that path counts as "not found" as well, because the check wants a folder.
        // Telling the two apart is left to initialize_config_directory().
        QCOMPARE(f.findings,
                 QStringList{u"Configuration directory '"_s + conf->confdir + u"' not found"_s});
        {
            MessageRecorder critical(MessageBox::critical);
            const Outcome o = run_captured([&] { conf->initialize_config_directory(); });
            // run_captured() turns the requested exit into a status, so the test can go on after a
            // step that would end the program.
            QCOMPARE(o.status, 1);
            QCOMPARE(critical.texts,
                     QStringList{u"ERROR: A file with the same name as the configuration "
                                 u"directory "_s +
                                 conf->confdir + u" already exists.<br> Click OK to exit."_s});
            // The step gave up before it reported any work.
            QVERIFY(conf->progress.isEmpty());
        }

        const Outcome icon = run_captured(
            [&] { conf->copy_qrc_file(u":/Icons/none.png"_s, m_home.filePath(u"x.png"_s)); });
        QCOMPARE(icon.status, 1);
        // A resource that is missing is a mistake in the build, so this one goes to standard
        // output. The text loader below reports the same kind of failure in a critical box.
        QCOMPARE(icon.out, u"ERROR-DEV Open :/Icons/none.png failed\n"_s);
        QVERIFY(!QFileInfo::exists(m_home.filePath(u"x.png"_s)));

        MessageRecorder critical(MessageBox::critical);
        const Outcome proto =
            run_captured([&] { conf->load_text_file_from_qrc(u":/none.proto"_s); });
        QCOMPARE(proto.status, 1);
        QCOMPARE(critical.texts, QStringList{u"Failed to open item from resource: :/none.proto"_s});
    }

    void report_progress_shows_and_empties()
    {
        auto conf = fresh(u"report"_s);
        MessageRecorder info(MessageBox::info);
        conf->report_progress();
        QCOMPARE(info.texts, QStringList());
        // The empty string between the two words becomes the blank line in the expected text:
        // "one", a break, nothing, a break, "two".
        conf->progress = QStringList{u"one"_s, QString(), u"two"_s};
        conf->report_progress();
        QCOMPARE(info.texts, QStringList{u"one<br><br>two<br><br>Click OK to continue."_s});
        QVERIFY(conf->progress.isEmpty());
    }

    void checks_on_directories_that_lack_each_piece()
    {
        auto conf = fresh(u"checks"_s);
        // Starts from a complete installation, so each finding below comes from the one thing the
        // test changes.
        conf->check_and_repair_files();
        const QString c = conf->confdir;
        const QString d = conf->userdatadir;

        QCOMPARE(conf->check_music_index_dir().findings,
                 QStringList{u"Music index directory "_s + d + u"/Music-Index not found"_s});
        QDir().mkpath(d + u"/Music-Index"_s);
        QVERIFY(conf->check_music_index_dir().ok);

        // Without a database type there is nothing to look for: the result is ok although
        // Tarnwick.db does not exist yet.
        Findings db = conf->check_database();
        QVERIFY(db.ok && db.findings.isEmpty());
        db = conf->check_database(u"sqlite"_s);
        QVERIFY(!db.ok);
        QCOMPARE(db.findings, QStringList{u"Database file Tarnwick.db not found in home user "
                                          u"data directory '"_s +
                                          d + u"'"_s});
        // The file is empty on purpose: the expected result rests on its presence, not on its
        // content.
        write_bytes(d + u"/Tarnwick.db"_s, "");
        QVERIFY(conf->check_database(u"sqlite"_s).ok);

        // The set-list file and one of two map files missing: two findings, in order.
        QVERIFY(QFile::remove(c + u"/Setlist.json"_s));
        // The setting may hold several names, one on each line, relative to the configuration
        // folder. Canonical2File.txt exists from the first run, so Other-Map.txt is the one
        // reported.
        conf->config.section(u"Host"_s)
            ->section(conf->hostname)
            ->set(u"canonical2file"_s, u"Canonical2File.txt\nOther-Map.txt"_s);
        // The check uses the resolved settings, so a change made in `config` counts only after
        // this call.
        conf->set_class_variables();
        Findings content = conf->check_confdir_content();
        QVERIFY(!content.ok);
        QCOMPARE(content.findings,
                 (QStringList{u"Setlist file "_s + c + u"/Setlist.json not found"_s,
                              u"Canonical2file "_s + c + u"/Other-Map.txt not found"_s}));
        // The repair creates only the fixed map, so the check keeps failing.
        conf->initialize_config_directory_content();
        // The set list is back and drops out of the findings, while the map named by the setting
        // is still missing.
        QCOMPARE(conf->check_confdir_content().findings,
                 QStringList{u"Canonical2file "_s + c + u"/Other-Map.txt not found"_s});
        // An empty setting tests no map file; the fixed names are tested whatever the
        // setlistfile and audiofile_index settings say.
        conf->config.section(u"Host"_s)
            ->section(conf->hostname)
            ->set(u"canonical2file"_s, QString());
        // Elsewhere.json does not exist, yet the check passes, because it looks for Setlist.json.
        conf->config.section(u"System"_s)->set(u"setlistfile"_s, u"Elsewhere.json"_s);
        conf->set_class_variables();
        QVERIFY(conf->check_confdir_content().ok);
        QVERIFY(QFile::remove(c + u"/tarnwick_qt.conf"_s));
        QVERIFY(QFile::remove(c + u"/"_s + conf->hostname + u"-Audio-Index.json.gz"_s));
        // The configuration is still loaded in memory, so the finding about its file shows that
        // the check looks at the disk.
        QCOMPARE(conf->check_confdir_content().findings,
                 (QStringList{u"Config file "_s + c + u"/tarnwick_qt.conf not found"_s,
                              u"Audio file index "_s + c + u"/"_s + conf->hostname +
                                  u"-Audio-Index.json.gz not found"_s}));

        // Has a [System] section but no [Host]. A host missing from [Host] is a finding that can
        // be repaired; without [Host] there is no place for the new section, and the check throws.
        fb_ini::Document no_host;
        no_host.root.add_section(u"System"_s);
        conf->config = no_host;
        QVERIFY_THROWS_EXCEPTION(TracedError, conf->check_hostname_config());
    }
};

// Creates no application object, so real windows are not possible here and the boxes have to be
// recorded instead.
QTEST_APPLESS_MAIN(TestFbConfigFirstRun)
#include "test_fb_config_firstrun.moc"
