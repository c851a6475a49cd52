#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

#include <functional>
#include <memory>

class SigMan;

// Runs one external command: starts the child in a process group of its own,
// reads its merged output to the end and reports it. Shown mode delivers the
// output line by line as UTF-8 text (CR LF, CR and LF each end a line and arrive as
// LF); quiet mode collects the bytes. The worker runs no event loop: its signals
// reach the GUI thread through that thread's queue.
class WorkerThread : public QThread {
    Q_OBJECT

public:
    WorkerThread(QStringList command, bool show_flag, QObject *parent = nullptr);
    ~WorkerThread() override;

    // Ends the command's whole process tree: terminate the group, wait up to 2 s for
    // the child, then kill the group when anything of it is left; then waits for
    // run() to return, which it does once the completion has been emitted.
    // Called from the GUI thread.
    void stop();

    const QStringList command;
    const bool show_flag;

signals:
    // One line of output with its line end (a last line may have none).
    void sig_data(const QString &line);
    // The exit code, the collected output (bytes in quiet mode, nothing in shown
    // mode) and the error output (always nothing: it is merged into the output).
    void sig_finished(int rcode, const QVariant &output, const QVariant &error_output);

protected:
    void run() override;

private:
    void deliver_lines(QByteArray &pending, bool at_end);
    void mark_child_done();

    QMutex m_mutex;
    QWaitCondition m_changed;
    qint64 m_pgid = 0;         // the child's process group, once started
    bool m_child_done = false; // the child has ended or could not start
    bool m_killed = false;
    bool m_terminated = false;
};

// The external-command runner of the application: one command at a time, each on a
// worker thread of its own, with the wait cursor, the Command Output tab, the
// status texts, the failure box and the completion signal on the GUI thread.
class ExternalCommands : public QObject {
    Q_OBJECT

public:
    // The bus to emit on; the Store member "sigman" when none is given. The
    // process's runner is made by Services and held as the Store member "commands".
    explicit ExternalCommands(SigMan *bus = nullptr, QObject *parent = nullptr);
    // Stops a running command and clears the Store member "worker_thread" when it
    // names this runner's worker.
    ~ExternalCommands() override;

    // Each returns false, having started nothing, when it refuses the command: a
    // command that is not a database command while a database command runs (see
    // is_database_command) gets a warning box instead. Stopping a table build to
    // play or engrave something would leave the user's database half rebuilt, so a
    // media command waits for the user instead; a database command still replaces
    // whatever runs, as one rebuild replaces another.
    // Shown mode: the output goes line by line to the Command Output tab.
    bool run_external_command(const QStringList &command);
    // As above; `on_finished` gets the exit code on the GUI thread once the command
    // has ended and its end has been reported (after the failure box), so that a
    // caller can chain a second command to the first one's success. A command that
    // a later one replaced also ends this way, with the code of its stop.
    using Finished = std::function<void(int rcode)>;
    bool run_external_command(const QStringList &command, Finished on_finished);
    // Quiet mode: the output is collected and the bus signal sig_finished gets the
    // exit code and the list of aux_data, the output bytes and nothing.
    bool run_external_command_binary(const QStringList &command, const QString &sig_finished,
                                     const QVariant &aux_data = QVariant());
    bool run_external_command_quiet(const QStringList &command, bool show_flag,
                                    const QString &sig_finished = QString(),
                                    const QVariant &aux_data = QVariant());

    // A command line of the table builder or the index comparison tool (the raw-index
    // conversion is the builder's "--convert_raw"): its second word, the command
    // name, is "build_tables" or "diff_index".
    static bool is_database_command(const QStringList &command);
    // Whether the latest command is a database command that has not ended yet.
    bool database_command_running() const;

    // The worker of the latest command (also the Store member "worker_thread").
    WorkerThread *worker_thread() const { return m_worker; }
    // Stops a running worker, as the application does when it quits.
    void stop();

    // The wait cursor; by default the override cursor of a GUI application (nothing
    // happens in a core application). Tests count the calls instead.
    std::function<void()> push_wait_cursor;
    std::function<void()> pop_wait_cursor;

private:
    struct Command {
        QStringList line;
        bool show_flag = false;
        QString sig_finished;
        QVariant aux_data;
        Finished on_finished;
    };

    bool start(Command request);
    void external_command_finished(const Command &command, int rcode, const QVariant &output,
                                   const QVariant &error_output);
    void emit_bus(const QString &signal_name, const QVariantList &args);

    SigMan *m_bus = nullptr;
    QPointer<WorkerThread> m_worker;
};

// The runner's operations on the process's runner (the Store member "commands"),
// for the FB utilities to forward; a TracedError when the process has none.
namespace fb_worker {
// False when the runner refused the command (see ExternalCommands).
bool run_external_command(const QStringList &command);
bool run_external_command(const QStringList &command, ExternalCommands::Finished on_finished);
bool run_external_command_binary(const QStringList &command, const QString &sig_finished,
                                 const QVariant &aux_data = QVariant());
// The text of the failure box for a command that ended with a code other than 0.
QString failure_text(const QStringList &command, int rcode, const QVariant &output);
// The text of the warning box for a command refused while a database command runs.
QString refused_text(const QStringList &command, const QStringList &running);
} // namespace fb_worker
