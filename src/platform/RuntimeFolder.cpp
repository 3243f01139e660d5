#include "platform/RuntimeFolder.h"

#include "platform/PlatformLog.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace RuntimeFolder {

namespace {

// The folder must be a real directory (not a link) owned by this user; group and others
// lose any access they were given.
bool makePrivate(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::optional<QString> path()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path = !runtime.isEmpty() && QDir::isAbsolutePath(runtime)
        ? runtime + u"/quillmere"_s
        : QDir::tempPath() + u"/quillmere-"_s + QString::number(::getuid());
    if (!makePrivate(path)) {
        qCWarning(lcPlatform) << "Not a private folder of this user:" << path;
        return std::nullopt;
    }
    return path;
}

} // namespace RuntimeFolder
