// The Help boxes and the About window on the offscreen platform: the layout of the
// About text (headings, indents, the sections in order, the values the configuration
// gives), the window's parts, and the texts of the licence, contact, web-site and
// storage-location boxes through the shared information box.

#include "shell/tw_about.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/store_hooks.h"
#include "core/tw_message_box_ui.h"
#include "core/tw_services.h"
#include "tests/support/first_start.h"
#include "tests/support/message_recorder.h"
#include "tests/support/modal_answer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;

// Checks the texts and windows behind the Help entries against one set of services, which
// initTestCase starts over a first start's configuration and the later tests share. The About text
// is examined as a string, first for its layout and then for its values, and the window is built
// from a short probe text. The boxes are watched in two ways: a recorder collects just the message
// texts, while ModalAnswer presses the button of the real box. Tests that change a shared constant
// put it back before their first check, so that a failure does not spill into the next test.
class TestTwAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void about_text_layout();
    void about_text_values();
    void about_text_is_gathered_afresh();
    void glibc_version_matches_the_system();
    void about_window_parts();
    void boxes_data();
    void boxes();
    void licence_that_cannot_be_read();
    void licence_shows_as_seven_paragraphs();
    void boxes_are_the_shared_information_box();

private:
    // Declared before the services, so it is destroyed after them and the directories outlast
    // whatever uses them.
    QTemporaryDir m_dir;
    std::unique_ptr<Services> m_services;
};

void TestTwAbout::initTestCase()
{
    const QString confdir = m_dir.path() % u"/conf"_s;
    const QString datadir = m_dir.path() % u"/data"_s;
    // The configuration must exist before the services start on it, and get_config has to read it
    // before set_class_variables derives anything from it.
    tw_test::make_first_start(confdir, datadir);
    m_services = std::make_unique<Services>();
    m_services->start(confdir, datadir);
    m_services->conf().get_config();
    m_services->conf().set_class_variables();
    // The test's own binary stands in as the program, so the executable lines name a file that
    // exists and has a time stamp.
    m_services->constants().set(u"Me"_s, QCoreApplication::applicationFilePath());
    // A value that no real style has; about_text_values looks for it in the "Original GUI Style"
    // line.
    Store().set(u"originalStyle"_s, Value(u"probe-style"_s));
}

