#pragma once

// Reading and writing the files of a fixture. A file that cannot be read reads as
// "<missing>", so that a missing file never compares equal to an empty one; a file
// that cannot be written fails the test, naming the file.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

#include <sys/stat.h>

namespace tw_test {

inline QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

inline QString read_text(const QString &path)
{
    return QString::fromUtf8(read_bytes(path));
}

// Writes the file, making the folders on the way; false when it could not.
inline bool try_write_bytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush();
}

// Without bytes: an empty file.
inline void write_bytes(const QString &path, const QByteArray &bytes = {})
{
    QVERIFY2(try_write_bytes(path, bytes), qPrintable(QStringLiteral("cannot write ") + path));
}

inline void write_text(const QString &path, const QString &text)
{
    write_bytes(path, text.toUtf8());
}

// A shell script that only its owner may read, write and run; false when it could
// not be written.
inline bool try_write_script(const QString &path, const QByteArray &body)
{
    return try_write_bytes(path, "#!/bin/sh\n" + body) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The permission bits of the file, or -1 when there is none.
inline int mode_of(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Replaces every occurrence of `from`; false when there is none or the file cannot
// be rewritten.
inline bool replace_in_file(const QString &path, const QString &from, const QString &to)
{
    QString text = read_text(path);
    if (!text.contains(from))
        return false;
    text.replace(from, to);
    return try_write_bytes(path, text.toUtf8());
}

// Copies the files below `from` (hidden ones too) to the same places below `to`.
inline bool copy_tree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) ||
            !try_write_bytes(to + path.mid(from.size()), f.readAll()))
            return false;
    }
    return true;
}

} // namespace tw_test
