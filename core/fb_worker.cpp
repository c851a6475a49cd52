/*
 * Runs external commands one at a time, each on its own thread, and turns what happens into bus
 * signals, tab switches and message boxes. The public calls all end in start(), which may refuse
 * the command, stops the worker before it, then connects and starts a new one. run() reads the
 * child's output and emits sig_data and sig_finished, which are queued to the runner's thread;
 * there external_command_finished() ends the wait cursor and reports the result. stop() is called
 * from outside the worker and shares the group id and the flags with run() under m_mutex, with
 * m_changed as the wake-up. The fb_worker functions forward to the runner held in the Store.
 */
#include "core/fb_worker.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The quiet mode's read size.
constexpr qint64 read_chunk = 16384;
// How long the worker blocks in one wait for output before it looks again.
constexpr int poll_ms = 100;

} // namespace

WorkerThread::WorkerThread(QStringList command_line, bool show, QObject *parent)
    : QThread(parent), command(std::move(command_line)), show_flag(show)
{}

// A QThread must not be destroyed while it runs, so the destructor blocks here until run() has
// returned.
WorkerThread::~WorkerThread()
{
    stop();
}

// run() calls this on both of its paths, failed start and end of output, before it emits
// sig_finished. It wakes a stop() that waits for the child to start or to end.
void WorkerThread::mark_child_done()
{
    QMutexLocker lock(&m_mutex);
    m_child_done = true;
    m_changed.wakeAll();
}

