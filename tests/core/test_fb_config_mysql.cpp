// The MySQL side of the configuration: the two login settings that "-d mysql"
// adds, and the database check against the private MariaDB server of the test
// services (TW_USES_MYSQL: scripts/test-services start runs it).

#include "core/fb_config.h"

#include "core/Store.h"
#include "core/tw_constants.h"
#include "resources/tw_resources_rc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Builds each Config from the built-in template with a given login, saves it and reads it back,
// then checks either the values read or the answer of the live server. initTestCase has to pass
// first, since it registers the template resource and puts the driver map into the Store before
// update_dict is called. The tests share one temporary directory, which make_config writes to on
// each call. The check_database tests also require that no Qt SQL connection stays registered,
// after a success as after a failure.
class TestFbConfigMysql : public QObject {
    Q_OBJECT

    const Const m_const;
    QTemporaryDir m_tmp;
    QString m_user;
    QString m_password;

    std::unique_ptr<Config> make_config(const QString &user, const QString &password)
    {
        const QString confdir = m_tmp.filePath(u"conf"_s);
        QDir().mkpath(confdir);
        auto conf = std::make_unique<Config>(m_const, confdir, m_tmp.filePath(u"data"_s));
        // As a run with "-d mysql" does it: the login keys join this object's table.
        conf->update_dict();
        QFile proto(u":/tarnwick.conf.proto"_s);
        // QVERIFY leaves by a plain return, which a function with a result cannot do, so a missing
        // resource ends the run through qFatal.
        if (!proto.open(QIODevice::ReadOnly))
            qFatal("template resource missing");
        fb_ini::Document doc = fb_ini::parse(QString::fromUtf8(proto.readAll()), u"t"_s);
        fb_ini::Section *hosts = doc.section(u"Host"_s);
        // Copied before add_section changes the same Host section, so that the loop does not
        // depend on a reference into it.
        const std::vector<fb_ini::Entry> entries =
            hosts->section(u"ProtoHostnameSection"_s)->entries();
        fb_ini::Section &mine = hosts->add_section(conf->hostname);
        for (const fb_ini::Entry &e : entries)
            mine.add_entry(e);
        doc.section(u"System"_s)->set(u"database_user"_s, user);
        doc.section(u"System"_s)->set(u"database_password"_s, password);
        // The login reaches the object through the file: save_config has to come before
        // get_config, or the values read would lack it.
        conf->save_config(doc);
        conf->get_config();
        conf->set_class_variables();
        return conf;
    }

private slots:
    void initTestCase()
    {
        tw_resources_rc::init();
        QVERIFY(m_tmp.isValid());
        m_user = qEnvironmentVariable("TW_TEST_MYSQL_USER", u"tarnwick"_s);
        m_password = qEnvironmentVariable("TW_TEST_MYSQL_PASSWORD", u"tarnwick-test"_s);
        // The MySQL client library takes its default socket from this same variable. When it is
        // unset the path is empty, the check below fails, and Qt Test then skips the tests.
        const QString socket = qEnvironmentVariable("MYSQL_UNIX_PORT");
        QVERIFY2(QFileInfo::exists(socket), qPrintable(u"no MariaDB socket at '"_s + socket +
                                                       u"': run scripts/test-services start"_s));
        QVERIFY2(QSqlDatabase::isDriverAvailable(u"QMYSQL"_s), "the QMYSQL driver is missing");

        Store().set(u"driver"_s,
                    QVariantMap{{u"mysql"_s, true}, {u"sqlite"_s, false}, {u"fullword"_s, false}});
        // A throwaway Config counts the table after update_dict, so a setting added or lost shows
        // here, before the server is asked.
        Config probe(m_const, m_tmp.path(), m_tmp.path());
        probe.update_dict();
        QCOMPARE(probe.table().settings().size(), size_t(57));
    }

    void login_settings_are_read()
    {
        auto conf = make_config(m_user, m_password);
        QCOMPARE(conf->val_text(u"database_user"_s), m_user);
        QCOMPARE(conf->val_text(u"database_password"_s), m_password);
        // Neither dump shows the password.
        const QString dumps =
            conf->show_settings_lines().join(u'\n') + conf->show_datadict_lines().join(u'\n');
        QVERIFY(!dumps.contains(m_password));
        // contains() on a list compares whole lines, padding included. The mask is eight stars
        // although the default password has 13 characters, so the length does not show either.
        QVERIFY(conf->show_datadict_lines().contains(
            u"             database_password (-) : ********"_s));
        QVERIFY(conf->show_datadict_lines().contains(u"                 database_user (-) : "_s +
                                                     m_user));
    }

    void check_database_connects()
    {
        auto conf = make_config(m_user, m_password);
        const Findings f = conf->check_database(u"mysql"_s);
        QVERIFY2(f.ok, qPrintable(f.findings.join(u'\n')));
        QVERIFY(f.findings.isEmpty());
        // The check leaves no connection behind.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    void check_database_findings_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << u"tarnwick"_s << u"not-the-password"_s;
        QTest::newRow("template placeholders") << u"***"_s << u"***"_s;
        QTest::newRow("unknown user") << u"nobody_tw"_s << QString();
    }
    void check_database_findings()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        auto conf = make_config(user, password);
        const Findings f = conf->check_database(u"mysql"_s);
        QVERIFY(!f.ok);
        QCOMPARE(f.findings.size(), 1);
        const QString head =
            u"ERROR: Connect to MySql database Tarnwick failed, type: ConnectionError, value: "_s;
        // Checked first, because mid() below cuts by the length of head and yields the client's
        // part only if head matched.
        QVERIFY2(f.findings.first().startsWith(head), qPrintable(f.findings.first()));
        // The rest is the client library's own text.
        QVERIFY2(f.findings.first().mid(head.size()).contains(u"Access denied"_s),
                 qPrintable(f.findings.first()));
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }
};

// A QCoreApplication is enough to load the SQL driver, so no display is needed.
QTEST_GUILESS_MAIN(TestFbConfigMysql)
#include "test_fb_config_mysql.moc"
