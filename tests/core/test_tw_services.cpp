// The owner of the process's services: the Store members it sets and clears, the
// order in which it ends the services, the one start, and two whole lifetimes in
// one process. Under the asan preset this test runs with leak detection on, so a
// service that is not freed (or freed twice) fails it.

#include "core/tw_services.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "core/fb_worker.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What the Store holds of the services at one moment, as pointers.
struct Members {
    const void *constants = nullptr;
    const void *conf = nullptr;
    const void *fb = nullptr;
    const void *sigman = nullptr;
    const void *commands = nullptr;

    static Members now()
    {
        Store store;
        return {store.constants(), store.conf(), store.fb(), store.sigman(), store.commands()};
    }
    bool none() const { return !constants && !conf && !fb && !sigman && !commands; }
};

} // namespace

class TestTwServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString conf_dir() const { return m_dir.filePath(u"conf"_s); }
    QString data_dir() const { return m_dir.filePath(u"data"_s); }

    // One whole lifetime: the constants first, the rest at start(), a SQLite
    // connection on FB, then the end with every Store member cleared.
    void one_lifetime(int round)
    {
        QVERIFY(Members::now().none());
        auto services = std::make_unique<Services>();
        {
            const Members before = Members::now();
            QCOMPARE(before.constants, &services->constants());
            QVERIFY(!before.conf && !before.fb && !before.sigman && !before.commands);
            QVERIFY(!services->started());
            QVERIFY_THROWS_EXCEPTION(TracedError, services->conf());
        }

        services->start(conf_dir(), data_dir());
        const Members after = Members::now();
        QCOMPARE(after.constants, &services->constants());
        QCOMPARE(after.conf, &services->conf());
        QCOMPARE(after.fb, &services->fb());
        QCOMPARE(after.sigman, &services->sigman());
        QCOMPARE(after.commands, &services->commands());
        QCOMPARE(services->conf().confdir, conf_dir());
        QCOMPARE(services->conf().user_data_directory, data_dir());
        QCOMPARE(&services->conf().constants(), &services->constants());
        // FB records the matcher's state in the constants of this lifetime.
        QVERIFY(services->constants().has(u"Fullword_Available"_s));

        // The bus and the connection are used, so that their ending is not trivial.
        services->sigman().register_signal(u"sig_round"_s, PayloadKinds{PayloadKind::Integer});
        services->fb().set_database(
            DbConnection::open_sqlite(m_dir.filePath(u"round%1.db"_s.arg(round))));
        QVERIFY(Store().service<DbCursor>(u"dc"_s));

        services.reset();
        QVERIFY(Members::now().none());
        QVERIFY(!Store().service<DbCursor>(u"c"_s));
        QVERIFY(!Store().service<DbCursor>(u"dc"_s));
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void two_lifetimes_in_one_process()
    {
        one_lifetime(1);
        if (QTest::currentTestFailed())
            return;
        // The second set is new objects on new members, not the first set again.
        one_lifetime(2);
    }

    // A second start would hand out a configuration of other directories under the
    // same name; it is refused and the first set stays.
    void one_start_per_owner()
    {
        Services services;
        services.start(conf_dir(), data_dir());
        Config *first = &services.conf();
        QVERIFY_THROWS_EXCEPTION(TracedError, services.start(u"/other"_s, u"/other"_s));
        QCOMPARE(&services.conf(), first);
        QCOMPARE(Store().conf(), first);
        QCOMPARE(first->confdir, conf_dir());
    }

    // The services end in reverse order of their making, and each one's Store
    // member is cleared before it goes, while the ones made before it are still
    // there.
    void ended_in_reverse_order()
    {
        QStringList log;
        auto services = std::make_unique<Services>();
        services->start(conf_dir(), data_dir());
        const auto watch = [this, &log](QObject *service, const QString &name) {
            QObject::connect(service, &QObject::destroyed, this, [&log, name] {
                const Members m = Members::now();
                QStringList held;
                if (m.constants)
                    held << u"Const"_s;
                if (m.conf)
                    held << u"conf"_s;
                if (m.fb)
                    held << u"fb"_s;
                if (m.sigman)
                    held << u"sigman"_s;
                if (m.commands)
                    held << u"commands"_s;
                log << name % u": "_s % held.join(u' ');
            });
        };
        watch(&services->fb(), u"fb"_s);
        watch(&services->sigman(), u"sigman"_s);
        watch(&services->commands(), u"commands"_s);
        services.reset();
        QCOMPARE(log, (QStringList{u"commands: Const conf fb sigman"_s, u"sigman: Const conf fb"_s,
                                   u"fb: Const conf"_s}));
    }

    // A member that someone else replaced is theirs: the owner clears only its own.
    void clears_only_its_own_members()
    {
        Const other;
        {
            Services services;
            Store().set_service(u"Const"_s, &other);
        }
        QCOMPARE(Store().constants(), &other);
        Store().set(u"Const"_s, Value());
    }
};

QTEST_GUILESS_MAIN(TestTwServices)
#include "test_tw_services.moc"
