#include "core/tw_io.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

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

CopiedAttributes copy_attributes(const QString &from, const QString &to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    struct stat st {};
    if (::stat(src.constData(), &st) != 0)
        return CopiedAttributes::CannotRead;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::chmod(dst.constData(), st.st_mode & 07777) != 0 ||
        ::utimensat(AT_FDCWD, dst.constData(), times, 0) != 0)
        return CopiedAttributes::CannotSet;
    return CopiedAttributes::Done;
}

namespace {

// The reason of a failed write or flush. QSaveFile names none for some failures (a
// full disk seen at the flush); the system's error is the reason then.
QString write_failure(const QSaveFile &file)
{
    QString reason = file.errorString();
    if (reason.isEmpty() || reason == u"Unknown error"_s)
        reason = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return reason;
}

// Copies the file that is at `path` (if any) to "<path>.bak", through a save of its
// own, so that a failed backup never replaces a good one.
std::optional<QString> make_backup(const QString &path, bool owner_only)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const QString backup = path % u".bak"_s;
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly))
        return u"cannot read it for its backup: "_s % current.errorString();
    const QByteArray old_bytes = current.readAll();
    if (current.error() != QFileDevice::NoError)
        return u"cannot read it for its backup: "_s % current.errorString();
    if (auto failed = try_save_file(backup, old_bytes, {.owner_only = owner_only}))
        return u"cannot write its backup '"_s % backup % u"': "_s % *failed;
    if (!owner_only)
        copy_attributes(path, backup);
    return std::nullopt;
}

} // namespace

FileWriter::FileWriter(const QString &path, const SaveOptions &options)
    : m_path(path), m_options(options)
{}

// QSaveFile's destructor drops a temporary file that was not committed.
FileWriter::~FileWriter() = default;

std::optional<QString> FileWriter::open()
{
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_failure = m_file->errorString();
        return m_failure;
    }
    // The permissions go on the temporary file before any byte is written, so a
    // secret never stands in a file that others can read, not even briefly.
    if (m_options.owner_only &&
        !m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_file->cancelWriting();
        m_failure = u"cannot restrict its permissions"_s;
        return m_failure;
    }
    return std::nullopt;
}

void FileWriter::write(const QByteArray &bytes)
{
    if (m_failure || !m_file)
        return;
    if (m_file->write(bytes) != bytes.size()) {
        m_failure = write_failure(*m_file);
        m_file->cancelWriting();
    }
}

std::optional<QString> FileWriter::commit()
{
    if (!m_file)
        return u"it was not opened"_s;
    if (m_failure)
        return m_failure;
    // The flush is checked before the commit: QSaveFile commits a file whose
    // buffered bytes never reached the disk (a full disk), so a check after
    // commit() would come when the old file is already gone.
    if (!m_file->flush())
        m_failure = write_failure(*m_file);
    else if (m_options.backup)
        m_failure = make_backup(m_path, m_options.owner_only);
    if (m_failure) {
        m_file->cancelWriting();
        return m_failure;
    }
    if (!m_file->commit())
        m_failure = m_file->errorString();
    return m_failure;
}

