// The parts of the start-up that can be checked in process: the options, the
// default window size, the texts of the two error boxes, the splash's progress lines
// and the global Escape filter.

#include "shell/tarnwick_qt.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_services.h"
#include "media/media_signals.h"
#include "tests/support/bus_spy.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Calls single pieces of the start-up directly, without launching the program. The option, window
// size and search path checks are table-driven: a slot ending in _data fills rows, and Qt Test
// runs the slot of the same name once per row. The other tests build what they need as locals, and
// the class has no fields through which one test could affect another. Two resources belong to the
// whole process and are handed back within the test: the display variables and the application's
// event filter.
class TestTarnwickQt : public QObject {
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void default_window_size_data();
    void default_window_size();
    void error_texts_escape_values_and_trace();
    void mac_search_path_data();
    void mac_search_path();
    void missing_display_is_named();
    void splash_lines_accumulate();
    void escape_is_announced_once_per_press();
};

void TestTarnwickQt::options_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("expected"); // the fields joined by "|", or "error"
    // The fields stand in the order in which options() joins them: confdir, userdatadir, database,
    // progress, verbose, record, playback, debug. A "-" means that the option was not given at
    // all, so this row has two empty directories, sqlite, both flags off, no record, no playback
    // and debug off.
    const QString none = u"||sqlite|0|0|-|-|0"_s;
    QTest::newRow("nothing") << u""_s << none;
    QTest::newRow("short forms") << u"-c /c -u /u -d mysql -p -v -r rec -R play -D"_s
                                 << u"/c|/u|mysql|1|1|rec|play|1"_s;
    QTest::newRow("long forms")
        << u"--confdir=/c --userdatadir /u --database sqlite --progress --verbose"_s
        << u"/c|/u|sqlite|1|1|-|-|0"_s;
    // The start-up judges the database value itself, so that it can say which one.
    QTest::newRow("odd database passes the parser") << u"-d SQLite"_s << u"||SQLite|0|0|-|-|0"_s;
    QTest::newRow("unknown option") << u"-x"_s << u"error"_s;
    QTest::newRow("missing value") << u"-c"_s << u"error"_s;
    QTest::newRow("stray word") << u"extra"_s << u"error"_s;
}

void TestTarnwickQt::options()
{
    QFETCH(QString, words);
    QFETCH(QString, expected);
    QStringList args{u"tarnwick_qt"_s};
    // Splitting an empty string gives one empty entry, which would reach the parser as an extra
    // word, so the "nothing" row passes the program name alone. Splitting at blanks also means
    // that no value in a row may contain one.
    if (!words.isEmpty())
        args += words.split(u' ');
    const auto parsed = tarnwick_qt::parse_options(args);
    if (expected == u"error"_s) {
        QVERIFY(std::holds_alternative<QString>(parsed));
        QVERIFY(!std::get<QString>(parsed).isEmpty());
        // The result holds either an error text or the options, never both. Going on after an
        // error would fail in the std::get for Options below.
        return;
    }
    QVERIFY(std::holds_alternative<tarnwick_qt::Options>(parsed));
    const auto &o = std::get<tarnwick_qt::Options>(parsed);
    const auto flag = [](bool b) { return b ? u"1"_s : u"0"_s; };
    const QString got = QStringList{o.confdir,
                                    o.userdatadir,
                                    o.database,
                                    flag(o.progress),
                                    flag(o.verbose),
                                    o.record.value_or(u"-"_s),
                                    o.playback.value_or(u"-"_s),
                                    flag(o.debug)}
                            .join(u'|');
    QCOMPARE(got, expected);
}

void TestTarnwickQt::default_window_size_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<QSize>("size");
    // The rows show the rule: four fifths of the screen's width, with 1440 as the ceiling from
    // 1800 on, and a height of the width divided by 1.61, fractions dropped. For 1366 that is
    // 1092.8, so 1092, and 678.8, so 678.
    QTest::newRow("wider than 1800") << 2560 << QSize(1440, 894);
    QTest::newRow("exactly 1800") << 1800 << QSize(1440, 894);
    QTest::newRow("1366") << 1366 << QSize(1092, 678);
    QTest::newRow("1024") << 1024 << QSize(819, 508);
    QTest::newRow("tiny") << 100 << QSize(80, 49);
}

void TestTarnwickQt::default_window_size()
{
    QFETCH(int, screen);
    QFETCH(QSize, size);
    QCOMPARE(tarnwick_qt::default_window_size(screen), size);
}

void TestTarnwickQt::error_texts_escape_values_and_trace()
{
    // Markup in the value and in the trace must appear as text, so "<b>" becomes "&lt;b&gt;",
    // while the line feed in the value turns into "<br>". The doubled quote is the value's own
    // quote next to the one put around each value. Trace entries are joined by "<br>", with none
    // after the last.
    const QString startup = tarnwick_qt::startup_error_text(u"BusError"_s, u"'<b>' at\nregister"_s,
                                                            {u"f<int>()"_s, u"main"_s});
    QCOMPARE(startup, u"ERROR unhandled exception during startup:<br>type: 'BusError'<br>"
                      "value: ''&lt;b&gt;' at<br>register'<br>f&lt;int&gt;()<br>main"_s);
    // With an empty trace the text still ends in the "<br>" that follows the value.
    const QString loop = tarnwick_qt::event_loop_error_text(u"T"_s, u"v & w"_s, {});
    QCOMPARE(loop, u"ERROR: unhandled exception in event loop:<br>type: 'T'<br>value: 'v &amp; "
                   "w'<br>"_s);
}

