#pragma once

// What a test can see of a process it did not start itself (a grandchild, a child
// of the code under test): whether it is still running.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tw_test {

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
