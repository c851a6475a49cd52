// The command output window, run against small shell scripts and our own
// executable on the offscreen platform.

#include "core/runExtCommandToPopup_ui.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The shape of the override cursor, or -1 when none is set.
int override_shape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? static_cast<int>(cursor->shape()) : -1;
}

// One call of the done callback, as the window made it.
struct DoneCall {
    runExtCommandToPopup *window = nullptr;
    int code = 0;
    QProcess::ExitStatus status = QProcess::NormalExit;
    // The override cursor when the callback ran: the window restores it first.
    int cursor = 0;
};

} // namespace

class TestRunExtCommandToPopup : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::vector<DoneCall> m_calls;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString script(const QString &name, const QByteArray &body)
    {
        const QString file = path(name);
        return tw_test::try_write_script(file, body) ? file : QString();
    }

    // A callback that records its call and writes its outcome into the window, as
    // the first-run set-up's callbacks do.
    runExtCommandToPopup::DoneCallback recorder()
    {
        return [this](runExtCommandToPopup *window, int code, QProcess::ExitStatus status) {
            m_calls.push_back({window, code, status, override_shape()});
            window->append(u"\nReturned exit code: "_s % QString::number(code) % u'\n');
        };
    }

    static QString text_of(const runExtCommandToPopup &popup)
    {
        return popup.findChild<QPlainTextEdit *>()->toPlainText();
    }

    static QPushButton *close_button(const runExtCommandToPopup &popup)
    {
        return popup.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close);
    }

    static qint64 pid_in(const QString &file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return 0;
        return in.readAll().trimmed().toLongLong();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_calls.clear();
        QCOMPARE(override_shape(), -1);
    }

    void cleanup()
    {
        // Every road through the window gives the wait cursor back.
        QCOMPARE(override_shape(), -1);
    }

    // The output filter alone: pieces as the pipe may cut them.
    void text_of_pieces_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("text");
        QTest::newRow("a line in three pieces")
            << QList<QByteArray>{"a long ", "line in ", "pieces\n"} << u"a long line in pieces\n"_s;
        QTest::newRow("CR LF in one piece")
            << QList<QByteArray>{"one\r\ntwo\r\n"} << u"one\ntwo\n"_s;
        QTest::newRow("CR LF split between pieces")
            << QList<QByteArray>{"one\r", "\ntwo"} << u"one\ntwo"_s;
        QTest::newRow("CR alone") << QList<QByteArray>{"10%\r20%\r", "30%"} << u"10%\n20%\n30%"_s;
        QTest::newRow("CR CR LF and LF CR")
            << QList<QByteArray>{"a\r\r\nb\n\rc"} << u"a\n\nb\n\nc"_s;
        QTest::newRow("a character split in two")
            << QList<QByteArray>{"caf\xc3", "\xa9 \xe2\x82", "\xac"} << u"caf\u00e9 \u20ac"_s;
        QTest::newRow("a four-byte character in four pieces")
            << QList<QByteArray>{"\xf0", "\x9f", "\x8e", "\xb7!"} << u"\U0001F3B7!"_s;
        // Held back for a next piece that never comes, but not lost: each byte shows
        // as a replacement character, as a decode of the whole output would give.
        QTest::newRow("an unfinished character at the end")
            << QList<QByteArray>{"x\xe2\x82"} << u"x\ufffd\ufffd"_s;
        QTest::newRow("bytes that are no UTF-8")
            << QList<QByteArray>{"a\xff", "b"} << u"a\ufffdb"_s;
    }

    void text_of_pieces()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, text);
        PopupText filter;
        QString shown;
        for (const QByteArray &piece : pieces)
            shown += filter.feed(piece);
        shown += filter.feed(QByteArray(), true);
        QCOMPARE(shown, text);
    }

    void window_shape()
    {
        runExtCommandToPopup popup(recorder(), u"/bin/true"_s);
        QCOMPARE(popup.command, QStringList{u"/bin/true"_s});
        QCOMPARE(popup.windowTitle(), u"Tarnwick Qt Lite"_s);
        QCOMPARE(popup.size(), QSize(1000, 600));
        QVERIFY(!popup.parentWidget());
        auto *text = popup.findChild<QPlainTextEdit *>();
        QVERIFY(text);
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(text->font().family(), u"monospace"_s);
        const auto *buttons = popup.findChild<QDialogButtonBox *>();
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Close);
        QTRY_VERIFY(popup.ended());
        QCOMPARE(m_calls.size(), size_t(1));
        QCOMPARE(m_calls[0].code, 0);
        QCOMPARE(m_calls[0].status, QProcess::NormalExit);
    }

    // The output as it comes: a piece shows before its line is finished, the pieces
    // of a line join, the line ends are those of the worker, and the end is
    // reported with the script's own code after the last output.
    void output_as_it_comes()
    {
        const QString file = script(u"pieces.sh"_s, "printf 'first half '\n"
                                                    "sleep 0.4\n"
                                                    "printf 'second half\\n'\n"
                                                    "printf 'caf\\303'\n"
                                                    "sleep 0.3\n"
                                                    "printf '\\251\\r'\n"
                                                    "sleep 0.3\n"
                                                    "printf '\\nwindows\\r\\nmac\\rto stderr' >&2\n"
                                                    "sleep 0.3\n"
                                                    "printf '\\nlast, no line end'\n"
                                                    "exit 3\n");
        runExtCommandToPopup popup(recorder(), file);
        popup.show();
        QCOMPARE(override_shape(), static_cast<int>(Qt::WaitCursor));

        // The first piece is shown while the script sleeps; the user then selects it
        // and puts the text cursor at the start.
        QTRY_COMPARE(text_of(popup), u"first half "_s);
        QVERIFY(!popup.ended());
        auto *view = popup.findChild<QPlainTextEdit *>();
        QTextCursor selection(view->document());
        selection.setPosition(0);
        selection.setPosition(5, QTextCursor::KeepAnchor);
        view->setTextCursor(selection);

        QTRY_VERIFY_WITH_TIMEOUT(popup.ended(), 10000);
        QCOMPARE(text_of(popup), u"first half second half\n"
                                 u"caf\u00e9\n"
                                 u"windows\n"
                                 u"mac\n"
                                 u"to stderr\n"
                                 u"last, no line end\n"
                                 u"Returned exit code: 3\n"_s);
        QCOMPARE(view->textCursor().position(), view->document()->characterCount() - 1);
        QVERIFY(!view->textCursor().hasSelection());

        QCOMPARE(m_calls.size(), size_t(1));
        QCOMPARE(m_calls[0].window, &popup);
        QCOMPARE(m_calls[0].code, 3);
        QCOMPARE(m_calls[0].status, QProcess::NormalExit);
        QCOMPARE(m_calls[0].cursor, -1);
        QVERIFY(popup.isVisible());
    }

    // The status of our own executable reaches the callback unchanged, as the
    // conversion run's 1 does when a converter failed.
    void status_of_our_executable()
    {
        runExtCommandToPopup popup(recorder(), QStringLiteral(TW_EXE), {u"no_such_tool"_s});
        QTRY_VERIFY_WITH_TIMEOUT(popup.ended(), 10000);
        QCOMPARE(m_calls.size(), size_t(1));
        QCOMPARE(m_calls[0].code, 1);
        QCOMPARE(m_calls[0].status, QProcess::NormalExit);
        QVERIFY2(text_of(popup).startsWith(u"ERROR: Unexpected command 'no_such_tool'"_s),
                 qPrintable(text_of(popup)));
    }

    // Close while the script runs ends the script and what it started, reports the
    // end with the window still open, and the next Close closes it.
    void close_stops_the_run_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("killed");
        QTest::newRow("child and grandchild end on the request")
            << QByteArray("sleep 60 &\necho $! > \"$1\"\necho started\nwait\n") << -15 << false;
        QTest::newRow("both ignore the request")
            << QByteArray("trap '' TERM\nsleep 60 &\necho $! > \"$1\"\necho started\n"
                          "while :; do sleep 1; done\n")
            << -9 << true;
        QTest::newRow("the grandchild ignores the request")
            << QByteArray("(trap '' TERM; exec sleep 60) &\necho $! > \"$1\"\necho started\nwait\n")
            << -15 << false;
    }

    void close_stops_the_run()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(bool, killed);
        const QString pid_file = path(QString::fromLatin1(QTest::currentDataTag()) % u".pid"_s);
        QFile::remove(pid_file);
        const QString file = script(u"runs.sh"_s, body);
        runExtCommandToPopup popup(recorder(), file, {pid_file});
        QSignalSpy closed(&popup, &QDialog::finished);
        popup.open();
        QTRY_COMPARE(text_of(popup), u"started\n"_s);
        const qint64 grandchild = pid_in(pid_file);
        QVERIFY(grandchild > 0);

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(close_button(popup), Qt::LeftButton);
        const qint64 took = clock.elapsed();
        // The end is reported within the Close, and the window stays open to show it.
        QCOMPARE(m_calls.size(), size_t(1));
        QCOMPARE(m_calls[0].code, code);
        QCOMPARE(m_calls[0].status, QProcess::CrashExit);
        QCOMPARE(m_calls[0].cursor, -1);
        QVERIFY(text_of(popup).endsWith(u"Returned exit code: "_s % QString::number(code) % u'\n'));
        QVERIFY(popup.isVisible());
        QCOMPARE(closed.count(), 0);
        if (killed)
            QVERIFY2(took >= 1900, qPrintable(QString::number(took)));
        else
            QVERIFY2(took < 1900, qPrintable(QString::number(took)));
        QTRY_VERIFY(tw_test::process_ended(grandchild));

        QTest::mouseClick(close_button(popup), Qt::LeftButton);
        QVERIFY(!popup.isVisible());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(m_calls.size(), size_t(1));
    }

    // Escape and the title bar's close take the Close road: the first stops the
    // child and leaves the window open, the second closes it.
    void escape_and_title_bar_close_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("title bar") << false;
    }

    void escape_and_title_bar_close()
    {
        QFETCH(bool, escape);
        const QString file = script(u"sleeps.sh"_s, "echo started\nexec sleep 60\n");
        runExtCommandToPopup popup(recorder(), file);
        QSignalSpy closed(&popup, &QDialog::finished);
        popup.open();
        QTRY_COMPARE(text_of(popup), u"started\n"_s);
        const auto dismiss = [&popup, escape] {
            if (escape)
                QTest::keyClick(&popup, Qt::Key_Escape);
            else
                static_cast<QWidget &>(popup).close();
        };

        dismiss();
        QCOMPARE(m_calls.size(), size_t(1));
        QCOMPARE(m_calls[0].code, -15);
        QCOMPARE(m_calls[0].status, QProcess::CrashExit);
        QVERIFY(popup.isVisible());
        QCOMPARE(closed.count(), 0);

        dismiss();
        QVERIFY(!popup.isVisible());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(m_calls.size(), size_t(1));
    }

    // A program that cannot start is reported through the callback, from the
    // modal run, with the shell's status for it and the reason in the window.
    void command_that_cannot_start_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("code");
        QTest::newRow("missing") << u"missing"_s << 127;
        QTest::newRow("not executable") << u"plain"_s << 126;
        QTest::newRow("empty") << QString() << 127;
    }

    void command_that_cannot_start()
    {
        QFETCH(QString, program);
        QFETCH(int, code);
        QString file;
        if (program == u"plain"_s) {
            file = path(u"plain.txt"_s);
            QFile plain(file);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("not a program\n");
        } else if (!program.isEmpty()) {
            file = path(program);
        }
        runExtCommandToPopup popup(recorder(), file, {u"x"_s});
        // A Close pressed once the end is shown ends the modal run.
        bool pressed = false;
        QTimer::singleShot(300, &popup, [&popup, &pressed] {
            pressed = true;
            close_button(popup)->click();
        });
        QCOMPARE(popup.exec(), static_cast<int>(QDialog::Rejected));
        QVERIFY(pressed);

        QCOMPARE(m_calls.size(), size_t(1));
        QCOMPARE(m_calls[0].window, &popup);
        QCOMPARE(m_calls[0].code, code);
        QCOMPARE(m_calls[0].status, QProcess::CrashExit);
        QCOMPARE(m_calls[0].cursor, -1);
        const QString shown = text_of(popup);
        QVERIFY2(shown.startsWith(u"ERROR: Cannot start command '"_s % file % u" x': "_s),
                 qPrintable(shown));
        QVERIFY(shown.endsWith(u"Returned exit code: "_s % QString::number(code) % u'\n'));
    }

    // A window dropped while its child runs ends the child and its group and gives
    // the cursor back, without a callback into a window that is going.
    void window_dropped_while_running()
    {
        const QString pid_file = path(u"dropped.pid"_s);
        const QString file =
            script(u"dropped.sh"_s, "sleep 60 &\necho $! > \"$1\"\necho started\nwait\n");
        auto popup =
            std::make_unique<runExtCommandToPopup>(recorder(), file, QStringList{pid_file});
        QTRY_COMPARE(text_of(*popup), u"started\n"_s);
        const qint64 grandchild = pid_in(pid_file);
        QVERIFY(grandchild > 0);
        QCOMPARE(override_shape(), static_cast<int>(Qt::WaitCursor));
        popup.reset();
        QCOMPARE(m_calls.size(), size_t(0));
        QTRY_VERIFY(tw_test::process_ended(grandchild));
    }
};

QTEST_MAIN(TestRunExtCommandToPopup)
#include "test_runExtCommandToPopup_ui.moc"
