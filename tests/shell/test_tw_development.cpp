// The Development menu on the offscreen platform: the dump frame (tab shown and
// selected, output cleared, every piece on the bus, standard output back after), the
// texts of the dumps on a small tree of objects, the masked password, the message-box
// entries through the real boxes, the splash and the uncaught error.

#include "shell/tw_development.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_io.h"
#include "core/tw_message_box_ui.h"
#include "core/tw_services.h"
#include "tests/support/bus_spy.h"
#include "tests/support/capture_streams.h"
#include "tests/support/first_start.h"
#include "tests/support/modal_answer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Searched for as plain text in the joined dumps, so it has to be a text that occurs nowhere in
// them by chance.
const QString password = u"Pw-s3cret-9"_s;

// An own class of the program, for the class dumps.
class Probe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // Never emitted. It exists for its entry in the meta-object, which the signal dump must mark
    // as the program's own.
    void poked();
};

} // namespace

// One set of services and two bus spies serve the whole run; the log and the recorded pieces are
// emptied before each test. No frame is built here, so the class registers the two output signals
// and binds the tab hooks itself.
class TestTwDevelopment : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls init() and cleanup() around each test function and around each row of a
    // data-driven one.
    void init();
    void cleanup();
    void table_has_its_entries_and_separators();
    void every_dump_runs_in_the_frame_data();
    void every_dump_runs_in_the_frame();
    void object_dumps_of_a_small_tree();
    void class_dumps_mark_own_classes();
    void screens_styles_and_globals();
    void password_is_masked_everywhere();
    void verbose_trace_stays_on_standard_output();
    void message_boxes_in_turn();
    void message_box_once_flag_sequence();
    void splash_shows_the_picture_or_dark_red_data();
    void splash_shows_the_picture_or_dark_red();
    void div_zero_throws();

private:
    // The pieces of the output of one entry, in order.
    QStringList run(const QString &action);
    // The UI-structure lines of one object, redirected as a dump is.
    QString run_on_tree(const QObject *object);

    QTemporaryDir m_dir;
    // Declared before the spies, so it is destroyed after them and the bus they listen on outlives
    // them.
    std::unique_ptr<Services> m_services;
    QList<QPair<QString, int>> m_tab_calls;
    std::unique_ptr<tw_test::BusSpy> m_clear;
    std::unique_ptr<tw_test::BusSpy> m_pieces;
    // Made by the tests that need a window and released in cleanup(), so the dumps of one test do
    // not show the window of another.
    std::unique_ptr<QMainWindow> m_window;
    // One log for the tab hooks and both spies. Separate records could tell what happened, but not
    // that the tab was shown before the clearing and the clearing came before the first piece.
    QStringList m_events;
};

