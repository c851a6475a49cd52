// The message boxes and the show-once boxes, on the offscreen platform, reached as
// the program reaches them: through the Store members that bind_message_boxes()
// binds. The show-once flags outlive a process, so their persistence is tested
// across child processes of this test program (started with "--child").

#include "core/tw_message_box_ui.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "tests/support/modal_answer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;
using store_hooks::Answer;

namespace {

// The message members, as rows of the tables below.
enum class Member { Info, Warn, Critical, Question, InfoOnce, WarnOnce, CriticalOnce };

} // namespace

Q_DECLARE_METATYPE(Member)
Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(store_hooks::Answer)

namespace {

// Calls a member the way the program does; gives the question's answer (Unbound
// for the others when nothing is bound, No when something is).
Answer call(Member member, const QString &text, const QString &key = u"key"_s)
{
    bool bound = false;
    switch (member) {
    case Member::Info:
        bound = store_hooks::msgInfo(text);
        break;
    case Member::Warn:
        bound = store_hooks::msgWarn(text);
        break;
    case Member::Critical:
        bound = store_hooks::msgCritical(text);
        break;
    case Member::Question:
        return store_hooks::msgQuestion(text);
    case Member::InfoOnce:
        bound = store_hooks::msgInfoOnce(key, text);
        break;
    case Member::WarnOnce:
        bound = store_hooks::msgWarnOnce(key, text);
        break;
    case Member::CriticalOnce:
        bound = store_hooks::msgCriticalOnce(key, text);
        break;
    }
    return bound ? Answer::No : Answer::Unbound;
}

// The text a rich text shows, as Qt renders it; a line break reads as a line end.
QString shown_text(const QString &rich)
{
    QTextDocument document;
    document.setHtml(rich);
    return document.toPlainText().replace(QChar::LineSeparator, u'\n');
}

// ---- The child process -------------------------------------------------------

// Runs this program as a child with "--child" and the arguments, its configuration
// location in `config_home`.
tw_io::ChildResult run_self(const QStringList &arguments, const QString &config_home)
{
    tw_io::RunOptions options;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, config_home);
    options.child.environment = environment;
    options.timeout_ms = 60000;
    return tw_io::run_child(QCoreApplication::applicationFilePath(),
                            QStringList{u"--child"_s} + arguments, options);
}

QStringList output_lines(const tw_io::ChildResult &result)
{
    return QString::fromUtf8(result.out).split(u'\n', Qt::SkipEmptyParts);
}

// The test that the answerer fails when no box came, run by a child process.
class NoBoxTest : public QObject {
    Q_OBJECT
private slots:
    void expects_a_box_that_never_comes() { ModalAnswer answer(u"OK"_s); }
};

// A child's operations, one per argument: "info:KEY", "warn:KEY", "critical:KEY"
// (a show-once box, answered with OK: prints "shown" or "silent"), "reset:KEY" or
// "reset:" (prints "reset"), "open:KEY" (a show-once warning during which the
// process ends, status 3). "-c DIR" first: the run's configuration directory is DIR.
int child_operations(QStringList arguments)
{
    const Const constants;
    std::unique_ptr<Config> conf;
    if (arguments.value(0) == u"-c"_s) {
        // As the start-up does with "-c": the configuration lives elsewhere.
        conf = std::make_unique<Config>(constants, arguments.value(1), QDir::tempPath());
        Store().set_service(u"conf"_s, conf.get());
        arguments = arguments.mid(2);
    }
    const auto boxes = tw_message_box::bind_message_boxes();
    for (const QString &operation : arguments) {
        const QString kind = operation.section(u':', 0, 0);
        const QString key = operation.section(u':', 1);
        if (kind == u"reset"_s) {
            if (key.isEmpty())
                store_hooks::msgOnceReset();
            else
                store_hooks::msgOnceReset(key);
            tw_io::print_line(stdout, u"reset"_s);
            continue;
        }
        if (kind == u"open"_s) {
            ModalAnswer end([](QWidget *) { std::_Exit(3); }, ModalAnswer::any);
            store_hooks::msgWarnOnce(key, u"Left open"_s);
            tw_io::print_line(stdout, u"silent"_s);
            continue;
        }
        ModalAnswer answer(u"OK"_s, ModalAnswer::any);
        const QString text = u"Once: "_s % key;
        if (kind == u"info"_s)
            store_hooks::msgInfoOnce(key, text);
        else if (kind == u"warn"_s)
            store_hooks::msgWarnOnce(key, text);
        else
            store_hooks::msgCriticalOnce(key, text);
        tw_io::print_line(stdout, answer.seen().isEmpty() ? u"silent"_s : u"shown"_s);
    }
    return 0;
}

