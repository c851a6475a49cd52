#pragma once

// One helper per job for the process's own input and output: printing lines,
// saving files, and running children. Every other module goes through these, so a
// rule about one of them (a flush, a checked write, a process group) lives once.

#include "core/tw_errors.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

class QSaveFile;

namespace tw_io {

// ---- Lines -------------------------------------------------------------------

// Writes the text as UTF-8 followed by a line end, and flushes the stream, so that
// a parent that reads our output sees each line as it is printed.
void print_line(std::FILE *stream, const QString &line);
void print_lines(std::FILE *stream, const QStringList &lines);
// A line on standard output or standard error.
inline void out_line(const QString &line)
{
    print_line(stdout, line);
}
inline void err_line(const QString &line)
{
    print_line(stderr, line);
}
// Writes bytes as they are (no line end added) and flushes.
void print_bytes(std::FILE *stream, const QByteArray &bytes);
// Flushes both standard streams (before a child inherits them, or before exit).
void flush_standard_streams();

// ---- Saving files ------------------------------------------------------------

struct SaveOptions {
    // Mode 0600 on the new file, set before its first byte is written.
    bool owner_only = false;
    // Copy the file that is there to "<path>.bak" first (same checks, same mode
    // rule; its times and permission bits taken from the old file).
    bool backup = false;
};

// A file that could not be saved. The text names the file and the reason.
class SaveError : public TracedError {
public:
    SaveError(const QString &path, const QString &reason);
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Writes `bytes` to `path` through a temporary file that is renamed into place
// only when every write and the flush succeeded; after any failure the temporary
// file is dropped and the old file stays as it was. Returns the reason on failure
// (nothing on success). The ".bak" copy, when asked for, is written the same way,
// so a failed backup never replaces a good one.
std::optional<QString> try_save_file(const QString &path, const QByteArray &bytes,
                                     const SaveOptions &options = {});
// As try_save_file, raising SaveError ("Cannot write '<path>': <reason>").
void save_file(const QString &path, const QByteArray &bytes, const SaveOptions &options = {});

// Copies the permission bits and the access and modification times of one file (or
// folder) to another, so that a copy looks as old as what it was made from.
enum class CopiedAttributes { Done, CannotRead, CannotSet };
CopiedAttributes copy_attributes(const QString &from, const QString &to);

// The same save for a writer that makes its content as it goes: open() first (so a
// file that cannot be written is found before the work), write() any number of
// times, commit() at the end. Nothing replaces the old file before commit(); a
// writer dropped without one leaves the old file as it was.
class FileWriter {
public:
    explicit FileWriter(const QString &path, const SaveOptions &options = {});
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // Creates the temporary file. Returns the reason on failure.
    std::optional<QString> open();
    // A failed write is remembered; commit() then reports it and keeps the old file.
    void write(const QByteArray &bytes);
    // The backup (when asked for), the flush and the rename into place. Returns the
    // reason on failure (also a write's, or a missing open()).
    std::optional<QString> commit();

private:
    QString m_path;
    SaveOptions m_options;
    std::unique_ptr<QSaveFile> m_file;
    std::optional<QString> m_failure;
};

// ---- Children ----------------------------------------------------------------

// Every member has an initialiser of its own, so that a designated initialiser
// ({.end_with_parent = true}) may leave any of them out without a warning.
struct ChildOptions {
    // Standard error joined to standard output (the default), or kept apart.
    bool merge_channels = true;
    // The child is sent SIGTERM when the thread that started it ends, so that a
    // killed parent leaves no orphan writing on.
    bool end_with_parent = false;
    // Empty: the parent's working directory.
    QString working_directory{};
    // Unset: the parent's environment.
    std::optional<QProcessEnvironment> environment{};
    // Standard input open for writing.
    bool write_stdin = false;
    // Empty: standard output comes to us through a pipe. Else the file it goes to
    // (with merged channels, standard error too).
    QString output_file{};
    // Standard input that of the parent, as a program started from a terminal has
    // it, instead of a pipe that is closed at once.
    bool inherit_stdin = false;
};

// Sends a signal to a process group; to the process alone when it leads no group
// (its setsid failed), so that a stop never waits for nothing. Nothing for a group
// of 0 or less. Safe in a signal handler.
void signal_group(qint64 group, int signal_number);
// Whether any process of the group is left.
bool group_alive(qint64 group);
// The status of a command that could not be started, as a shell reports it: 127
// when the program is not there, 126 when it is there but cannot be run.
int start_failure_status(const QString &program);

// A child process of our own: a program and an argument list (never a shell
// string), started as the leader of a session and process group of its own, so
// that a stop reaches every process it starts in turn.
class Child {
public:
    explicit Child(ChildOptions options = {});
    // A child still running when its owner goes is stopped with its group.
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Starts the program and waits until it runs. False when it could not start;
    // error_text() then says why.
    bool start(const QString &program, const QStringList &arguments);
    QProcess &process() { return *m_process; }
    // The process group (the child's pid), or 0 before a start.
    qint64 group() const { return m_group; }
    QString error_text() const { return m_process->errorString(); }

