// The graphical first start on the offscreen platform: the configuration step with
// real message boxes and real output windows, in which our own executable converts
// the shipped raw indexes and builds the database as a child.

#include "core/fb_config.h"
#include "core/fb_config_dialog.h"

#include "core/Store.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/runExtCommandToPopup_ui.h"
#include "core/tw_constants.h"
#include "core/tw_conversion.h"
#include "core/tw_message_box_ui.h"
#include "resources/tw_resources_rc.h"
#include "tests/support/capture_streams.h"
#include "tests/support/files.h"
#include "tests/support/modal_answer.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;
using tw_test::Outcome;
using tw_test::run_captured;

namespace {

// One window of the start as the user met it: a box ("info", "warn", "critical")
// with its text, or an output window ("popup") with its text when it was closed.
struct Seen {
    QString kind;
    QString text;
    // For a popup: whether it was the Store's `popup` while it was open.
    bool in_store = false;
};

// Answers every window the start opens, as a user who reads each one: a box with
// OK, an output window with Close once the child's end is written in it (the
// window is looked at again until then). Anything else fails the test.
class User {
public:
    User() : m_answer([this](QWidget *window) { act(window); }, ModalAnswer::any) {}
    // A user who answers the settings dialog with this login; without one, the user
    // cancels it.
    User(QString login_user, QString login_password) : User()
    {
        m_login = {std::move(login_user), std::move(login_password)};
    }

    QList<Seen> seen;

    QStringList kinds() const
    {
        QStringList out;
        for (const Seen &s : seen)
            out << s.kind;
        return out;
    }

private:
    void act(QWidget *window)
    {
        if (auto *popup = qobject_cast<runExtCommandToPopup *>(window)) {
            if (!popup->ended())
                return;
            seen << Seen{u"popup"_s, popup->text(), Store().popup() == popup};
            popup->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click();
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            const QString kind = box->icon() == QMessageBox::Critical  ? u"critical"_s
                                 : box->icon() == QMessageBox::Warning ? u"warn"_s
                                                                       : u"info"_s;
            seen << Seen{kind, box->text()};
            box->button(QMessageBox::Ok)->click();
            return;
        }
        if (auto *settings = qobject_cast<ConfigPopup *>(window)) {
            seen << Seen{u"settings"_s, settings->windowTitle()};
            const QString wanted = m_login ? u"Save"_s : u"Cancel"_s;
            if (m_login) {
                qobject_cast<QLineEdit *>(settings->inputs().value(u"database_user"_s))
                    ->setText(m_login->first);
                qobject_cast<QLineEdit *>(settings->inputs().value(u"database_password"_s))
                    ->setText(m_login->second);
            }
            for (QPushButton *button : settings->findChildren<QPushButton *>())
                if (button->text() == wanted) {
                    button->click();
                    return;
                }
            QTest::qFail("the settings dialog has no Save or Cancel", __FILE__, __LINE__);
            window->close();
            return;
        }
        QTest::qFail("a window that is neither a box nor an output window", __FILE__, __LINE__);
        window->close();
    }

    ModalAnswer m_answer;
    std::optional<std::pair<QString, QString>> m_login;
};

// The configuration and user data folders of one start, in a folder of their own.
struct Dirs {
    QTemporaryDir root;
    QString conf() const { return root.filePath(u"conf"_s); }
    QString data() const { return root.filePath(u"data"_s); }
    QString db() const { return data() % u"/Tarnwick.db"_s; }
    QString music_index() const { return data() % u"/Music-Index"_s; }
};

QString exe()
{
    return QStringLiteral(TW_EXE);
}

// The package data beside the executable: the shipped raw indexes.
QString shipped_package_data()
{
    return QFileInfo(exe()).path() % u"/package-data"_s;
}

} // namespace

class TestFbConfigFirstRunUi : public QObject {
    Q_OBJECT