// The child's main: "--child console" binds the boxes under a console application
// object; "--child no-box" runs NoBoxTest; anything else is a list of operations.
int child_main(int argc, char **argv)
{
    const QString scenario = QString::fromLocal8Bit(argv[2]);
    if (scenario == u"console"_s) {
        QCoreApplication app(argc, argv);
        Const constants;
        Store().set_service(u"Const"_s, &constants);
        try {
            const auto boxes = tw_message_box::bind_message_boxes();
        } catch (const TracedError &e) {
            tw_io::print_line(stdout, QString::fromUtf8(e.what()));
            return 2;
        }
        return 0;
    }
    QApplication app(argc, argv);
    Const constants;
    Store().set_service(u"Const"_s, &constants);
    if (scenario == u"no-box"_s) {
        NoBoxTest test;
        return QTest::qExec(&test, QStringList{app.arguments().value(0)});
    }
    return child_operations(app.arguments().mid(2));
}

} // namespace

class TestTwMessageBoxUi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Store().set_service(u"Const"_s, &m_constants);
        m_boxes = tw_message_box::bind_message_boxes();
    }
    void init()
    {
        // Earlier runs of this test leave their flags in its configuration folder.
        QVERIFY(store_hooks::msgOnceReset());
    }

    void every_member_shows_its_box_data();
    void every_member_shows_its_box();
    void question_answers_data();
    void question_answers();
    void plain_boxes_keep_ok_after_a_question();
    void values_escaped_markup_kept();
    void request_while_the_box_is_open();
    void unbound_members_show_nothing();
    void show_once_one_set_of_keys();
    void reset_one_key_or_all_data();
    void reset_one_key_or_all();
    void show_once_across_processes();
    void flag_set_only_when_the_box_was_closed();
    void settings_file_in_standard_location_under_c();
    void answerer_fails_when_no_box_came();
    void boxes_refuse_a_console_application();

private:
    Const m_constants;
    std::unique_ptr<MessageBoxes> m_boxes;
};

void TestTwMessageBoxUi::every_member_shows_its_box_data()
{
    QTest::addColumn<Member>("member");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("press");

    const QStringList ok{u"OK"_s};
    QTest::newRow("msgInfo") << Member::Info << QMessageBox::Information << ok << u"OK"_s;
    QTest::newRow("msgWarn") << Member::Warn << QMessageBox::Warning << ok << u"OK"_s;
    QTest::newRow("msgCritical") << Member::Critical << QMessageBox::Critical << ok << u"OK"_s;
    QTest::newRow("msgQuestion") << Member::Question << QMessageBox::Question
                                 << QStringList{u"No"_s, u"Yes"_s} << u"No"_s;
    QTest::newRow("msgInfoOnce") << Member::InfoOnce << QMessageBox::Information << ok << u"OK"_s;
    QTest::newRow("msgWarnOnce") << Member::WarnOnce << QMessageBox::Warning << ok << u"OK"_s;
    QTest::newRow("msgCriticalOnce")
        << Member::CriticalOnce << QMessageBox::Critical << ok << u"OK"_s;
}

