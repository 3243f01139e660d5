#pragma once

// The processes of this user whose working folder lies inside a folder: what a test's
// children left running there, whoever their parent is now.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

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

} // namespace ProcessScan
