#pragma once

// One helper per job for the process's own input and output: printing lines,
// saving files, and running children. Every other module goes through these, so a
// rule about one of them (a flush, a checked write, a process group) lives once.

#include "core/tw_errors.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

namespace tw_io {

// ---- Lines -------------------------------------------------------------------

// Writes the text as UTF-8 followed by a line end, and flushes the stream, so that
// a parent that reads our output sees each line as it is printed.
void print_line(std::FILE *stream, const QString &line);
void print_lines(std::FILE *stream, const QStringList &lines);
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

// ---- Children ----------------------------------------------------------------

struct ChildOptions {
    // Standard error joined to standard output (the default), or kept apart.
    bool merge_channels = true;
    // The child is sent SIGTERM when the thread that started it ends, so that a
    // killed parent leaves no orphan writing on.
    bool end_with_parent = false;
    // Empty: the parent's working directory.
    QString working_directory;
    // Unset: the parent's environment.
    std::optional<QProcessEnvironment> environment;
    // Standard input open for writing.
    bool write_stdin = false;
};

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
    // SIGTERM to the group; after `grace_ms` without an end, SIGKILL to the group.
    // Waits for the child.
    void stop(int grace_ms = 2000);

    // The status the way a shell reports it: the exit code, or the signal negated
    // for a child that was killed.
    int status() const;

private:
    ChildOptions m_options;
    std::unique_ptr<QProcess> m_process;
    qint64 m_group = 0;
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