    // Sends a signal to the child's group; to the child alone if it leads no group.
    void signal_group(int signal_number) const;
    // Hands the child's output (the merged output, or standard output) to `sink` as
    // it arrives, in pieces of at most `piece` bytes, looking every `poll_ms` whether
    // the child has ended; the last call has `at_end` set (its bytes may be empty).
    // Returns once the child has ended and its output is read.
    void read_to_end(const std::function<void(const QByteArray &bytes, bool at_end)> &sink,
                     int poll_ms = 100, qint64 piece = 16384);
    // SIGTERM to the group; after `grace_ms` without an end, SIGKILL to the group.
    // Waits for the child.
    void stop(int grace_ms = 2000);

    // The status the way a shell reports it: the exit code, or the signal negated
    // for a child that was killed (`unknown_signal` when the signal is not known).
    int status(int unknown_signal = SIGKILL) const;

private:
    ChildOptions m_options;
    std::unique_ptr<QProcess> m_process;
    qint64 m_group = 0;
};

// Ends a child without waiting for it, for the GUI thread: SIGTERM to its group at
// once, SIGKILL to the group after `grace_ms` when anything of it is left, and the
// child reaped by the event loop when it ends (no zombie stays behind). A program
// asked to end first can save its state, which a kill at once would lose. The object
// deletes itself once the group is gone; deleting it earlier (its owner goes, or
// finish() is called at exit) completes the stop at once, waiting as Child::stop()
// does.
class BackgroundStop : public QObject {
public:
    // Nothing is made for a child that never started or whose group is gone already.
    static BackgroundStop *start(std::unique_ptr<Child> child, int grace_ms, QObject *owner);
    ~BackgroundStop() override;
    BackgroundStop(const BackgroundStop &) = delete;
    BackgroundStop &operator=(const BackgroundStop &) = delete;

    // Completes the stop now: the child gets `grace_ms` more, then the kill.
    void finish(int grace_ms);
    qint64 group() const;

private:
    BackgroundStop(std::unique_ptr<Child> child, int grace_ms, QObject *owner);
    void child_ended();
    void grace_over();

    std::unique_ptr<Child> m_child;
    bool m_grace_over = false;
};

struct ChildResult {
    bool started = false;
    bool timed_out = false;
    // As Child::status(); -1 when it never started.
    int status = -1;
    QByteArray out;
    QByteArray err;
    QString error;
};

struct RunOptions {
    RunOptions() { child.merge_channels = false; }
    ChildOptions child;
    // The child and its group are killed after this long; -1 waits forever.
    int timeout_ms = -1;
    QByteArray input;
};

// Runs a child to its end and collects its output.
ChildResult run_child(const QString &program, const QStringList &arguments,
                      const RunOptions &options = {});

} // namespace tw_io