void TestTwDevelopment::initTestCase()
{
    const QString confdir = m_dir.path() % u"/conf"_s;
    const QString datadir = m_dir.path() % u"/data"_s;
    tw_test::make_first_start(confdir, datadir);
    // A password of our own in place of the template's, so that a dump that leaked
    // it would be seen.
    QFile file(confdir % u"/tarnwick_qt.conf"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // If the template's line ever reads differently, the replacement would change nothing and the
    // masking test would pass without any password to hide. This check stops the run instead.
    QVERIFY(text.contains(u"database_password = ***"_s));
    text.replace(u"database_password = ***"_s, u"database_password = "_s % password);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    // The services start after the file has been rewritten, because get_config() below reads it
    // and the password has to be in it by then.
    m_services = std::make_unique<Services>();
    m_services->start(confdir, datadir);
    m_services->conf().get_config();
    m_services->conf().set_class_variables();

    SigMan &bus = m_services->sigman();
    // Registered before the spies are made on them. The pieces carry one text and the clearing
    // carries nothing, which matches the argument counts 1 and 0 given to the spies.
    bus.register_signal(QString::fromUtf16(core_signals::sig_addto_results), {PayloadKind::Text});
    bus.register_signal(QString::fromUtf16(core_signals::sig_clear_results), PayloadKinds{});
    m_clear = std::make_unique<tw_test::BusSpy>(
        bus, QString::fromUtf16(core_signals::sig_clear_results), 0,
        [this](const QVariantList &) { m_events << u"clear"_s; });
    m_pieces = std::make_unique<tw_test::BusSpy>(
        bus, QString::fromUtf16(core_signals::sig_addto_results), 1,
        [this](const QVariantList &) { m_events << u"piece"_s; });
    // The hooks write into the same log as the spies. Showing tab 3, for example, adds "visible 3
    // on".
    store_hooks::set_tab_visible([this](int tab, bool on) {
        m_events << u"visible "_s % QString::number(tab) % (on ? u" on"_s : u" off"_s);
    });
    store_hooks::set_select_tab(
        [this](int tab) { m_events << u"select "_s % QString::number(tab); });
}

void TestTwDevelopment::cleanupTestCase()
{
    // The hooks capture this object and live outside it, so they are unbound before it goes away.
    store_hooks::set_tab_visible({});
    store_hooks::set_select_tab({});
    m_window.reset();
}

void TestTwDevelopment::init()
{
    m_events.clear();
    m_pieces->calls.clear();
}

void TestTwDevelopment::cleanup()
{
    m_window.reset();
}

// Runs one entry the way the menu does and returns the text of each emission as one element. The
// pieces are read straight after the call, so they must have been sent by the time it returns.
QStringList TestTwDevelopment::run(const QString &action)
{
    m_pieces->calls.clear();
    // An identifier that does not belong to this menu gives a recognisable text instead of an
    // empty list, which a test could mistake for a dump without output.
    if (!tw_development::process_menu_action(action))
        return {u"<not an entry>"_s};
    QStringList pieces;
    for (const QVariant &v : m_pieces->firsts())
        pieces << v.toString();
    return pieces;
}

// For an object that is handed over directly, not found by a menu entry. It uses the redirection
// alone, without showing the tab or clearing the output.
QString TestTwDevelopment::run_on_tree(const QObject *object)
{
    m_pieces->calls.clear();
    tw_development::StdoutRedirection redirection;
    tw_development::show_children_recursive(object);
    // Ends the redirection before the pieces are read, so that the text is complete and standard
    // output is restored.
    redirection.finish();
    QString text;
    for (const QVariant &v : m_pieces->firsts())
        text += v.toString();
    return text;
}

void TestTwDevelopment::table_has_its_entries_and_separators()
{
    const MenuTable &table = tw_development::development_menu();
    QCOMPARE(table.size(), 1);
    QCOMPARE(table.front().title, u"&Development"_s);
    const QStringList &entries = table.front().entries;
    // Separators at positions 9 and 16 split the 21 entries into groups of nine, six and four: 9 +
    // 6 + 4 + 2 separators = 21.
    QCOMPARE(entries.size(), 21);
    QCOMPARE(entries.indexOf(u"----"_s), 9);
    QCOMPARE(entries.lastIndexOf(u"----"_s), 16);
    QCOMPARE(entries.count(u"----"_s), 2);
    // An entry is the visible label and the action identifier, joined by "::".
    QCOMPARE(entries.front(), u"Global Store::menu-show-global-store"_s);
    QCOMPARE(entries.back(), u"Div-Zero Error::menu-show-div-zero"_s);
    // Another menu's identifier is left to the main dispatcher, untouched.
    QVERIFY(!tw_development::process_menu_action(u"menu-about"_s));
    QVERIFY(m_events.isEmpty());
}

void TestTwDevelopment::every_dump_runs_in_the_frame_data()
{
    QTest::addColumn<QString>("action");
    // A row with an empty text accepts any beginning, since every string starts with the empty
    // one; such a dump is checked just for its frame and its line ends.
    QTest::addColumn<QString>("first"); // the beginning of the first piece
    QTest::newRow("store") << u"menu-show-global-store"_s << u"Items in global Store()\n"_s;
    QTest::newRow("globals") << u"menu-show-globals"_s << u"Globals in tw_menu_actions:\n"_s;
    QTest::newRow("constants") << u"menu-show-constants"_s << QString();
    QTest::newRow("settings") << u"menu-show-settings"_s << QString();
    QTest::newRow("screens") << u"menu-show-screens"_s << QString();
    QTest::newRow("styles") << u"menu-show-styles"_s << u"Available styles: "_s;
    QTest::newRow("datadict") << u"menu-show-datadict"_s << QString();
    QTest::newRow("palette") << u"menu-show-palette"_s << QString();
    QTest::newRow("children") << u"menu-show-children"_s << u"Name: main, "_s;
    QTest::newRow("hierarchy") << u"menu-show-class-hierarchy"_s << u"Class Hierarchy for: "_s;
    QTest::newRow("widgets") << u"menu-show-widgets"_s << u"All Widgets in Application:\n"_s;
    QTest::newRow("objects") << u"menu-show-objects"_s << u"QMainWindow: main\n"_s;
    QTest::newRow("managed") << u"menu-show-managed-signals"_s << QString();
    QTest::newRow("native") << u"menu-show-native-signals"_s << u"\n"_s;
}

void TestTwDevelopment::every_dump_runs_in_the_frame()
{
    QFETCH(QString, action);
    QFETCH(QString, first);
    // A named window with a child of an own class gives the object, widget and class dumps
    // something to list.
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(u"main"_s);
    new Probe(m_window.get());
    // Redirection exchanges the stream behind stdout, so the pointer is kept to see that the very
    // same one is back afterwards.
    std::FILE *kept = stdout;

    const QStringList pieces = run(action);
    QVERIFY(!pieces.isEmpty());
    QVERIFY2(pieces.front().startsWith(first), qPrintable(pieces.front()));
    // Each piece is whole lines, line ends included.
    for (const QString &piece : pieces)
        QVERIFY2(piece.endsWith(u'\n'), qPrintable(piece));
    // Shown, selected and cleared before the first piece.
    QCOMPARE(m_events.mid(0, 4),
             (QStringList{u"visible %1 on"_s.arg(MT::Results), u"select %1"_s.arg(MT::Results),
                          u"clear"_s, u"piece"_s}));
    // Standard output is the process's own again.
    QCOMPARE(stdout, kept);
    // The spy is emptied and one more line is written. No new piece means that tw_io writes to the
    // process's output again and not to the bus.
    m_pieces->calls.clear();
    tw_io::out_line(u"after the dump"_s);
    QCOMPARE(m_pieces->count(), 0);
}

void TestTwDevelopment::object_dumps_of_a_small_tree()
{
    // The tree is main, an unnamed widget, a label named "qt_internal" and an object whose name
    // contains a line break, each inside the one before. The "_layout" in the expected texts is a
    // child that QMainWindow creates by itself, which is why it comes first.
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(u"main"_s);
    auto *unnamed = new QWidget(m_window.get());
    auto *internal = new QLabel(unnamed);
    internal->setObjectName(u"qt_internal"_s);
    auto *deep = new QObject(internal);
    // The line break must come out as a blank, or one object would take up two lines of the dump.
    deep->setObjectName(u"two\nlines"_s);

    // Indentation is three blanks a level, so the object three levels down starts after nine. The
    // object dump below keeps those nine although neither the unnamed widget nor the label gets a
    // line there.
    QCOMPARE(run(u"menu-show-children"_s).join(QString()),
             u"Name: main,  Class: QMainWindow, Widget,  \n"
             "   Name: _layout,  Class: QMainWindowLayout,  \n"
             "   no name Class: QWidget, Widget,  \n"
             "      Name: qt_internal,  Class: QLabel, Widget,  \n"
             "         Name: two lines,  Class: QObject,  \n"_s);
    // The internal label has no line, but the object below it keeps its depth.
    QCOMPARE(run(u"menu-show-objects"_s).join(QString()), u"QMainWindow: main\n"
                                                          "   QMainWindowLayout: _layout\n"
                                                          "         QObject: two lines\n"_s);
    // Only a window of the toolkit's own (a QWindow) is marked as one.
    QWindow window;
    window.setObjectName(u"w"_s);
    QCOMPARE(run_on_tree(&window), u"Name: w,  Class: QWindow,  Window, \n"_s);
}

void TestTwDevelopment::class_dumps_mark_own_classes()
{
    m_window = std::make_unique<QMainWindow>();
    new Probe(m_window.get());
    // The window's class and QObject belong to the toolkit and must be told apart from Probe,
    // since the star and the separate sections depend on this answer.
    QVERIFY(tw_development::is_user_defined_class(&Probe::staticMetaObject));
    QVERIFY(!tw_development::is_user_defined_class(&QMainWindow::staticMetaObject));
    QVERIFY(!tw_development::is_user_defined_class(&QObject::staticMetaObject));

    // A section begins with the class itself and goes on to its base; the star marks the own
    // class, and an empty line closes the section.
    const QString hierarchy = run(u"menu-show-class-hierarchy"_s).join(QString());
    QVERIFY2(hierarchy.contains(u"Class Hierarchy for: Probe\n* Probe\n    QObject\n\n"_s),
             qPrintable(hierarchy));
    // Only own classes get a section of their own.
    QVERIFY(!hierarchy.contains(u"Class Hierarchy for: QMainWindow"_s));

    // The meta-object holds "destroyed" twice, with and without its argument, yet the name is
    // expected once. Inherited signals are listed too, and just the class's own one has the star.
    const QString native = run(u"menu-show-native-signals"_s).join(QString());
    QVERIFY2(
        native.contains(u"\nClass: Probe\n    destroyed\n    objectNameChanged\n  * poked\n"_s),
        qPrintable(native));
    // Looks for the class that declares the signal, not the one asked about: "destroyed" asked of
    // Probe leads to QObject. An unknown name gives a null pointer.
    QCOMPARE(tw_development::get_defining_class(u"destroyed"_s, &Probe::staticMetaObject),
             &QObject::staticMetaObject);
    QCOMPARE(tw_development::get_defining_class(u"nothing"_s, &Probe::staticMetaObject), nullptr);
}

void TestTwDevelopment::screens_styles_and_globals()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The whole output must equal one line for the primary screen, so the test counts on a
    // platform with a single screen, as the offscreen one has.
    QCOMPARE(run(u"menu-show-screens"_s).join(QString()),
             screen->name() % u" ("_s % QString::number(screen->size().width()) % u", "_s %
                 QString::number(screen->size().height()) % u")\n"_s);
    const QString styles = run(u"menu-show-styles"_s).join(QString());
    QVERIFY2(
        styles.endsWith(u"\nCurrent style: "_s % QApplication::style()->objectName() % u"\n"_s),
        qPrintable(styles));
    // Fusion is built into Qt Widgets on all platforms, so it can be expected regardless of the
    // machine.
    QVERIFY(styles.contains(u"Fusion"_s));
    const QStringList globals = run(u"menu-show-globals"_s).join(QString()).split(u'\n');
    // The heading is followed by an empty line, so the first variable stands at index 2.
    QCOMPARE(globals.mid(0, 2), (QStringList{u"Globals in tw_menu_actions:"_s, QString()}));
    QCOMPARE(globals.at(2), u"          contact_address : https://tarnwick.example.org/contact"_s);
}

