#pragma once

// The modal window in which the first-run set-up runs a command tool: the child's
// output as it arrives, its end handed to the caller's callback, and a Close button
// that stops a running child before it closes the window.

#include <QByteArray>
#include <QDialog>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPlainTextEdit;

namespace tw_io {
class Child;
}

// The child's output as the window shows it: UTF-8 decoded across pieces (a
// character split between two pieces is joined again), and CR LF or a lone CR
// turned into LF, as the worker delivers its lines.
class PopupText {
public:
    // The text of one piece; at the end, what is left of an unfinished character too.
    QString feed(const QByteArray &bytes, bool at_end = false);

private:
    QByteArray m_pending; // the first bytes of a character that the next piece ends
    bool m_after_cr = false;
};

class runExtCommandToPopup : public QDialog {
    Q_OBJECT

public:
    // The window, the child's exit code (the signal negated when a signal ended it;
    // 127 or 126 when it could not start) and its exit status (CrashExit for a child
    // ended by a signal or never started).
    using DoneCallback =
        std::function<void(runExtCommandToPopup *window, int code, QProcess::ExitStatus status)>;

    // Builds the window, puts up the wait cursor and starts the program. The child
    // inherits our working directory and environment.
    runExtCommandToPopup(DoneCallback done_callback, const QString &program,
                         const QStringList &arguments = {});
    // A child still running is stopped with its group (no callback then).
    ~runExtCommandToPopup() override;

    // Adds the text at the end, whatever the user has selected, and shows the end.
    void append(const QString &text);
    // The Close button: stops a running child (its end is reported, the window
    // stays open), or closes the window once the child has ended. Escape and the
    // title bar's close come here too.
    void close();
    // Whether the child's end has been reported to the callback.
    bool ended() const { return m_ended; }
    // What the window shows: the child's output and the callback's text.
    QString text() const;

    // The program and its arguments.
    const QStringList command;
    const DoneCallback doneCallback;

protected:
    void reject() override;

private:
    void read_output();
    void child_finished();
    void start_failed();
    void report_end(int code, QProcess::ExitStatus status);
    void restore_cursor();

    QPlainTextEdit *m_text = nullptr;
    std::unique_ptr<tw_io::Child> m_child;
    PopupText m_output;
    bool m_cursor_set = false;
    bool m_ended = false;
    // Why the program could not start (empty when it started).
    QString m_start_error;
};
