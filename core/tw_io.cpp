#include "core/tw_io.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tw_io {

void print_bytes(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void print_line(std::FILE *stream, const QString &line)
{
    print_bytes(stream, (line % u'\n').toUtf8());
}

void print_lines(std::FILE *stream, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += (line % u'\n').toUtf8();
    print_bytes(stream, bytes);
}

void flush_standard_streams()
{
    std::fflush(stdout);
    std::fflush(stderr);
}

SaveError::SaveError(const QString &path, const QString &reason)
    : TracedError(u"Cannot write '"_s % path % u"': "_s % reason), m_path(path), m_reason(reason)
{}

namespace {

// Copies the permission bits and the access and modification times of one file to
// another.
bool copy_attributes(const QString &from, const QString &to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    struct stat st {};
    if (::stat(src.constData(), &st) != 0)
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::chmod(dst.constData(), st.st_mode & 07777) == 0 &&
           ::utimensat(AT_FDCWD, dst.constData(), times, 0) == 0;
}

std::optional<QString> write_checked(const QString &path, const QByteArray &bytes, bool owner_only)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The permissions go on the temporary file before any byte is written, so a
    // secret never stands in a file that others can read, not even briefly.
    if (owner_only && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return u"cannot restrict its permissions"_s;
    }
    // Every write and the flush are checked before the commit: QSaveFile commits a
    // file whose buffered bytes never reached the disk (a full disk), so a check
    // after commit() would come when the old file is already gone. On any failure
    // the temporary file is dropped (the destructor removes it uncommitted).
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        QString reason = file.errorString();
        if (reason.isEmpty() || reason == u"Unknown error"_s)
            reason = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace

std::optional<QString> try_save_file(const QString &path, const QByteArray &bytes,
                                     const SaveOptions &options)
{
    if (options.backup && QFileInfo(path).isFile()) {
        const QString backup = path % u".bak"_s;
        QFile current(path);
        if (!current.open(QIODevice::ReadOnly))
            return u"cannot read it for its backup: "_s % current.errorString();
        const QByteArray old_bytes = current.readAll();
        if (current.error() != QFileDevice::NoError)
            return u"cannot read it for its backup: "_s % current.errorString();
        if (auto failed = write_checked(backup, old_bytes, options.owner_only))
            return u"cannot write its backup '"_s % backup % u"': "_s % *failed;
        if (!options.owner_only)
            copy_attributes(path, backup);
    }
    return write_checked(path, bytes, options.owner_only);
}

void save_file(const QString &path, const QByteArray &bytes, const SaveOptions &options)
{
    if (auto failed = try_save_file(path, bytes, options))
        throw SaveError(path, *failed);
}

Child::Child(ChildOptions options)
    : m_options(std::move(options)), m_process(std::make_unique<QProcess>())
{
    m_process->setProcessChannelMode(m_options.merge_channels ? QProcess::MergedChannels
                                                              : QProcess::SeparateChannels);
    if (!m_options.working_directory.isEmpty())
        m_process->setWorkingDirectory(m_options.working_directory);
    if (m_options.environment)
        m_process->setProcessEnvironment(*m_options.environment);
    const bool end_with_parent = m_options.end_with_parent;
    const pid_t parent = ::getpid();
    m_process->setChildProcessModifier([end_with_parent, parent] {
        ::setsid();
        if (end_with_parent) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The parent may have gone before the request took hold.
            if (::getppid() != parent)
                ::raise(SIGTERM);
        }
    });
}

Child::~Child()
{
    if (m_process->state() != QProcess::NotRunning)
        stop(1000);
}

bool Child::start(const QString &program, const QStringList &arguments)
{
    m_process->start(program, arguments,
                     m_options.write_stdin ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (!m_process->waitForStarted(-1))
        return false;
    m_group = m_process->processId();
    return true;
}

void Child::signal_group(int signal_number) const
{
    if (m_group <= 0)
        return;
    const auto group = static_cast<pid_t>(m_group);
    if (::kill(-group, signal_number) != 0 && errno == ESRCH)
        ::kill(group, signal_number);
}

void Child::stop(int grace_ms)
{
    if (m_group <= 0)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        signal_group(SIGTERM);
        if (!m_process->waitForFinished(grace_ms)) {
            signal_group(SIGKILL);
            m_process->waitForFinished(-1);
        }
    }
    // A grandchild that outlived the child is ended with it.
    if (::kill(-static_cast<pid_t>(m_group), 0) == 0)
        ::kill(-static_cast<pid_t>(m_group), SIGKILL);
}

int Child::status() const
{
    if (m_process->exitStatus() == QProcess::CrashExit) {
        const int signal_number = m_process->exitCode();
        return signal_number > 0 ? -signal_number : -SIGKILL;
    }
    return m_process->exitCode();
}

ChildResult run_child(const QString &program, const QStringList &arguments,
                      const RunOptions &options)
{
    ChildOptions child_options = options.child;
    child_options.write_stdin = child_options.write_stdin || !options.input.isEmpty();
    Child child(child_options);
    ChildResult result;
    if (!child.start(program, arguments)) {
        result.error = child.error_text();
        return result;
    }
    result.started = true;
    QProcess &p = child.process();
    if (child_options.write_stdin) {
        p.write(options.input);
        p.closeWriteChannel();
    }
    QDeadlineTimer deadline(options.timeout_ms < 0 ? QDeadlineTimer::Forever
                                                   : QDeadlineTimer(options.timeout_ms));
    while (p.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            result.timed_out = true;
            child.signal_group(SIGKILL);
            p.waitForFinished(-1);
            break;
        }
        const qint64 left =
            deadline.isForever() ? 1000 : std::min<qint64>(deadline.remainingTime(), 1000);
        p.waitForFinished(static_cast<int>(std::max<qint64>(left, 1)));
        result.out += p.readAllStandardOutput();
        result.err += p.readAllStandardError();
    }
    result.out += p.readAllStandardOutput();
    result.err += p.readAllStandardError();
    result.status = child.status();
    result.error = p.error() == QProcess::UnknownError ? QString() : p.errorString();
    return result;
}

} // namespace tw_io
