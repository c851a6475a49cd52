#pragma once

// Finding the processes that a test's children started in turn. Those run in
// sessions of their own, so neither the child's process group nor the child's end
// tells whether they are gone; their command lines do, since each names the
// test's own temporary folder.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace tw_test {

// The processes (other than this one) with an argument that holds `text`. A zombie
// has no command line left, so one that has ended is not among them.
inline QList<qint64> processes_with_argument(const QString &text)
{
    const QByteArray wanted = text.toUtf8();
    QList<qint64> found;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == ::getpid())
            continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        for (const QByteArray &arg : args) {
            if (arg.contains(wanted)) {
                found << pid;
                break;
            }
        }
    }
    return found;
}

// Waits until no process has an argument that holds `text`; false when some are
// still there after `timeout_ms`.
inline bool wait_for_no_process_with(const QString &text, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (!processes_with_argument(text).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Ends every process with an argument that holds `text`, so that a test that found
// one left over does not leave it to run on.
inline void kill_processes_with(const QString &text)
{
    for (const qint64 pid : processes_with_argument(text))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// True once the process is gone or only a zombie waiting for its parent.
inline bool process_ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace tw_test