void TestTwDevelopment::password_is_masked_everywhere()
{
    m_window = std::make_unique<QMainWindow>();
    // Also a value the program's own dumps know nothing of.
    Store().set(u"probe_secret"_s, Value(u"login with "_s % password));
    // The window's name is the password itself, which puts it into the children and object dumps
    // as well.
    m_window->setObjectName(password);
    const QStringList actions{u"menu-show-global-store"_s, u"menu-show-settings"_s,
                              u"menu-show-datadict"_s,     u"menu-show-children"_s,
                              u"menu-show-objects"_s,      u"menu-show-constants"_s};
    QString all;
    for (const QString &action : actions)
        all += run(action).join(QString());
    // Overwritten before the checks, because a failing check leaves the function and the text
    // would stay in the Store for later tests.
    Store().set(u"probe_secret"_s, Value());
    QVERIFY(!all.contains(password));
    // The masking replaces the password inside a longer text and keeps the words around it.
    QVERIFY(all.contains(u"login with ********"_s));
    const QString settings = run(u"menu-show-settings"_s).join(QString());
    QVERIFY2(settings.contains(u"********"_s), qPrintable(settings));
    // Together with the check above this fixes the mask at exactly eight stars, with no longer run
    // anywhere in the settings.
    QVERIFY(!settings.contains(u"*********"_s));
}

