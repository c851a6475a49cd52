// The wiring as the real start-up makes it: the program runs on prepared directories
// (no first start) on the offscreen platform with the bus's trace on ("-v"), and the
// trace is read until the start-up's last emission. The connections must be the
// table's, in table order; the trace must begin where the start-up switches it on;
// every application-wide signal must be registered while it runs.

#include "shell/tw_connections.h"

#include "tests/support/run_tool.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStartupWiring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void start_up_connects_the_table_in_order();

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
};

void TestStartupWiring::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(u"HOME"_s, m_home.path());
    m_env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u".config"_s));
    m_env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u".local/share"_s));
    m_env.insert(u"TARNWICK_PACKAGE_DATA"_s, QStringLiteral(TW_SOURCE_DIR "/package-data"));
    m_env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    m_env.remove(u"TARNWICK_QT_OPTIONS"_s);
    tw_test::RunSetup setup;
    setup.environment = m_env;
    const tw_test::Run first = tw_test::run_first_start(setup);
    QVERIFY2(first.status == 0, qPrintable(first.out.right(3000) % first.err.right(2000)));
}

void TestStartupWiring::start_up_connects_the_table_in_order()
{
    QProcess app;
    QProcessEnvironment env = m_env;
    env.insert(u"TARNWICK_QT_OPTIONS"_s, u"-v"_s);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(TW_EXE), {});
    QVERIFY(app.waitForStarted());
    QByteArray out;
    // The last emission of the start-up comes from the splash's end, 50 ms after the
    // window is shown.
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("Emit: sig_title_focus") && clock.elapsed() < 60'000 &&
           app.state() == QProcess::Running) {
        app.waitForReadyRead(200);
        out += app.readAll();
    }
    app.kill();
    app.waitForFinished();
    out += app.readAll();
    const QStringList lines = QString::fromUtf8(out).split(u'\n');
    QVERIFY2(out.contains("Emit: sig_title_focus"), qPrintable(QString::fromUtf8(out.right(3000))));

    // The trace begins with the start-up's own slot: the registrations of the modules
    // made before it are not traced.
    qsizetype first_trace = -1;
    for (qsizetype i = 0; i < lines.size() && first_trace < 0; ++i)
        if (lines[i].startsWith(u"Register"_s) || lines[i].startsWith(u"Connect:"_s) ||
            lines[i].startsWith(u"Emit:"_s))
            first_trace = i;
    QVERIFY(first_trace >= 0);
    QVERIFY2(lines[first_trace].startsWith(u"Register Slot:   slot_preparing_to_exit "_s),
             qPrintable(lines[first_trace]));

    QStringList connected;
    QSet<QString> registered;
    for (const QString &line : lines) {
        if (line.startsWith(u"Connect:"_s))
            connected << line.mid(u"Connect:"_s.size()).trimmed();
        else if (line.startsWith(u"Register Signal: "_s))
            registered << line.mid(17).section(u' ', 0, 0, QString::SectionSkipEmpty);
    }
    QStringList expected;
    for (const MakeConnections::Pair &pair : MakeConnections::table())
        expected << QString::fromUtf16(pair.signal) % u" -> "_s % QString::fromUtf16(pair.slot);
    QCOMPARE(expected.size(), 136);
    QCOMPARE(connected, expected);

    // All 53 application-wide signals are registered during the traced part.
    for (const RegisterNonClassSignals::Signal &signal : RegisterNonClassSignals::catalogue())
        QVERIFY2(registered.contains(QString::fromUtf16(signal.name)),
                 qPrintable(QString::fromUtf16(signal.name)));

    // Nothing is connected after the table ran, and the start-up's emissions follow it.
    qsizetype last_connect = -1;
    qsizetype first_emit = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(u"Connect:"_s))
            last_connect = i;
        if (lines[i].startsWith(u"Emit:"_s) && first_emit < 0)
            first_emit = i;
    }
    QVERIFY(first_emit > last_connect);
    QVERIFY2(lines[first_emit].startsWith(u"Emit: sig_appearance"_s),
             qPrintable(lines[first_emit]));
}

QTEST_GUILESS_MAIN(TestStartupWiring)
#include "test_startup_wiring.moc"