void TestTwAbout::about_text_layout()
{
    // Known values make the two path sections exact: two folders in PATH, and the unset case for
    // LD_LIBRARY_PATH.
    qputenv("PATH", "/first/bin:/second/bin");
    qunsetenv("LD_LIBRARY_PATH");
    const QString text = tw_about::get_about_data();
    // A plain PATH is set before the first check, which could leave the function early.
    qputenv("PATH", "/usr/bin:/bin");

    QVERIFY(text.startsWith(u"\n    System:\n        Architecture: "_s));
    QVERIFY(text.endsWith(u"\n\n    "_s));
    const QStringList lines = text.split(u'\n');
    QStringList headings;
    bool after_empty = true;
    // The text begins with a line feed and ends with four blanks after the last one, so the first
    // and last pieces of the split are not lines of the layout and are left out.
    for (const QString &line : lines.mid(1, lines.size() - 2)) {
        if (line.isEmpty()) {
            after_empty = true;
            continue;
        }
        // The index of the first visible character is the indent. It is -1 for a line of blanks
        // only, such as the single empty entry of LD_LIBRARY_PATH, and such a line passes as an
        // item.
        const qsizetype indent = line.indexOf(QRegularExpression(u"\\S"_s));
        // A heading stands four blanks in, an item eight or more.
        if (indent == 4) {
            QVERIFY2(line.endsWith(u':'), qPrintable(line));
            // An empty line must stand before each heading; only the first one is excused.
            QVERIFY2(after_empty || headings.isEmpty(), qPrintable(line));
            // Four blanks and the colon come off, so "    System:" is kept as "System".
            headings << line.mid(4).chopped(1);
        } else {
            QVERIFY2(indent >= 8 || indent < 0, qPrintable(line));
        }
        after_empty = false;
    }
    QCOMPARE(headings,
             (QStringList{u"System"_s, u"Display"_s, u"C++ and Library Versions"_s, u"Tarnwick"_s,
                          u"Qt Standard Locations"_s, u"PATH"_s, u"LD_LIBRARY_PATH"_s,
                          u"Execution"_s, u"Qt Icons"_s, u"Audio System"_s}));
    // The paths one a line, eight blanks in; an unset variable gives one empty entry.
    QVERIFY(text.contains(u"    PATH:\n        /first/bin\n        /second/bin\n\n"_s));
    QVERIFY(text.contains(u"    LD_LIBRARY_PATH:\n        \n\n    Execution:\n"_s));
    // The System items in their order.
    const qsizetype system_end = text.indexOf(u"\n\n    Display:"_s);
    // The first two lines, the empty one and the heading, are skipped. Cutting at the first colon
    // keeps the label even where the value has colons of its own.
    QStringList labels;
    for (const QString &line : text.left(system_end).split(u'\n').mid(2))
        labels << line.trimmed().section(u':', 0, 0);
    QCOMPARE(labels, (QStringList{u"Architecture"_s, u"Machine"_s, u"Node"_s, u"Kernel Type"_s,
                                  u"Platform"_s, u"Processor"_s, u"Sysname"_s, u"Release"_s,
                                  u"Version"_s, u"Original GUI Style"_s, u"glibc version"_s}));
    // The audio part: its headings at eight blanks, the devices' and formats' lines
    // thirteen in, the codecs' twelve.
    const qsizetype audio = text.indexOf(u"    Audio System:\n        Supported file types: "_s);
    QVERIFY(audio > 0);
    const QString tail = text.mid(audio);
    QVERIFY(tail.contains(u"\n\n        Audio output device:  \n            Id: "_s));
    QVERIFY(tail.contains(u"\n            Description: "_s));
    QVERIFY(tail.contains(u"\n\n        Available audio devices:\n"_s));
    const qsizetype formats = tail.indexOf(u"        Supported File Formats for Decoding:\n"_s);
    const qsizetype codecs = tail.indexOf(u"        Supported Codecs for Decoding:\n"_s);
    // This also guards the loops below, which would start from a wrong place if either heading
    // were missing and its index -1.
    QVERIFY(formats > 0 && codecs > formats);
    // section from field 1 on drops the heading's own line. The list runs up to the codecs'
    // heading, and empty lines in between are allowed.
    for (const QString &line : tail.mid(formats).section(u'\n', 1).split(u'\n')) {
        if (line.startsWith(u"        Supported Codecs"_s))
            break;
        if (!line.isEmpty())
            QVERIFY2(QRegularExpression(u"^ {13}\\S.* - "_s).match(line).hasMatch(),
                     qPrintable(line));
    }
    // The codecs come last, so their list ends at the first line without visible text.
    for (const QString &line : tail.mid(codecs).section(u'\n', 1).split(u'\n')) {
        if (line.trimmed().isEmpty())
            break;
        QVERIFY2(QRegularExpression(u"^ {12}\\S.* - "_s).match(line).hasMatch(), qPrintable(line));
    }
}

