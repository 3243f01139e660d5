#pragma once

// A process's resident memory as the kernel counts it, for the benches that compare
// the application's memory with a bare window's.

#include <QByteArray>
#include <QFile>
#include <QString>

// VmRSS in KiB; -1 when the process is gone.
inline qint64 rssKiB(qint64 pid)
{
    using namespace Qt::StringLiterals;
    QFile f(u"/proc/%1/status"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}
