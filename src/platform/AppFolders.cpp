#include "platform/AppFolders.h"

#include "platform/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace AppFolders {

namespace {

// Only the owner's bits survive; a mode that already has none for the others is left alone.
bool restrictToOwner(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return false;
    if ((info.st_mode & 077) == 0)
        return true;
    if (::chmod(native.constData(), info.st_mode & S_IRWXU) != 0) {
        const int error = errno;
        qCWarning(lcPlatform) << "Could not make" << path << "private:" << std::strerror(error);
        return false;
    }
    return true;
}

} // namespace

QString support()
{
    // Computed on every call rather than cached: tests move XDG_DATA_HOME per process
    // and the answer must follow it; checking existing folders is cheap.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dir = QDir(base).filePath(u"Quillmere"_s);
    const QString transcripts = QDir(dir).filePath(u"transcripts"_s);
    if (!makePrivateFolder(dir) || !makePrivateFolder(transcripts))
        qCWarning(lcPlatform) << "Could not create" << transcripts;
    return dir;
}

QString config()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString dir = QDir(base).filePath(u"Quillmere"_s);
    if (!makePrivateFolder(dir))
        qCWarning(lcPlatform) << "Could not create" << dir;
    return dir;
}

QString repos()
{
    return QDir::homePath() + u"/Quillmere/repos"_s;
}

QString workspaces()
{
    return QDir::homePath() + u"/Quillmere/workspaces"_s;
}

bool makePrivateFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir()) {
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        // Created private from the start: no moment in which others could look in.
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        if (!QFileInfo(folder).isDir())
            return false;
    }
    return restrictToOwner(folder);
}

void makePrivateFile(const QString& file)
{
    restrictToOwner(file);
}

} // namespace AppFolders