    std::unique_ptr<MessageBoxes> m_boxes;
    // A first start run to its end, which the cases after the first copy.
    Dirs m_started;

    // A start's configuration step, its boxes answered by the User the caller
    // holds; the outcome's status is the requested exit status, -1 when the step
    // returned.
    static Outcome check(const Dirs &dirs, const QString &dbtype)
    {
        const Const constants;
        Config conf(constants, dirs.conf(), dirs.data());
        // As the start-up does: the driver record first, which says whether the
        // login settings belong to the table.
        fb_utils::set_driver(dbtype);
        conf.update_dict();
        return run_captured([&] { conf.check_configuration(dbtype, true); });
    }

    // Copies of the finished first start's folders.
    static void copy_started(const Dirs &from, const Dirs &to)
    {
        QVERIFY(tw_test::copy_tree(from.conf(), to.conf()));
        QVERIFY(tw_test::copy_tree(from.data(), to.data()));
    }

    // The host's map setting pointed at a file that is not there: the table builder
    // then refuses to run.
    static void name_missing_map(const Dirs &dirs)
    {
        QVERIFY(tw_test::replace_in_file(dirs.conf() % u"/tarnwick_qt.conf"_s,
                                         u"canonical2file = Canonical2File.txt"_s,
                                         u"canonical2file = Missing-Map.txt"_s));
    }

private slots:
    void initTestCase()
    {
        qputenv("TARNWICK_PACKAGE_DATA", QFile::encodeName(shipped_package_data()));
        tw_resources_rc::init();
        Store().set_program_executable(exe());
        m_boxes = tw_message_box::bind_message_boxes();
        QVERIFY(m_started.root.isValid());
        User user;
        QCOMPARE(check(m_started, u"sqlite"_s).status, -1);
        QCOMPARE(fb_db::sqlite_file_state(m_started.db()), fb_db::SqliteFileState::Usable);
    }

    void init() { Store().set_program_executable(exe()); }

    // Nothing prepared: one report, then the conversion and the build, each with
    // its box and its window; the next start finds everything and shows nothing.
    void first_start_on_empty_folders()
    {
        Dirs dirs;
        QString hostname;
        {
            User user;
            const Outcome outcome = check(dirs, u"sqlite"_s);
            QCOMPARE(outcome.status, -1);
            QCOMPARE(user.kinds(),
                     (QStringList{u"info"_s, u"info"_s, u"popup"_s, u"info"_s, u"popup"_s}));

            hostname = Config(Const(), dirs.conf(), dirs.data()).hostname;
            const QStringList report = {
                u"<br><b>This appears to be the first time you launched Tarnwick.</b><br><br> "
                u"Creating your configuration directory:<br><i>"_s %
                    dirs.conf() % u"</i><br>and initial content."_s,
                QString(),
                u"Creating your data directory:<br><i>"_s % dirs.data() %
                    u"</i><br>and initial content"_s,
                QString(),
                u"Adding a host-specific section for your host <i>"_s % hostname %
                    u"</i> to your configuration file: <i>tarnwick_qt.conf</i>"_s,
                u"<br>Click OK to continue."_s};
            QCOMPARE(user.seen[0].text, report.join(u"<br>"_s));

            QVERIFY(user.seen[1].text.startsWith(u"The music index directory <i>"_s %
                                                 dirs.music_index() % u"</i> does not exist."_s));
            QVERIFY(user.seen[2].in_store);
            QVERIFY(user.seen[2].text.contains(u"Processing: Velk\n"_s));
            QVERIFY(user.seen[2].text.endsWith(u"\nMusic-Index build completed successfully.\n"
                                               u"Press Close to continue with startup.\n"_s));

            QVERIFY(user.seen[3].text.contains(u"The database file <i>"_s % dirs.db() %
                                               u"</i> does not exist. It will be created"_s));
            QVERIFY(user.seen[4].in_store);
            QVERIFY(user.seen[4].text.endsWith(
                u"\nDatabase build completed successfully.\n"
                u"Press Close to launch Tarnwick with default configuration file.\n"
                u"Then go to File->Settings to configure location of music, audio, and midi "
                u"files."_s));

            // The headings of the failed checks, in the order the repairs ran.
            const QStringList headings = {u"Initializing config directory "_s % dirs.conf() % u':',
                                          u"Initializing user data directory:"_s,
                                          u"Initializing hostname configuration:"_s,
                                          u"Initializing user data Music-Index directory:"_s,
                                          u"Initializaing database configuration:"_s};
            qsizetype at = 0;
            for (const QString &heading : headings) {
                at = outcome.err.indexOf(heading % u'\n', at);
                QVERIFY2(at >= 0, qPrintable(heading));
            }
        }
        QCOMPARE(Store().popup(), nullptr);
        QVERIFY(tw_conversion::conversion_finished(dirs.music_index()));
        QCOMPARE(fb_db::sqlite_file_state(dirs.db()), fb_db::SqliteFileState::Usable);

        User again;
        const Outcome second = check(dirs, u"sqlite"_s);
        QCOMPARE(second.status, -1);
        QCOMPARE(again.kinds(), QStringList());
        QCOMPARE(second.err, QString());
    }