// Caption, icon, buttons, rich text with an escaped value, modality and the shown
// size, for each of the seven members that show a box.
void TestTwMessageBoxUi::every_member_shows_its_box()
{
    QFETCH(Member, member);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QStringList, buttons);
    QFETCH(QString, press);

    const QString path = u"/music/Tom & Jerry <live>.pdf"_s;
    ModalAnswer answer(press);
    call(member, u"Cannot open<br>'"_s % path.toHtmlEscaped() % u"'"_s);
    QCOMPARE(answer.seen().size(), 1);
    const SeenModal &box = answer.seen().at(0);
    QVERIFY(box.message_box);
    QCOMPARE(box.title, u"Tarnwick Qt Lite"_s);
    QCOMPARE(box.icon, icon);
    QStringList shown_buttons = box.buttons;
    shown_buttons.sort();
    QCOMPARE(shown_buttons, buttons);
    QCOMPARE(box.text_format, Qt::RichText);
    QCOMPARE(shown_text(box.text), u"Cannot open\n'"_s % path % u"'"_s);
    QVERIFY(box.application_modal);
    QVERIFY2(box.size.width() >= 800 && box.size.height() >= 600,
             qPrintable(u"%1 x %2"_s.arg(box.size.width()).arg(box.size.height())));
}

void TestTwMessageBoxUi::question_answers_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<Answer>("answer");

    QTest::newRow("Yes") << u"Yes"_s << Answer::Yes;
    QTest::newRow("No") << u"No"_s << Answer::No;
    // Every other way of closing the box declines, as No does.
    QTest::newRow("Escape") << u"Escape"_s << Answer::No;
    QTest::newRow("title-bar close") << u"Close"_s << Answer::No;
}

void TestTwMessageBoxUi::question_answers()
{
    QFETCH(QString, press);
    QFETCH(Answer, answer);

    ModalAnswer box(press);
    QCOMPARE(store_hooks::msgQuestion(u"Scan the audio library?"_s), answer);
}

// Each member has a box of its own, so the question's Yes and No never reach the
// others; on one object, as the last-resort reporters use it, they would.
void TestTwMessageBoxUi::plain_boxes_keep_ok_after_a_question()
{
    {
        ModalAnswer yes(u"Yes"_s);
        QCOMPARE(store_hooks::msgQuestion(u"Go on?"_s), Answer::Yes);
    }
    for (const Member member : {Member::Info, Member::Warn, Member::Critical, Member::WarnOnce}) {
        ModalAnswer ok(u"OK"_s);
        call(member, u"After the question"_s);
        QCOMPARE(ok.seen().value(0).buttons, QStringList{u"OK"_s});
    }

    myMessageBox box;
    {
        ModalAnswer yes(u"Yes"_s);
        QCOMPARE(box.Question(u"Go on?"_s), int(QMessageBox::Yes));
    }
    ModalAnswer no(u"No"_s);
    QCOMPARE(box.Info(u"Then"_s), int(QMessageBox::No));
    QCOMPARE(no.seen().value(0).icon, QMessageBox::Information);
}

// A trace and an error text are values: escaped, they read as they are, inside the
// program's own markup, which stays markup (runs of blanks show as one, as in any
// rich text). Unescaped, a template argument would be taken for a tag and vanish.
void TestTwMessageBoxUi::values_escaped_markup_kept()
{
    const QString value = u"no match for 'operator<' (std::vector<int> & b)"_s;
    const QString trace = u"  at sort<std::vector<int>>()\n  at main()"_s;
    const QString text = u"ERROR: unhandled exception in event loop:<br>value: '"_s %
                         value.toHtmlEscaped() % u"'<br><b>"_s %
                         trace.toHtmlEscaped().replace(u'\n', u"<br>"_s) % u"</b>"_s;
    ModalAnswer answer(u"OK"_s, 2);
    store_hooks::msgCritical(text);
    store_hooks::msgCritical(u"value: "_s % value);
    QCOMPARE(answer.seen().size(), 2);

    const QString shown = shown_text(answer.seen().at(0).text);
    QCOMPARE(shown.split(u'\n'), (QStringList{u"ERROR: unhandled exception in event loop:"_s,
                                              u"value: '"_s % value % u"'"_s,
                                              u"at sort<std::vector<int>>()"_s, u"at main()"_s}));
    QTextDocument document;
    document.setHtml(answer.seen().at(0).text);
    const QTextCursor trace_line = document.find(u"at main"_s);
    QVERIFY(!trace_line.isNull());
    QCOMPARE(trace_line.charFormat().fontWeight(), int(QFont::Bold));

    QVERIFY(!shown_text(answer.seen().at(1).text).contains(u"vector<int>"_s));
}

