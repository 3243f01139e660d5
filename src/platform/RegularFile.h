#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens only plain files for reading. Opening a FIFO blocks until a writer comes, and a
// device never ends: a file that is neither must never reach a reader. The path may be a
// link (a worktree may hold one), so the type that counts is the one of what was opened,
// asked of the open descriptor; O_NONBLOCK keeps the open itself from waiting on a FIFO
// swapped in after the look. Header-only: the web engine module links nothing of ours.
namespace RegularFile {

// An open descriptor of a plain file, or -1. The caller closes it (or hands it to a QFile
// with AutoCloseHandle).
inline int openForReading(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat own {};
    // Anything but a plain file or a link to one is refused before it is opened.
    if (::lstat(name.constData(), &own) != 0 || !(S_ISREG(own.st_mode) || S_ISLNK(own.st_mode)))
        return -1;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Plain files ignore the flag; cleared so that no reader mistakes a short read for one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// `file` opened read-only on the plain file at `path`; false (and `file` closed) otherwise.
inline bool open(QFile& file, const QString& path)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// The size of the plain file at `path`, or -1 when it is none (missing, a FIFO, a device).
inline qint64 size(const QString& path)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return -1;
    struct stat opened {};
    const qint64 result = ::fstat(fd, &opened) == 0 ? qint64(opened.st_size) : -1;
    ::close(fd);
    return result;
}

} // namespace RegularFile
