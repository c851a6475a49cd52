#pragma once

// A folder on a disk of a few KiB of its own, for the tests of what the program
// does when the disk fills up: a tmpfs mounted over the folder and, on request,
// filled to the last page, after which every write into it fails with "No space
// left on device" as a full disk's does.
//
// The mount needs root (CI runs the tests as root). A test run by another user gets
// it in a user and mount namespace of the test process's own (what `unshare -Urm`
// gives a shell), which the children started afterwards share; the kernel allows
// that only to a process that has no second thread yet, so a test takes its disk
// before it starts any. Where neither can be had, the folder stays an ordinary one
// and a full disk is a file-size limit on this process, which the children started
// while it holds inherit: every write of a byte past the limit then fails too (with
// "File too large"), wherever the file is. A test that gets none of the three fails.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tw_test {

class TinyDisk {
public:
    enum class Kind { None, Tmpfs, FileSizeLimit };

    // Makes the folder when it is missing and mounts a disk of `kib` KiB over it.
    explicit TinyDisk(const QString &dir, int kib = 16) : m_path(QDir::cleanPath(dir)), m_kib(kib)
    {
        QDir().mkpath(m_path);
        if (mount_tmpfs()) {
            m_kind = Kind::Tmpfs;
            return;
        }
        m_error = QStringLiteral("cannot mount a tmpfs on ") + m_path + QStringLiteral(": ") +
                  QString::fromLocal8Bit(std::strerror(errno));
        if (enter_own_namespace() && mount_tmpfs()) {
            m_kind = Kind::Tmpfs;
            return;
        }
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
            m_saved_limit = limit;
            m_kind = Kind::FileSizeLimit;
        }
    }
    ~TinyDisk()
    {
        free();
        if (m_kind == Kind::Tmpfs)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool ok() const { return m_kind != Kind::None; }
    Kind kind() const { return m_kind; }
    // Why there is no disk, for the failure message.
    QString error() const { return m_error; }
    QString path() const { return m_path; }

    // What a write on the full disk fails with.
    QString full_reason() const
    {
        return QString::fromLocal8Bit(std::strerror(m_kind == Kind::Tmpfs ? ENOSPC : EFBIG));
    }

    // Takes up the space that is left but `leave_bytes` (rounded down to whole pages
    // on a tmpfs), with a hidden file that the readers of book files pass over. The
    // files written before stay as they are.
    bool fill(qint64 leave_bytes = 0)
    {
        if (m_kind == Kind::FileSizeLimit) {
            // The signal that a write past the limit raises would end the writer: it
            // is ignored, so that the write fails as a full disk's does (an ignored
            // signal stays ignored in the children).
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = m_saved_limit;
            limit.rlim_cur = static_cast<rlim_t>(leave_bytes);
            m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            return m_limited;
        }
        if (m_kind != Kind::Tmpfs)
            return false;
        const QByteArray filler = QFile::encodeName(m_path + QStringLiteral("/.fill"));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const QByteArray page(4096, '\0');
        while (free_bytes() - page.size() >= leave_bytes) {
            if (::write(fd, page.constData(), static_cast<size_t>(page.size())) != page.size())
                break;
        }
        ::close(fd);
        return free_bytes() <= leave_bytes + page.size();
    }

    // Gives back the space that fill() took.
    void free()
    {
        if (m_kind == Kind::Tmpfs) {
            ::unlink(QFile::encodeName(m_path + QStringLiteral("/.fill")).constData());
        } else if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_saved_limit);
            m_limited = false;
        }
    }

    // The disk mounted read-only, or writable again. Without a mount the folder's
    // write permissions are taken away, which only stops a user other than root.
    bool set_read_only(bool read_only)
    {
        const QByteArray native = QFile::encodeName(m_path);
        if (m_kind == Kind::Tmpfs) {
            unsigned long flags = MS_REMOUNT;
            if (read_only)
                flags |= MS_RDONLY;
            return ::mount(nullptr, native.constData(), nullptr, flags, options().constData()) == 0;
        }
        if (read_only && ::geteuid() == 0)
            return false;
        return ::chmod(native.constData(), read_only ? 0555 : 0755) == 0;
    }

private:
    QByteArray options() const { return "size=" + QByteArray::number(m_kib) + "k,mode=0755"; }

    bool mount_tmpfs() const
    {
        return ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0,
                       options().constData()) == 0;
    }

    qint64 free_bytes() const
    {
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(m_path).constData(), &st) != 0)
            return 0;
        return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
    }

    // This process as root of a user namespace of its own, with a mount namespace of
    // its own, where it may mount a tmpfs. Once per process: a second namespace would
    // hide the disks of the first.
    static bool enter_own_namespace()
    {
        static const bool entered = [] {
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return false;
            const auto write = [](const char *file, const QByteArray &text) {
                QFile f(QString::fromLatin1(file));
                return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
            };
            return write("/proc/self/setgroups", "deny") &&
                   write("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") &&
                   write("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1");
        }();
        return entered;
    }

    QString m_path;
    int m_kib = 16;
    Kind m_kind = Kind::None;
    QString m_error;
    struct rlimit m_saved_limit {};
    bool m_limited = false;
};

} // namespace tw_test