void TestTwAbout::about_text_values()
{
    const Config &conf = m_services->conf();
    const Const &c = m_services->constants();
    const QString text = tw_about::get_about_data();
    const QString me = QCoreApplication::applicationFilePath();
    // Each entry carries its indent and its closing line feed, so a longer value that merely
    // starts with the right one does not match. The database lines are those of a first start,
    // which uses SQLite and so has no MySQL client to report.
    const QStringList expected{
        u"        Original GUI Style: probe-style\n"_s,
        u"        Version: "_s % c.Version % u'\n',
        u"        Settings Directory: "_s % conf.confdir % u'\n',
        u"        User Data Directory: "_s % conf.user_data_directory % u'\n',
        u"        Executable: "_s % me % u" \n"_s,
        u"        Database: SqLite3\n"_s,
        u"        Database Storage: File: '"_s %
            Config::join_path(conf.user_data_directory, conf.sqlite_database) % u"'\n"_s,
        u"        Fullword: Using LIKE\n"_s,
        u"        MySQL Client Version: Not applicable\n"_s,
        u"        Style: "_s % conf.val_text(u"style"_s) % u'\n',
        u"        Argv: "_s % QCoreApplication::arguments().join(u' ') % u'\n',
        u"        Supported file types: "_s % c.audioFileTypes.join(u' ') % u'\n',
    };
    for (const QString &line : expected)
        QVERIFY2(text.contains(line), qPrintable(line));
    // The time stamp in its strftime layout, e.g. "Mon, 05-Jan-2026, 14:03:59".
    QVERIFY(
        QRegularExpression(u"\n        Executable Timestamp: [A-Z][a-z]{2}, \\d{2}-[A-Z][a-z]{2}-"
                           "\\d{4}, \\d{2}:\\d{2}:\\d{2}\n"_s)
            .match(text)
            .hasMatch());
    // The figures depend on the screen, so only their form is checked: two decimals each, in three
    // lines that follow one another.
    QVERIFY(
        QRegularExpression(u"\n        Logical: \\d+\\.\\d{2} DPI\n        Physical: \\d+\\.\\d{2} "
                           "DPI\n        P/L Ratio: \\d+\\.\\d{2}%\n"_s)
            .match(text)
            .hasMatch());
}

void TestTwAbout::about_text_is_gathered_afresh()
{
    Config &conf = m_services->conf();
    const QString before = tw_about::get_about_data();
    // The path changes between two calls, so a text kept from the first call would still show the
    // old one. No such file exists, which also brings out the wording used when there is no time
    // stamp.
    m_services->constants().set(u"Me"_s, u"/nowhere/tarnwick_qt"_s);
    const QString after = tw_about::get_about_data();
    // Put back before the checks, because later tests read the same constants.
    m_services->constants().set(u"Me"_s, QCoreApplication::applicationFilePath());
    QVERIFY(before.contains(u"\n        Theme: "_s % conf.val_text(u"theme"_s) % u'\n'));
    QVERIFY(after.contains(u"\n        Executable: /nowhere/tarnwick_qt \n"_s));
    QVERIFY(after.contains(
        u"\n        Executable Timestamp: Not available for /nowhere/tarnwick_qt\n"_s));
}

void TestTwAbout::glibc_version_matches_the_system()
{
    char buffer[64] = {};
    // confstr returns the size needed with the terminator, or 0 on failure. "glibc 2.36" needs 11,
    // well within the buffer.
    QVERIFY(::confstr(_CS_GNU_LIBC_VERSION, buffer, sizeof buffer) > 0);
    // confstr says "glibc 2.36".
    QCOMPARE(u"glibc "_s % tw_about::get_glibc_version(), QString::fromLatin1(buffer));
}