std::optional<QString> try_save_file(const QString &path, const QByteArray &bytes,
                                     const SaveOptions &options)
{
    // The backup comes first, so that a file whose backup failed is not touched.
    if (options.backup) {
        if (auto failed = make_backup(path, options.owner_only))
            return failed;
    }
    FileWriter writer(path, {.owner_only = options.owner_only});
    if (auto failed = writer.open())
        return failed;
    writer.write(bytes);
    return writer.commit();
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
    if (!m_options.output_file.isEmpty())
        m_process->setStandardOutputFile(m_options.output_file);
    if (m_options.inherit_stdin)
        m_process->setInputChannelMode(QProcess::ForwardedInputChannel);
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

void signal_group(qint64 group, int signal_number)
{
    if (group <= 0)
        return;
    const auto leader = static_cast<pid_t>(group);
    // errno is kept for a signal handler's interrupted code.
    const int saved_errno = errno;
    if (::kill(-leader, signal_number) != 0 && errno == ESRCH)
        ::kill(leader, signal_number);
    errno = saved_errno;
}

bool group_alive(qint64 group)
{
    return group > 0 && ::kill(-static_cast<pid_t>(group), 0) == 0;
}

int start_failure_status(const QString &program)
{
    const bool found = program.contains(u'/') ? QFileInfo::exists(program)
                                              : !QStandardPaths::findExecutable(program).isEmpty();
    return found ? 126 : 127;
}

void Child::signal_group(int signal_number) const
{
    tw_io::signal_group(m_group, signal_number);
}

void Child::read_to_end(const std::function<void(const QByteArray &, bool)> &sink, int poll_ms,
                        qint64 piece)
{
    QProcess &p = *m_process;
    for (;;) {
        if (p.bytesAvailable() == 0 && !p.waitForReadyRead(poll_ms)) {
            if (p.state() == QProcess::NotRunning)
                break;
            continue;
        }
        sink(p.read(piece), false);
    }
    sink(p.readAll(), true);
    // A grandchild may hold the pipe open: the child's end is the end of the output.
    p.closeReadChannel(p.readChannel());
    p.waitForFinished(-1);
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
    if (group_alive(m_group))
        ::kill(-static_cast<pid_t>(m_group), SIGKILL);
}

BackgroundStop *BackgroundStop::start(std::unique_ptr<Child> child, int grace_ms, QObject *owner)
{
    if (!child || child->group() <= 0)
        return nullptr;
    if (child->process().state() == QProcess::NotRunning && !group_alive(child->group()))
        return nullptr;
    return new BackgroundStop(std::move(child), grace_ms, owner);
}

BackgroundStop::BackgroundStop(std::unique_ptr<Child> child, int grace_ms, QObject *owner)
    : QObject(owner), m_child(std::move(child))
{
    m_child->signal_group(SIGTERM);
    connect(&m_child->process(), &QProcess::finished, this, [this] { child_ended(); });
    QTimer::singleShot(grace_ms, this, [this] { grace_over(); });
    // The child may have ended before the connection was made.
    if (m_child->process().state() == QProcess::NotRunning)
        QTimer::singleShot(0, this, [this] { child_ended(); });
}

BackgroundStop::~BackgroundStop()
{
    // Whatever is left of the group (nothing, after a normal end) goes now.
    finish(1000);
}

qint64 BackgroundStop::group() const
{
    return m_child ? m_child->group() : 0;
}

void BackgroundStop::finish(int grace_ms)
{
    if (!m_child)
        return;
    m_child->stop(grace_ms);
    m_child.reset();
}

void BackgroundStop::child_ended()
{
    // A grandchild that ignores the request keeps the group until the kill. The
    // process object is not deleted inside its own signal: deleteLater() does it.
    if (!m_child || (!m_grace_over && group_alive(m_child->group())))
        return;
    deleteLater();
}

void BackgroundStop::grace_over()
{
    m_grace_over = true;
    if (!m_child)
        return;
    if (group_alive(m_child->group()))
        m_child->signal_group(SIGKILL);
    // After the kill the child's end comes soon, and child_ended() lets it go.
    if (m_child->process().state() == QProcess::NotRunning)
        deleteLater();
}

int Child::status(int unknown_signal) const
{
    if (m_process->exitStatus() == QProcess::CrashExit) {
        const int signal_number = m_process->exitCode();
        return signal_number > 0 ? -signal_number : -unknown_signal;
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
    // Only the channels that come to us through a pipe are read (Qt warns of others).
    const auto collect = [&] {
        if (child_options.output_file.isEmpty())
            result.out += p.readAllStandardOutput();
        if (!child_options.merge_channels)
            result.err += p.readAllStandardError();
    };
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
        collect();
    }
    collect();
    result.status = child.status();
    result.error = p.error() == QProcess::UnknownError ? QString() : p.errorString();
    return result;
}

} // namespace tw_io
