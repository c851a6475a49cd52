#include "core/runExtCommandToPopup_ui.h"

#include "core/Store.h"
#include "core/tw_constants.h"
#include "core/tw_io.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QFont>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The Close button's wait for a child that was asked to end, as the worker waits.
constexpr int stop_grace_ms = 2000;

// How many bytes at the end of `data` begin a UTF-8 character that has not been
// finished yet; 0 when the last character is whole (or no valid start at all).
qsizetype unfinished_tail(const QByteArray &data)
{
    const qsizetype size = data.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(data[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its start lies further back
        const qsizetype length = (byte & 0xE0) == 0xC0   ? 2
                                 : (byte & 0xF0) == 0xE0 ? 3
                                 : (byte & 0xF8) == 0xF0 ? 4
                                                         : 1;
        return length > back ? back : 0;
    }
    return 0;
}

QString window_title()
{
    if (const Const *constants = Store().constants())
        return constants->TW_Short_Title;
    return Const().TW_Short_Title;
}

} // namespace

QString PopupText::feed(const QByteArray &bytes, bool at_end)
{
    QByteArray data = m_pending + bytes;
    m_pending.clear();
    if (!at_end) {
        const qsizetype keep = unfinished_tail(data);
        m_pending = data.right(keep);
        data.chop(keep);
    }
    const QString decoded = QString::fromUtf8(data);
    QString text;
    text.reserve(decoded.size());
    for (const QChar ch : decoded) {
        if (ch == u'\r') {
            text += u'\n';
            m_after_cr = true;
            continue;
        }
        // The LF of a CR LF whose CR ended the previous piece is already given.
        if (ch != u'\n' || !m_after_cr)
            text += ch;
        m_after_cr = false;
    }
    return text;
}

runExtCommandToPopup::runExtCommandToPopup(DoneCallback done_callback, const QString &program,
                                           const QStringList &arguments)
    : QDialog(nullptr), command(QStringList{program} + arguments),
      doneCallback(std::move(done_callback))
{
    setWindowTitle(window_title());
    resize(1000, 600);

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = m_text->font();
    font.setFamily(u"monospace"_s);
    m_text->setFont(font);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &runExtCommandToPopup::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);

    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_cursor_set = true;

    // A run started by the program that waits for it must not outlive that program.
    m_child = std::make_unique<tw_io::Child>(tw_io::ChildOptions{.end_with_parent = true});
    QProcess &process = m_child->process();
    connect(&process, &QProcess::readyReadStandardOutput, this, &runExtCommandToPopup::read_output);
    connect(&process, &QProcess::finished, this, &runExtCommandToPopup::child_finished);
    if (!m_child->start(program, arguments)) {
        // Reported from the event loop, so that the callback never meets a window
        // whose maker has not got it back yet.
        m_start_error = program.isEmpty() ? u"empty command"_s : m_child->error_text();
        QTimer::singleShot(0, this, &runExtCommandToPopup::start_failed);
    }
}

runExtCommandToPopup::~runExtCommandToPopup()
{
    // The child's end would otherwise reach a window that is half gone.
    QObject::disconnect(&m_child->process(), nullptr, this, nullptr);
    if (m_child->process().state() != QProcess::NotRunning)
        m_child->stop(stop_grace_ms);
    restore_cursor();
}

void runExtCommandToPopup::append(const QString &text)
{
    // A cursor of its own: the user's selection and text cursor stay untouched
    // until the view is moved to the end.
    QTextCursor end(m_text->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    m_text->setTextCursor(end);
    m_text->ensureCursorVisible();
}

QString runExtCommandToPopup::text() const
{
    return m_text->toPlainText();
}

void runExtCommandToPopup::close()
{
    if (m_child->process().state() != QProcess::NotRunning) {
        // The whole group, so that what the child started ends with it. The end is
        // reported within the stop, and the window stays open to show it.
        m_child->stop(stop_grace_ms);
        return;
    }
    if (!m_ended) {
        // An end not yet reported (a start failure still queued): report it first,
        // as for a stopped child, so that the caller never goes without a code.
        if (m_start_error.isEmpty())
            child_finished();
        else
            start_failed();
        return;
    }
    QDialog::reject();
}

void runExtCommandToPopup::reject()
{
    // Escape and the title bar's close would end the modal run with the child still
    // running and no end reported; the caller reads the exit code afterwards.
    close();
}

void runExtCommandToPopup::read_output()
{
    const QString text = m_output.feed(m_child->process().readAllStandardOutput());
    if (!text.isEmpty())
        append(text);
}

void runExtCommandToPopup::child_finished()
{
    read_output();
    const QString rest = m_output.feed(QByteArray(), true);
    if (!rest.isEmpty())
        append(rest);
    report_end(m_child->status(), m_child->process().exitStatus());
}

void runExtCommandToPopup::start_failed()
{
    if (m_ended)
        return;
    append(u"ERROR: Cannot start command '"_s % command.join(u' ') % u"': "_s % m_start_error %
           u'\n');
    report_end(tw_io::start_failure_status(command.value(0)), QProcess::CrashExit);
}

void runExtCommandToPopup::report_end(int code, QProcess::ExitStatus status)
{
    if (m_ended)
        return;
    m_ended = true;
    restore_cursor();
    if (doneCallback)
        doneCallback(this, code, status);
}

void runExtCommandToPopup::restore_cursor()
{
    if (!m_cursor_set)
        return;
    m_cursor_set = false;
    QGuiApplication::restoreOverrideCursor();
}
