#pragma once

// The processes of this user whose working folder lies inside a folder: what a test's
// children left running there, whoever their parent is now.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace ProcessScan {

inline QList<pid_t> processesIn(const QString& folder)
{
    using namespace Qt::StringLiterals;
    const QString root = QFileInfo(folder).canonicalFilePath();
    QList<pid_t> found;
    if (root.isEmpty())
        return found;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || pid == ::getpid())
            continue;
        const QString cwd = QFile::symLinkTarget(u"/proc/"_s + entry + u"/cwd"_s);
        if (cwd == root || cwd.startsWith(root + u'/'))
            found.append(pid);
    }
    return found;
}

// The command line of a process, its arguments joined by spaces; empty once it is gone.
inline QString commandLine(pid_t pid)
{
    using namespace Qt::StringLiterals;
    QFile file(u"/proc/"_s + QString::number(pid) + u"/cmdline"_s);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    bytes.replace('\0', ' ');
    return QString::fromLocal8Bit(bytes.trimmed());
}

// Whether `signal` has reached `pid`: it has ended or is on its way out, or the signal (or
// the kill that a fatal one becomes) is pending on it. Read from the kernel, so that it does
// not depend on when the process next gets the processor.
inline bool signalled(pid_t pid, int signal)
{
    using namespace Qt::StringLiterals;
    QFile status(u"/proc/%1/status"_s.arg(pid));
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) state ppid pgrp session tty tpgid flags ...": the name may hold anything.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 6 && (fields.at(0) == "Z" || fields.at(0) == "X"))
        return true;
    constexpr quint64 exiting = 0x4, diedOfASignal = 0x400; // the kernel's PF_EXITING, PF_SIGNALED
    if (fields.size() > 6 && (fields.at(6).toULongLong() & (exiting | diedOfASignal)))
        return true;
    const quint64 wanted = (quint64(1) << (signal - 1)) | (quint64(1) << (SIGKILL - 1));
    for (const QByteArray& line : status.readAll().split('\n')) {
        if ((line.startsWith("SigPnd:") || line.startsWith("ShdPnd:"))
            && (line.mid(7).trimmed().toULongLong(nullptr, 16) & wanted))
            return true;
    }
    return false;
}

} // namespace ProcessScan