// A slot that runs during a box's modal wait may ask the same member for another
// message: both are shown, the later one on top.
void TestTwMessageBoxUi::request_while_the_box_is_open()
{
    ModalAnswer answer(u"OK"_s, 2, 200);
    QTimer::singleShot(20, this, [] { store_hooks::msgWarn(u"second"_s); });
    QVERIFY(store_hooks::msgWarn(u"first"_s));
    QCOMPARE(answer.seen().size(), 2);
    QCOMPARE(answer.seen().at(0).text, u"second"_s);
    QCOMPARE(answer.seen().at(0).title, u"Tarnwick Qt Lite"_s);
    QCOMPARE(answer.seen().at(0).icon, QMessageBox::Warning);
    QCOMPARE(answer.seen().at(1).text, u"first"_s);
}

// A command tool binds nothing: every call returns at once, saying so. Dropping the
// boxes unbinds the members before the boxes go.
void TestTwMessageBoxUi::unbound_members_show_nothing()
{
    m_boxes.reset();
    {
        ModalAnswer none(u"OK"_s, 0);
        for (const Member member : {Member::Info, Member::Warn, Member::Critical, Member::Question,
                                    Member::InfoOnce, Member::WarnOnce, Member::CriticalOnce})
            QCOMPARE(call(member, u"nobody sees this"_s), Answer::Unbound);
        QVERIFY(!store_hooks::msgOnceReset());
    }
    m_boxes = tw_message_box::bind_message_boxes();
}

// One set of keys for the three kinds: a key shown once stays silent for every kind;
// another key is not touched. The flag is the settings file's "msgOnce/KEY".
void TestTwMessageBoxUi::show_once_one_set_of_keys()
{
    {
        ModalAnswer first(u"OK"_s);
        QVERIFY(store_hooks::msgWarnOnce(u"audio-state"_s, u"No audio library"_s));
        QCOMPARE(first.seen().value(0).text, u"No audio library"_s);
    }
    {
        ModalAnswer none(u"OK"_s, 0);
        QVERIFY(store_hooks::msgWarnOnce(u"audio-state"_s, u"again"_s));
        QVERIFY(store_hooks::msgInfoOnce(u"audio-state"_s, u"again"_s));
        QVERIFY(store_hooks::msgCriticalOnce(u"audio-state"_s, u"again"_s));
    }
    {
        ModalAnswer other(u"OK"_s);
        store_hooks::msgInfoOnce(u"vlc-sf-reqd"_s, u"No soundfont"_s);
    }
    QSettings settings(myMessageOnce::settings_file(), QSettings::IniFormat);
    settings.beginGroup(u"msgOnce"_s);
    QCOMPARE(settings.childKeys(), (QStringList{u"audio-state"_s, u"vlc-sf-reqd"_s}));
    QCOMPARE(settings.value(u"audio-state"_s).toString(), u"true"_s);
}

void TestTwMessageBoxUi::reset_one_key_or_all_data()
{
    QTest::addColumn<QString>("reset");
    QTest::addColumn<QStringList>("shown_again");

    QTest::newRow("one key") << u"test2"_s << QStringList{u"test2"_s};
    QTest::newRow("a key never shown") << u"test9"_s << QStringList{};
    QTest::newRow("no key") << QString() << QStringList{u"test1"_s, u"test2"_s, u"test3"_s};
}