void TestTwDevelopment::verbose_trace_stays_on_standard_output()
{
    SigMan &bus = m_services->sigman();
    // A verbose bus traces each emission on standard output, which a dump redirects to that same
    // bus. A trace line taken for a piece would be emitted and traced in its turn.
    bus.set_verbose(true);
    QStringList pieces;
    const tw_test::Outcome outcome =
        tw_test::run_captured([&] { pieces = run(u"menu-show-global-store"_s); });
    // Switched off ahead of the checks, so that a failure does not leave the shared bus verbose
    // for the remaining tests.
    bus.set_verbose(false);
    // One trace line per piece, on the real standard output, and none of them a piece.
    QVERIFY(!pieces.isEmpty());
    for (const QString &piece : pieces)
        QVERIFY2(!piece.contains(u"Emit:"_s), qPrintable(piece));
    // Each emission leaves one trace line with the signal's name, so the name must occur as often
    // as there are pieces.
    QCOMPARE(outcome.out.count(u"sig_addto_results"_s), pieces.size());
}

void TestTwDevelopment::message_boxes_in_turn()
{
    const auto boxes = tw_message_box::bind_message_boxes();
    // Set up before the entry is run, because the call does not return while a modal box is open.
    // It closes the five boxes with Escape and records each one.
    ModalAnswer answer(u"Escape"_s, 5);
    QVERIFY(tw_development::process_menu_action(u"menu-show-message-box"_s));
    QStringList texts;
    QList<QMessageBox::Icon> icons;
    for (const SeenModal &seen : answer.seen()) {
        texts << seen.text;
        icons << seen.icon;
    }
    QCOMPARE(texts, (QStringList{u"This is an information box"_s,
                                 u"This is an information box with a very long line. And more "
                                 "data on the very long line."_s,
                                 u"This is an warning box"_s, u"This is an critical box"_s,
                                 u"This is an question box"_s}));
    // Compares the first four icons; the question box is checked by its text alone.
    QCOMPARE(icons.mid(0, 4),
             (QList<QMessageBox::Icon>{QMessageBox::Information, QMessageBox::Information,
                                       QMessageBox::Warning, QMessageBox::Critical}));
}