// Emits each complete line in `pending` and leaves the unfinished rest there for the next call.
// With "ab\r" and more to come, nothing is emitted, since the CR may belong to a CR LF; when
// "\ncd" follows, "ab\n" goes out and "cd" stays.
void WorkerThread::deliver_lines(QByteArray &pending, bool at_end)
{
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < pending.size()) {
        const char ch = pending[i];
        if (ch == '\n') {
            // Only whole lines are decoded, so a multi-byte character split between two reads is
            // complete by the time it is converted.
            emit sig_data(QString::fromUtf8(pending.mid(start, i - start)) % u'\n');
            start = ++i;
        } else if (ch == '\r') {
            // A CR at the end of what has come so far may be the first half of CR LF.
            if (i + 1 == pending.size() && !at_end)
                break;
            emit sig_data(QString::fromUtf8(pending.mid(start, i - start)) % u'\n');
            // CR LF is stepped over as one line end; a step of 1 would turn its LF into an extra
            // empty line.
            i += (i + 1 < pending.size() && pending[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // `start` is the beginning of the unfinished line, also after the early break, so the
    // held-back CR stays with its text.
    pending.remove(0, start);
    if (at_end && !pending.isEmpty()) {
        emit sig_data(QString::fromUtf8(pending));
        pending.clear();
    }
}

void WorkerThread::run()
{
    // Merged output, and a process group of its own, so that stop() reaches the
    // grandchildren too.
    tw_io::Child child;
    // value(0) gives an empty string for an empty list, so an empty command takes the failure path
    // below instead of an out-of-range access.
    const QString program = command.value(0);
    if (program.isEmpty() || !child.start(program, command.mid(1))) {
        const QString message = u"ERROR: Cannot start command '"_s % command.join(u' ') % u"': "_s %
                                (program.isEmpty() ? u"empty command"_s : child.error_text()) %
                                u'\n';
        mark_child_done();
        if (show_flag)
            emit sig_data(message);
        // In quiet mode the message takes the place of the output; in shown mode it has already
        // gone out as a line.
        emit sig_finished(tw_io::start_failure_status(program),
                          show_flag ? QVariant() : QVariant(message.toUtf8()), QVariant());
        return;
    }
    {
        // From here on stop() has a group to signal; until then it sees 0 and waits.
        QMutexLocker lock(&m_mutex);
        m_pgid = child.group();
        m_changed.wakeAll();
    }

    QByteArray pending;
    QByteArray collected;
    child.read_to_end(
        [&](const QByteArray &bytes, bool at_end) {
            if (show_flag) {
                pending += bytes;
                deliver_lines(pending, at_end);
            } else {
                collected += bytes;
            }
        },
        poll_ms, read_chunk);
    mark_child_done();

    // A stopped child reports -15 or -9, the signal that ended it negated.
    QMutexLocker lock(&m_mutex);
    // stop() sets m_killed from another thread, hence the lock around this read.
    const int rcode = child.status(m_killed ? SIGKILL : SIGTERM);
    lock.unlock();
    emit sig_finished(rcode, show_flag ? QVariant() : QVariant(collected), QVariant());
}

void WorkerThread::stop()
{
    // A thread in its very last steps already counts as not running, so wait() is still needed
    // before the caller may delete it.
    if (!isRunning()) {
        wait();
        return;
    }
    // The wait below is cut into 20 ms pieces so that isRunning() is looked at again even if no
    // wake-up comes.
    QMutexLocker lock(&m_mutex);
    // A child that is about to start is waited for, so that it does not escape.
    while (m_pgid == 0 && !m_child_done && isRunning())
        m_changed.wait(&m_mutex, QDeadlineTimer(20));
    // After a failed start the group id is still 0, and there is nothing to signal.
    if (m_pgid > 0 && !m_child_done) {
        m_terminated = true;
        tw_io::signal_group(m_pgid, SIGTERM);
        // One deadline covers the whole loop, so an early wake-up does not extend the 2 s.
        QDeadlineTimer deadline(2000);
        while (!m_child_done && !deadline.hasExpired())
            m_changed.wait(&m_mutex, deadline);
        // The child, or a grandchild that outlived it, is still there: kill them all.
        if (!m_child_done || tw_io::group_alive(m_pgid)) {
            // If the child has not ended, run() is held up in mark_child_done() until the mutex is
            // released, so it finds this flag set when it asks for the status.
            m_killed = true;
            tw_io::signal_group(m_pgid, SIGKILL);
        }
    }
    // run() needs the mutex to finish; waiting for the thread with it held would deadlock.
    lock.unlock();
    wait();
}

ExternalCommands::ExternalCommands(SigMan *bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    // Override cursors form a stack, so each push needs its own pop: start() pushes once per
    // accepted command and external_command_finished() pops once.
    push_wait_cursor = [] {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    };
    pop_wait_cursor = [] {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    };
}

ExternalCommands::~ExternalCommands()
{
    stop();
    Store store;
    // The Store entry is emptied before the worker is deleted, so that it does not go on naming a
    // deleted object.
    if (m_worker && store.service<WorkerThread>(u"worker_thread"_s) == m_worker.data())
        store.set(u"worker_thread"_s, Value());
    delete m_worker.data();
}

void ExternalCommands::stop()
{
    if (m_worker)
        m_worker->stop();
}

// The bus given to the constructor comes first; otherwise the Store is asked at each call. With
// neither, the signal is dropped.
void ExternalCommands::emit_bus(const QString &signal_name, const QVariantList &args)
{
    SigMan *bus = m_bus ? m_bus : Store().sigman();
    if (!bus)
        return;
    // Called from the event loop, where nothing may be thrown.
    try {
        bus->emit_signal(signal_name, args);
    } catch (...) {
        bus->report_failure(std::current_exception());
    }
}

// Only the second word counts: a line of one word gives an empty name and is not a database
// command.
bool ExternalCommands::is_database_command(const QStringList &command)
{
    const QString name = command.value(1);
    return name == u"build_tables" || name == u"diff_index";
}

bool ExternalCommands::database_command_running() const
{
    return m_worker && m_worker->isRunning() && is_database_command(m_worker->command);
}

bool ExternalCommands::run_external_command(const QStringList &command)
{
    return run_external_command_quiet(command, true);
}

bool ExternalCommands::run_external_command(const QStringList &command, Finished on_finished)
{
    return start(Command{command, true, QString(), QVariant(), std::move(on_finished)});
}

bool ExternalCommands::run_external_command_binary(const QStringList &command,
                                                   const QString &sig_finished,
                                                   const QVariant &aux_data)
{
    return run_external_command_quiet(command, false, sig_finished, aux_data);
}

bool ExternalCommands::run_external_command_quiet(const QStringList &command_line, bool show_flag,
                                                  const QString &sig_finished,
                                                  const QVariant &aux_data)
{
    return start(Command{command_line, show_flag, sig_finished, aux_data, {}});
}

// The refusal comes first, before the cursor, the tabs or the running worker are touched. A
// running worker is then stopped synchronously, so this call can block for the grace period that
// stop() allows.
bool ExternalCommands::start(Command request)
{
    const bool show_flag = request.show_flag;
    if (!is_database_command(request.line) && database_command_running()) {
        // m_worker is not null here, because database_command_running() has just checked it.
        const QString text = fb_worker::refused_text(request.line, m_worker->command);
        if (!store_hooks::msgWarn(text))
            tw_io::print_line(stderr, QString(text).replace(u"<br>"_s, u" "_s));
        return false;
    }
    // Each command keeps its own values until its completion has been handled.
    const auto command = std::make_shared<const Command>(std::move(request));
    if (push_wait_cursor)
        push_wait_cursor();
    if (show_flag) {
        store_hooks::setTabVisible(MT::Results, true);
        store_hooks::selectTab(MT::Results);
        emit_bus(QString::fromUtf16(core_signals::sig_clear_results), {});
    }
    emit_bus(QString::fromUtf16(core_signals::sig_search_results),
             {QString(u"Starting command: "_s % command->line.join(u' '))});

    // The old worker's completion is only queued by this, so its status text and any failure box
    // come after the "Starting command" text of the new one.
    if (m_worker && m_worker->isRunning())
        m_worker->stop();
    // The replaced worker has ended; its completion is already queued and carries
    // everything that its handling needs.
    if (m_worker)
        m_worker->deleteLater();

    // The worker has no parent: it is deleted by deleteLater() when the next command replaces it,
    // or by the runner's destructor.
    auto *worker = new WorkerThread(command->line, show_flag);
    m_worker = worker;
    Store().set_service(u"worker_thread"_s, worker);

    if (show_flag) {
        QObject::connect(worker, &WorkerThread::sig_data, this, [this](const QString &line) {
            emit_bus(QString::fromUtf16(core_signals::sig_addto_results), {line});
        });
    }
    // This connection is made before the one below, and slots run in connection order, so the
    // status text precedes the failure box and the completion signal.
    QObject::connect(worker, &WorkerThread::sig_finished, this, [this](int rcode) {
        emit_bus(QString::fromUtf16(core_signals::sig_search_results),
                 {QString(u"Command completed with exit code "_s % QString::number(rcode))});
    });
    QObject::connect(
        worker, &WorkerThread::sig_finished, this,
        [this, command](int rcode, const QVariant &output, const QVariant &error_output) {
            external_command_finished(*command, rcode, output, error_output);
        });
    // Started only after the connections are made, or the signals of a command that fails at once
    // could be lost.
    worker->start();
    return true;
}

void ExternalCommands::external_command_finished(const Command &command, int rcode,
                                                 const QVariant &output,
                                                 const QVariant &error_output)
{
    // The cursor is restored first, so that the failure box does not appear under the wait cursor.
    if (pop_wait_cursor)
        pop_wait_cursor();
    // A negative code counts too, so a command that ended by a stop with -15 also gets the box.
    if (rcode != 0)
        store_hooks::msgCritical(fb_worker::failure_text(command.line, rcode, output));
    if (!command.sig_finished.isEmpty()) {
        // The inner list is wrapped in a QVariant so that it arrives as one argument: the receiver
        // gets two, the exit code and the list of three.
        emit_bus(command.sig_finished,
                 {rcode, QVariant(QVariantList{command.aux_data, output, error_output})});
    }
    if (!command.on_finished)
        return;
    // Called from the event loop, where nothing may be thrown.
    try {
        command.on_finished(rcode);
    } catch (...) {
        if (SigMan *bus = m_bus ? m_bus : Store().sigman())
            bus->report_failure(std::current_exception());
    }
}

namespace fb_worker {

namespace {

// The Store is asked at every call and no pointer is kept, so the functions below follow whichever
// runner it holds at that time.
ExternalCommands &runner()
{
    ExternalCommands *commands = Store().commands();
    if (!commands)
        throw TracedError(u"no command runner: the process's services are not started"_s);
    return *commands;
}

} // namespace

bool run_external_command(const QStringList &command)
{
    return runner().run_external_command(command);
}

bool run_external_command(const QStringList &command, ExternalCommands::Finished on_finished)
{
    return runner().run_external_command(command, std::move(on_finished));
}

bool run_external_command_binary(const QStringList &command, const QString &sig_finished,
                                 const QVariant &aux_data)
{
    return runner().run_external_command_binary(command, sig_finished, aux_data);
}

QString refused_text(const QStringList &command, const QStringList &running)
{
    return u"A database command is running:<br><br>&nbsp;&nbsp;"_s %
           running.join(u' ').toHtmlEscaped() % u"<br><br>The command<br><br>&nbsp;&nbsp;"_s %
           command.join(u' ').toHtmlEscaped() %
           u"<br><br>was not started. Try again when the database command has ended."_s;
}

// An invalid `output`, as shown mode delivers it, reads "None"; empty but valid output gives an
// empty text instead.
QString failure_text(const QStringList &command, int rcode, const QVariant &output)
{
    // The box shows rich text: the values are escaped and the lines broken with
    // <br>, or the command's output would run together and its markup be lost.
    const QString stdout_text =
        output.isValid() ? QString::fromUtf8(output.toByteArray()) : u"None"_s;
    const QStringList lines = {
        u"ERROR: External command failed, exit code: "_s % QString::number(rcode),
        u"Command: "_s % command.join(u' '),
        QString(),
        u"Stdout: "_s % stdout_text,
        QString(),
        u"None"_s,
    };
    QStringList html;
    // Escaping has to come before the line feeds are replaced, or the inserted breaks would be
    // escaped as well and show as text.
    for (const QString &line : lines)
        html << line.toHtmlEscaped().replace(u'\n', u"<br>"_s);
    return html.join(u"<br>"_s);
}

} // namespace fb_worker