    // What a start repairs in folders that an earlier start left: only the step
    // whose work is missing or unfinished runs again.
    void repairs_what_an_earlier_start_left_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("box_says");

        const QStringList conversion = {u"info"_s, u"popup"_s};
        QTest::newRow("conversion stopped")
            << u"no mark"_s << conversion << u"holds a conversion that did not finish"_s;
        QTest::newRow("no Music-Index") << u"no folder"_s << conversion << u"does not exist"_s;
        const QStringList build = {u"info"_s, u"popup"_s};
        QTest::newRow("database without tables") << u"empty db"_s << build << u"holds no tables"_s;
        QTest::newRow("database SQLite refuses") << u"garbage db"_s << build << u"cannot be used"_s;
        QTest::newRow("nothing missing") << QString() << QStringList() << QString();
    }
    void repairs_what_an_earlier_start_left()
    {
        QFETCH(QString, damage);
        QFETCH(QStringList, kinds);
        QFETCH(QString, box_says);

        Dirs dirs;
        copy_started(m_started, dirs);
        if (damage == u"no mark"_s)
            QVERIFY(QFile::remove(tw_conversion::finished_mark(dirs.music_index())));
        if (damage == u"no folder"_s)
            QVERIFY(QDir(dirs.music_index()).removeRecursively());
        if (damage == u"empty db"_s)
            tw_test::write_bytes(dirs.db());
        if (damage == u"garbage db"_s)
            tw_test::write_bytes(dirs.db(), QByteArray(8192, 'x'));

        User user;
        QCOMPARE(check(dirs, u"sqlite"_s).status, -1);
        QCOMPARE(user.kinds(), kinds);
        if (!kinds.isEmpty())
            QVERIFY2(user.seen[0].text.contains(box_says), qPrintable(user.seen[0].text));
        QVERIFY(tw_conversion::conversion_finished(dirs.music_index()));
        QCOMPARE(fb_db::sqlite_file_state(dirs.db()), fb_db::SqliteFileState::Usable);
    }

    // A converter that fails: the window and a critical box say so, naming the
    // source, and the start goes on to the build. The run ended, so the next start
    // does not convert again.
    void failed_conversion_is_reported_and_start_goes_on()
    {
        QTemporaryDir package;
        QVERIFY(tw_test::copy_tree(shipped_package_data(), package.path()));
        // No text file holds a NUL byte: the converter refuses the whole source.
        QFile raw(package.filePath(u"Index-Sources/Velk/Raw-Index/velk.csv"_s));
        QVERIFY(raw.open(QIODevice::Append));
        raw.write(QByteArray("Broken\0line,1\n", 14));
        raw.close();
        qputenv("TARNWICK_PACKAGE_DATA", QFile::encodeName(package.path()));
        const auto restore = qScopeGuard(
            [] { qputenv("TARNWICK_PACKAGE_DATA", QFile::encodeName(shipped_package_data())); });

        Dirs dirs;
        {
            User user;
            QCOMPARE(check(dirs, u"sqlite"_s).status, -1);
            QCOMPARE(user.kinds(), (QStringList{u"info"_s, u"info"_s, u"critical"_s, u"popup"_s,
                                                u"info"_s, u"popup"_s}));
            QVERIFY2(user.seen[2].text.startsWith(
                         u"The conversion of the raw indexes into the Music-Index directory "
                         u"failed for this source: <i>Velk</i>"_s),
                     qPrintable(user.seen[2].text));
            const QString tail = u"\nMusic-Index build failed\n  "_s % exe() %
                                 u" build_tables --convert_raw -c "_s % dirs.conf() % u" -u "_s %
                                 dirs.data() % u"\n\nReturned exit code: 1\n"_s;
            QVERIFY2(user.seen[3].text.endsWith(tail), qPrintable(user.seen[3].text.right(300)));
            QVERIFY(user.seen[5].text.contains(u"Database build completed successfully."_s));
        }
        QVERIFY(tw_conversion::conversion_finished(dirs.music_index()));

        User again;
        QCOMPARE(check(dirs, u"sqlite"_s).status, -1);
        QCOMPARE(again.kinds(), QStringList());
    }

    // A first build that fails ends the start once its window is closed. Under
    // SQLite the database file and its -wal and -shm files go, so that the next
    // start builds again; under MySQL a SQLite file of the user's is kept.
    void failed_first_build_data()
    {
        QTest::addColumn<QString>("dbtype");
        QTest::addColumn<bool>("runnable");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("sqlite") << u"sqlite"_s << true << u"1"_s << true;
        QTest::newRow("mysql") << u"mysql"_s << true << u"1"_s << false;
        QTest::newRow("program cannot start") << u"sqlite"_s << false << u"127"_s << true;
    }
    void failed_first_build()
    {
        QFETCH(QString, dbtype);
        QFETCH(bool, runnable);
        QFETCH(QString, code);
        QFETCH(bool, deleted);

        Dirs dirs;
        copy_started(m_started, dirs);
        name_missing_map(dirs);
        const QStringList files = {dirs.db(), dirs.db() % u"-wal"_s, dirs.db() % u"-shm"_s};
        tw_test::write_bytes(files[1], "left by a crash");
        tw_test::write_bytes(files[2], "left by a crash");
        const QString program = runnable ? exe() : dirs.root.filePath(u"no-such-program"_s);
        Store().set_program_executable(program);

        User user;
        Outcome outcome;
        {
            const Const constants;
            Config conf(constants, dirs.conf(), dirs.data());
            QVERIFY(fb_utils::set_driver(dbtype));
            conf.update_dict();
            conf.get_config();
            conf.set_class_variables();
            outcome = run_captured([&] { conf.initialize_database(dbtype); });
            QCOMPARE(conf.rcode, code.toInt());
        }
        QCOMPARE(outcome.status, 1);
        QCOMPARE(user.kinds(), (QStringList{u"info"_s, u"popup"_s}));
        const QString command = program % u" build_tables --all -c "_s % dirs.conf() % u" -u "_s %
                                dirs.data() % u" -d "_s % dbtype;
        const QString tail =
            u"\nDatabase build failed:\n    "_s % command % u"\n\nReturned exit code: "_s % code %
            u'\n' % (deleted ? u"Database deleted.\n\n"_s : QString()) % u"Press Close to exit."_s;
        QVERIFY2(user.seen[1].text.endsWith(tail), qPrintable(user.seen[1].text.right(400)));
        for (const QString &file : files)
            QCOMPARE(QFileInfo::exists(file), !deleted);
    }

    // The whole step ends with status 1 after a failed build, with the warning about
    // the missing map first.
    void failed_first_build_ends_the_start()
    {
        Dirs dirs;
        copy_started(m_started, dirs);
        name_missing_map(dirs);
        QVERIFY(QFile::remove(dirs.db()));

        User user;
        QCOMPARE(check(dirs, u"sqlite"_s).status, 1);
        QCOMPARE(user.kinds(), (QStringList{u"warn"_s, u"info"_s, u"popup"_s}));
        QVERIFY(user.seen[0].text.contains(u"Missing-Map.txt not found"_s));
        QVERIFY(user.seen[2].text.contains(u"Database build failed:"_s));
        QVERIFY(!QFileInfo::exists(dirs.db()));
    }

    // MySQL with the template's placeholder login: the server refuses it, and when
    // no credentials are given the start ends after its critical box.
    void mysql_without_credentials_ends_the_start()
    {
        Dirs dirs;
        copy_started(m_started, dirs);

        User user;
        const Outcome outcome = check(dirs, u"mysql"_s);
        qWarning("%s|%s", qPrintable(outcome.out), qPrintable(outcome.err));
        QCOMPARE(outcome.status, 1);
        // The explanation, the settings dialog (cancelled), then the end.
        QCOMPARE(user.kinds(), (QStringList{u"info"_s, u"settings"_s, u"critical"_s}));
        QVERIFY(user.seen[0].text.contains(u"<i>-d mysql</i> option"_s));
        QCOMPARE(user.seen[2].text,
                 u"Can't continue without user credentials for MySql database.<br> Please "
                 u"provide valid credentials or launch without the <i>-d mysql</i> option.<br> "
                 u"<br>Click OK to exit."_s);
        QVERIFY(outcome.err.contains(u"Initializaing database configuration:\n"
                                     u"ERROR: Connect to MySql database Tarnwick failed"_s));
    }

    // MySQL whose login the server refuses: the settings dialog, answered with the
    // private server's account, then the first build on that server. (TW_USES_MYSQL)
    void mysql_first_start_asks_for_the_login_and_builds()
    {
        Dirs dirs;
        copy_started(m_started, dirs);
        const QString user_name = qEnvironmentVariable("TW_TEST_MYSQL_USER");
        const QString password = qEnvironmentVariable("TW_TEST_MYSQL_PASSWORD");
        QVERIFY(!user_name.isEmpty());

        User user(user_name, password);
        const Outcome outcome = check(dirs, u"mysql"_s);
        QVERIFY2(outcome.status == -1, qPrintable(outcome.out.right(2000) % outcome.err));
        QCOMPARE(user.kinds(), (QStringList{u"info"_s, u"settings"_s, u"info"_s, u"popup"_s}));
        QVERIFY(user.seen[2].text.contains(u"The database Tarnwick will be built"_s));
        QVERIFY2(user.seen[3].text.contains(u"Database build completed successfully."_s),
                 qPrintable(user.seen[3].text.right(2000)));
        // The login was saved, backup first, and the file reads back with it.
        const QString file = dirs.conf() % u"/tarnwick_qt.conf"_s;
        QVERIFY(QFileInfo::exists(file % u".bak"_s));
        const Const constants;
        Config conf(constants, dirs.conf(), dirs.data());
        fb_utils::set_driver(u"mysql"_s);
        conf.update_dict();
        conf.get_config();
        conf.set_class_variables();
        QCOMPARE(conf.val_text(u"database_user"_s), user_name);
        QVERIFY(conf.check_database(u"mysql"_s).ok);
        fb_utils::set_driver(u"sqlite"_s);
    }
};

QTEST_MAIN(TestFbConfigFirstRunUi)
#include "test_fb_config_firstrun_ui.moc"