void TestTwDevelopment::message_box_once_flag_sequence()
{
    const auto boxes = tw_message_box::bind_message_boxes();
    // Other code may have set the flags before, so the sequence starts from a clean state, and it
    // ends with a reset for the same reason.
    store_hooks::msgOnceReset();
    // Runs an entry while answering OK to the expected number of boxes and returns the texts that
    // appeared. With 0 expected, an empty list means that no box came up.
    const auto choose = [](const QString &action, int expected) {
        ModalAnswer answer(u"OK"_s, expected);
        tw_development::process_menu_action(action);
        QStringList texts;
        for (const SeenModal &seen : answer.seen())
            texts << seen.text;
        return texts;
    };
    const QString info = u"This is an information box"_s;
    const QString warn = u"This is an warning box"_s;
    const QString critical = u"This is an critical box"_s;
    // The sequence is three boxes, then none because all three flags are set, then the reset,
    // which shows nothing itself. After it two boxes return, since the information box keeps its
    // flag.
    QCOMPARE(choose(u"menu-show-message-box-once"_s, 3), (QStringList{info, warn, critical}));
    QCOMPARE(choose(u"menu-show-message-box-once"_s, 0), QStringList());
    QCOMPARE(choose(u"menu-show-message-box-once-reset"_s, 0), QStringList());
    // "test1" is not among the flags reset.
    QCOMPARE(choose(u"menu-show-message-box-once"_s, 2), (QStringList{warn, critical}));
    store_hooks::msgOnceReset();
}

void TestTwDevelopment::splash_shows_the_picture_or_dark_red_data()
{
    QTest::addColumn<bool>("missing");
    QTest::newRow("picture") << false;
    QTest::newRow("missing picture") << true;
}

void TestTwDevelopment::splash_shows_the_picture_or_dark_red()
{
    QFETCH(bool, missing);
    // A reference to the constants the program uses, so changing the path here changes what the
    // splash loads; the original is kept for putting back.
    Const &c = m_services->constants();
    const QString kept = c.TW_Splash_Image;
    if (missing)
        c.TW_Splash_Image = u":/Images/no-such-splash.png"_s;
    // A picture that cannot be loaded is replaced by a plain area of 600 by 400, while the real
    // one is shown in its own size.
    const QSize expected = missing ? QSize(600, 400) : QPixmap(kept).size();
    // An unreadable real picture would have an empty size, and comparing with that could succeed
    // without any splash picture.
    QVERIFY(!expected.isEmpty());

    QSize picture;
    QColor centre;
    bool application_modal = false;
    // The function runs while the splash is open and copies what it sees into the locals. The
    // checks wait until the splash is closed and the path restored.
    ModalAnswer answer(
        [&](QWidget *window) {
            const auto *label = window->findChild<QLabel *>();
            const QImage image = label->pixmap().toImage();
            picture = image.size();
            // One pixel in the middle stands for the fill, at 300, 200 in the replacement area.
            centre = image.pixelColor(image.width() / 2, image.height() / 2);
            application_modal = window->windowModality() == Qt::ApplicationModal;
            // Closing the splash ends the modal wait, so that process_menu_action can return.
            window->close();
        },
        1);
    QVERIFY(tw_development::process_menu_action(u"menu-show-splash"_s));
    // Put back before the first check, because a failed check returns at once and later tests
    // share these constants.
    c.TW_Splash_Image = kept;
    QCOMPARE(picture, expected);
    QVERIFY(application_modal);
    if (missing)
        QCOMPARE(centre, QColor(Qt::darkRed));
    // Nothing goes to the Command Output.
    QVERIFY(m_events.isEmpty());
}

void TestTwDevelopment::div_zero_throws()
{
    // The exception has to pass through the dispatcher to the caller. It is a thrown
    // std::domain_error, as an integer division by zero raises no C++ exception.
    QVERIFY_THROWS_EXCEPTION(std::domain_error,
                             tw_development::process_menu_action(u"menu-show-div-zero"_s));
}

// Brings the QApplication that the windows and boxes need. The moc file below covers both Q_OBJECT
// classes defined here, Probe included.
QTEST_MAIN(TestTwDevelopment)
#include "test_tw_development.moc"