void TestTwAbout::about_window_parts()
{
    const Const &c = m_services->constants();
    // The window takes its text through the constructor, so a short probe is enough and nothing
    // has to be gathered from the system.
    const QString text = u"\n    System:\n        Machine: probe\n"_s;
    tw_about::About_Window window(text);
    QCOMPARE(window.windowTitle(), u"About Tarnwick Qt Lite"_s);
    QCOMPARE(window.size(), QSize(1000, 600));
    // A label that is not found yields a text no label has, so the comparison fails with a
    // readable message instead of following a null pointer.
    const auto label = [&](const QString &name) {
        const auto *l = window.findChild<QLabel *>(name);
        return l ? l->text() : u"<missing>"_s;
    };
    QCOMPARE(label(u"aboutTitle"_s), u"Tarnwick Musician's Assistant - Qt Lite Version"_s);
    QCOMPARE(label(u"aboutVersion"_s), u"Version: "_s % c.Version);
    QCOMPARE(label(u"aboutCopyright"_s), c.TW_Copyright);
    // The one-line statement names the licence that the "License" text is, and the
    // library licence that binds the binary.
    QFile licence(c.License);
    QVERIFY(licence.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString licence_name = QString::fromUtf8(licence.readLine()).trimmed();
    QCOMPARE(licence_name, u"BSD 3-Clause License"_s);
    const QString statement = label(u"aboutLicense"_s);
    QVERIFY2(statement.contains(licence_name), qPrintable(statement));
    QVERIFY2(statement.contains(u"MuPDF"_s) && statement.contains(u"AGPL"_s),
             qPrintable(statement));
    // A QLabel left on automatic format would lay out text that looks like markup as rich text, so
    // the statement must read as plain.
    QVERIFY(!Qt::mightBeRichText(statement));
    auto *box = window.findChild<QTextEdit *>(u"aboutText"_s);
    QVERIFY(box);
    QCOMPARE(box->toPlainText(), text);
    QVERIFY(!box->isReadOnly());

    // "Close" accepts the dialog.
    QPushButton *close = nullptr;
    // The button is found by its exact text, so a shortcut mark added to "Close" would make this
    // search come back empty.
    for (QPushButton *b : window.findChildren<QPushButton *>())
        if (b->text() == u"Close"_s)
            close = b;
    QVERIFY(close);
    // exec() blocks in its own event loop, so the click has to be queued beforehand; it is
    // delivered once that loop runs, and without it the test would hang.
    QTimer::singleShot(0, close, [close] { close->click(); });
    QCOMPARE(window.exec(), int(QDialog::Accepted));
}

void TestTwAbout::boxes_data()
{
    // Qt Test runs initTestCase before it asks for rows, so the services are ready here.
    const Config &conf = m_services->conf();
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");
    QTest::newRow("contact")
        << u"contact"_s
        << u"To contact us please go to:<br><br><a href=\"https://tarnwick.example.org/contact\">"
           "https://tarnwick.example.org/contact</a><br><br>If writing about a problem please "
           "paste the content of the<br><br><i>Help->About Tarnwick</i><br><br>window into the "
           "contact form."_s;
    QTest::newRow("website")
        << u"website"_s
        << u"Tarnwick Website:<br><br><a href=\"https://tarnwick.example.org\">"
           "https://tarnwick.example.org</a>"_s;
    QTest::newRow("locations") << u"locations"_s
                               << u"<b>Configuration:</b> "_s % conf.confdir %
                                      u"<br><br><b>Data Directory:</b> "_s %
                                      conf.user_data_directory;
    QFile licence(m_services->constants().License);
    QVERIFY(licence.open(QIODevice::ReadOnly | QIODevice::Text));
    // The box is expected to get the file's content unchanged, "<br>" marks included.
    QTest::newRow("licence") << u"licence"_s << QString::fromUtf8(licence.readAll());
}

void TestTwAbout::boxes()
{
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    // The recorder has to be in place before the entry runs, since it only collects the messages
    // given while it lives.
    tw_test::MessageRecorder info(tw_test::MessageBox::info);
    if (entry == u"contact"_s)
        tw_about::do_contact();
    else if (entry == u"website"_s)
        tw_about::do_website();
    else if (entry == u"locations"_s)
        tw_about::do_locations();
    else
        tw_about::do_license();
    // Comparing whole lists also proves that there was exactly one message.
    QCOMPARE(info.texts, QStringList{expected});
}

void TestTwAbout::licence_that_cannot_be_read()
{
    Const &c = m_services->constants();
    const QString kept = c.License;
    c.License = u":/Documentation/No-Such-License.txt"_s;
    tw_test::MessageRecorder info(tw_test::MessageBox::info);
    tw_about::do_license();
    // Restored before the check, since the other licence tests open the file by this constant.
    c.License = kept;
    // The failure is reported through the same information box, and the path is named in it.
    QCOMPARE(info.texts, QStringList{u"ERROR-DEV: Can't find license file: "
                                     "':/Documentation/No-Such-License.txt'"_s});
}

// The licence box as a reader sees it: the text laid out by the same rich-text engine
// the box's label uses. Each pair of "<br>" ends a paragraph and leaves one empty
// line, the line feeds inside a paragraph flow as blanks, and no mark shows as text.
void TestTwAbout::licence_shows_as_seven_paragraphs()
{
    QFile file(m_services->constants().License);
    // Opened without the Text flag, so that a carriage return would survive the reading and be
    // found below.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    QCOMPARE(raw.count('\n'), 38);
    QVERIFY(!raw.contains('\r'));
    // The range is 0x20 to 0x7e plus the line feed. A byte from 0x80 up fails whether char is
    // signed or not: it is either negative or too large.
    for (const char ch : raw)
        QVERIFY2(ch == '\n' || (ch >= 0x20 && ch < 0x7f), "the licence is printable ASCII");

    // The real boxes stay bound for as long as this object lives, so here an actual dialog opens
    // instead of a recorded text.
    const auto boxes = tw_message_box::bind_message_boxes();
    QString shown;
    // Starts as a value other than the expected one, so the check on the format fails if the label
    // is never found.
    Qt::TextFormat format = Qt::AutoText;
    ModalAnswer answer(
        [&](QWidget *window) {
            if (auto *label = window->findChild<QLabel *>(u"qt_msgbox_label"_s)) {
                format = label->textFormat();
                QTextDocument document;
                document.setDefaultFont(label->font());
                document.setHtml(label->text());
                // toRawText keeps the line separators, whereas toPlainText would turn them into
                // line feeds, and breaks could no longer be told from stray line feeds.
                shown = document.toRawText();
            }
            // Pressed last, because the label can be read only while the box is open; do_license
            // returns once the box closes.
            ModalAnswer::press(u"OK"_s)(window);
        },
        1);
    tw_about::do_license();
    QVERIFY(answer.wait());
    QCOMPARE(format, Qt::RichText);

    // A line break of rich text stands in the raw text as U+2028; a paragraph has
    // none inside.
    const QString line_break(QChar::LineSeparator);
    QStringList paragraphs = shown.split(line_break % line_break);
    // A line feed next to a break flows as a blank and leaves one at the paragraph's edge, which
    // is not part of the text.
    for (QString &p : paragraphs)
        p = p.trimmed();
    // Breaks after the last paragraph split off empty entries, which would spoil the count.
    while (!paragraphs.isEmpty() && paragraphs.last().isEmpty())
        paragraphs.removeLast();
    QCOMPARE(paragraphs.size(), 7);
    for (const QString &p : paragraphs) {
        // A line break left inside means a single "<br>" where a pair was needed.
        QVERIFY2(!p.isEmpty() && !p.contains(line_break) && !p.contains(u'\n'), qPrintable(p));
        // An angle bracket or ampersand here would be a mark that the reader sees as text.
        QVERIFY2(!p.contains(u'<') && !p.contains(u'>') && !p.contains(u'&'), qPrintable(p));
        QVERIFY2(!p.contains(u"  "_s), qPrintable(p));
    }
    QCOMPARE(paragraphs.at(0), u"BSD 3-Clause License"_s);
    QCOMPARE(paragraphs.at(1), u"Copyright (c) 2026, The Tarnwick developers"_s);
    QVERIFY(paragraphs.at(2).startsWith(u"Redistribution and use of this program and of the "
                                        "index data shipped with it, in source and binary "
                                        "forms, "_s));
    // The conditions follow the first three paragraphs, so number 1 is at index 3 and number 3 at
    // index 5.
    for (int n = 1; n <= 3; ++n)
        QVERIFY(paragraphs.at(2 + n).startsWith(QString::number(n) % u". "_s));
    QVERIFY(paragraphs.at(6).startsWith(u"THIS SOFTWARE IS PROVIDED"_s));
    QVERIFY(paragraphs.at(6).endsWith(u"EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE."_s));
}

void TestTwAbout::boxes_are_the_shared_information_box()
{
    const auto boxes = tw_message_box::bind_message_boxes();
    // Two boxes open one after the other, and each blocks its call until OK is pressed, so the
    // answer is set up for both in advance.
    ModalAnswer answer(u"OK"_s, 2);
    tw_about::do_website();
    tw_about::do_locations();
    for (const SeenModal &seen : answer.seen()) {
        QCOMPARE(seen.title, u"Tarnwick Qt Lite"_s);
        QCOMPARE(seen.text_format, Qt::RichText);
        QCOMPARE(seen.buttons, QStringList{u"OK"_s});
    }
}

QTEST_MAIN(TestTwAbout)
#include "test_tw_about.moc"