void TestTarnwickQt::mac_search_path_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString extra = u"/opt/homebrew/bin:/opt/local/bin:/usr/local/bin:/usr/bin:/bin:"
                          "/usr/sbin:/sbin:/Library/Apple/usr/bin"_s;
    // An empty path must add no trailing separator, because an empty entry in PATH stands for the
    // current directory.
    QTest::newRow("empty") << u""_s << extra;
    QTest::newRow("only others") << u"/x:/y"_s << extra % u":/x:/y"_s;
    // Folders already there come once, at the front, in the fixed order.
    QTest::newRow("some of them") << u"/usr/bin:/x:/bin:/usr/bin"_s << extra % u":/x"_s;
}

void TestTarnwickQt::mac_search_path()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The program's own list; the rows spell out the order it must have.
    const QStringList extra = Const().MacExtraPaths;
    QCOMPARE(tarnwick_qt::extended_path(extra, path, u':'), expected);
}

void TestTarnwickQt::missing_display_is_named()
{
    // The test runs offscreen, so a platform is named.
    QVERIFY(tarnwick_qt::missing_display_reason().isEmpty());
    // The old values are kept because the rest of the process still needs them.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // All three variables have to go: a named platform alone already makes the reason empty, as
    // the first check shows.
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const QString reason = tarnwick_qt::missing_display_reason();
    // The environment is restored before the result is checked, since a failing QVERIFY leaves the
    // function at once.
    qputenv("QT_QPA_PLATFORM", platform);
    // qgetenv gives an empty array for an unset variable, so an empty value is not written back;
    // otherwise the variable would come back set but empty.
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    if (!wayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", wayland);
    QVERIFY(reason.contains(u"DISPLAY"_s));
}

void TestTarnwickQt::splash_lines_accumulate()
{
    QPixmap picture(640, 427);
    // A black picture makes any bright pixel found later the work of the splash's own painting.
    picture.fill(Qt::black);
    tarnwick_qt::makeSplashPixmap splash(picture, u"Title"_s, u"1.0"_s);
    QLabel label;
    splash.setLabel(&label);
    // This has to be the font of the progress lines, because each line moves the baseline down by
    // one height of it: from 40 to 40 + 2 * line after two calls.
    const int line = QFontMetrics(QFont(u"Arial"_s, 10)).height();
    QCOMPARE(splash.next_baseline(), 40);
    const QImage before = splash.pixmap().toImage();
    splash.progress(u"Startup"_s);
    splash.progress(u"Initialize modules"_s);
    QCOMPARE(splash.next_baseline(), 40 + 2 * line);
    // The label shows the painted picture at once, and the lines are painted on it.
    QCOMPARE(label.pixmap().toImage(), splash.pixmap().toImage());
    QVERIFY(splash.pixmap().toImage() != before);
    // The title stands at the bottom left: white pixels near y = height - 60.
    const QImage image = splash.pixmap().toImage();
    // The scan covers x from 40 to 199 and y from 347 to 371, around the title's 427 - 60 = 367.
    // The two progress lines stand near the top, so they cannot be taken for the title.
    bool white = false;
    for (int x = 40; x < 200 && !white; ++x)
        for (int y = 427 - 80; y < 427 - 55 && !white; ++y)
            white = image.pixelColor(x, y).lightness() > 200;
    QVERIFY(white);

    // A null picture must end in an ExitRequest from the constructor, not in an empty splash.
    QVERIFY_THROWS_EXCEPTION(ExitRequest, tarnwick_qt::makeSplashPixmap(QPixmap(), u"T"_s, u"V"_s));
}

void TestTarnwickQt::escape_is_announced_once_per_press()
{
    QTemporaryDir dirs;
    Services services;
    services.start(dirs.filePath(u"conf"_s), dirs.filePath(u"data"_s));
    SigMan &bus = services.sigman();
    // Nothing else in this test registers the button's signal, so it is put on the bus by hand
    // before the spy attaches to it.
    bus.register_signal(QString::fromUtf16(media_signals::sig_fullscreen_button_clicked),
                        PayloadKinds{});
    tw_test::BusSpy spy(bus, QString::fromUtf16(media_signals::sig_fullscreen_button_clicked), 0);

    QMainWindow window;
    // The field sits two widgets deep on purpose. A line edit leaves Escape unhandled, so Qt
    // offers the key to each parent in turn, and a filter on the application sees every one of
    // these deliveries. Only a filter that tells them apart from a new press announces once.
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *outer = new QWidget;
    auto *inner_layout = new QVBoxLayout(outer);
    auto *field = new QLineEdit;
    inner_layout->addWidget(field);
    layout->addWidget(outer);
    window.setCentralWidget(central);
    tarnwick_qt::GlobalShortcutFilter filter(&window);
    QVERIFY(bus.sig_registered(QString::fromUtf16(media_signals::sig_do_fullscreen)));
    qApp->installEventFilter(&filter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    field->setText(u"abc"_s);

    // Through the window system's window, as a real key press arrives: one
    // announcement, and the field still gets the key.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    QCOMPARE(spy.count(), 1);
    // A modifier makes no difference: Shift+Escape counts as a press too.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape, Qt::ShiftModifier);
    QCOMPARE(spy.count(), 2);
    // Another key is not announced and reaches the field, whose cursor stands at the end after
    // setText, hence "abca".
    QTest::keyClick(window.windowHandle(), Qt::Key_A);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(field->text(), u"abca"_s);
    qApp->removeEventFilter(&filter);
}

QTEST_MAIN(TestTarnwickQt)
#include "test_tarnwick_qt.moc"