void TestTwMessageBoxUi::reset_one_key_or_all()
{
    QFETCH(QString, reset);
    QFETCH(QStringList, shown_again);

    const QStringList keys{u"test1"_s, u"test2"_s, u"test3"_s};
    {
        ModalAnswer answer(u"OK"_s, 3);
        for (const QString &key : keys)
            store_hooks::msgInfoOnce(key, key);
    }
    QVERIFY(store_hooks::msgOnceReset(reset));
    ModalAnswer answer(u"OK"_s, int(shown_again.size()));
    for (const QString &key : keys)
        store_hooks::msgCriticalOnce(key, key);
    QStringList shown;
    for (const SeenModal &box : answer.seen())
        shown << box.text;
    QCOMPARE(shown, shown_again);
}

// Shown in one run, silent in every later one, until a reset of its key or of all.
void TestTwMessageBoxUi::show_once_across_processes()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const auto run = [&](const QStringList &operations) {
        const tw_io::ChildResult result = run_self(operations, home.path());
        if (result.status != 0)
            qWarning("child: %s", result.err.constData());
        return result.status == 0 ? output_lines(result) : QStringList{u"failed"_s};
    };
    QCOMPARE(run({u"warn:audio-state"_s, u"info:test1"_s}), (QStringList{u"shown"_s, u"shown"_s}));
    QCOMPARE(run({u"critical:audio-state"_s, u"info:test1"_s, u"warn:test3"_s}),
             (QStringList{u"silent"_s, u"silent"_s, u"shown"_s}));
    QCOMPARE(run({u"reset:audio-state"_s}), QStringList{u"reset"_s});
    QCOMPARE(run({u"warn:audio-state"_s, u"info:test1"_s}), (QStringList{u"shown"_s, u"silent"_s}));
    QCOMPARE(run({u"reset:"_s}), QStringList{u"reset"_s});
    QCOMPARE(run({u"warn:audio-state"_s, u"info:test1"_s, u"warn:test3"_s}),
             (QStringList{u"shown"_s, u"shown"_s, u"shown"_s}));
}

// A run that ends while the box is still open has not set the flag.
void TestTwMessageBoxUi::flag_set_only_when_the_box_was_closed()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const tw_io::ChildResult left_open = run_self({u"open:vlc-sf-reqd"_s}, home.path());
    QCOMPARE(left_open.status, 3);
    const tw_io::ChildResult next = run_self({u"warn:vlc-sf-reqd"_s}, home.path());
    QCOMPARE(next.status, 0);
    QCOMPARE(output_lines(next), QStringList{u"shown"_s});
}

// The flags live in the settings file of the standard configuration location, also
// when the run's configuration directory is another one.
void TestTwMessageBoxUi::settings_file_in_standard_location_under_c()
{
    QTemporaryDir home;
    QTemporaryDir confdir;
    QVERIFY(home.isValid() && confdir.isValid());
    const tw_io::ChildResult result =
        run_self({u"-c"_s, confdir.path(), u"warn:audio-state"_s}, home.path());
    QCOMPARE(result.status, 0);
    QCOMPARE(output_lines(result), QStringList{u"shown"_s});

    QFile file(home.filePath(u"tarnwick_qt/tarnwick_qt.settings.conf"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "[msgOnce]\naudio-state=true\n"_ba);
    QCOMPARE(QDir(confdir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{});
}

void TestTwMessageBoxUi::answerer_fails_when_no_box_came()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const tw_io::ChildResult result = run_self({u"no-box"_s}, home.path());
    QCOMPARE(result.status, 1);
    const QString out = QString::fromUtf8(result.out);
    QVERIFY2(out.contains(u"FAIL!  : NoBoxTest::expects_a_box_that_never_comes()"_s) &&
                 out.contains(u"0 modal window(s) came, 1 expected"_s),
             qPrintable(out));
}

// A widget under a console application object would abort the process; binding the
// boxes there is refused with an error instead.
void TestTwMessageBoxUi::boxes_refuse_a_console_application()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const tw_io::ChildResult result = run_self({u"console"_s}, home.path());
    QCOMPARE(result.status, 2);
    QCOMPARE(output_lines(result),
             QStringList{u"message boxes need the graphical application object"_s});
}

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0)
        return child_main(argc, argv);
    QApplication app(argc, argv);
    TestTwMessageBoxUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tw_message_box_ui.moc"
