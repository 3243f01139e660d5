#include "platform/AppFolders.h"

#include "platform/PlatformLog.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace AppFolders {

QString support()
{
    // Computed on every call rather than cached: tests move XDG_DATA_HOME per process
    // and the answer must follow it; creating existing folders is cheap.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dir = QDir(base).filePath(u"Quillmere"_s);
    const QString transcripts = QDir(dir).filePath(u"transcripts"_s);
    if (!QDir().mkpath(transcripts))
        qCWarning(lcPlatform) << "Could not create" << transcripts;
    return dir;
}

QString config()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(u"Quillmere"_s);
}

QString repos()
{
    return QDir::homePath() + u"/Quillmere/repos"_s;
}

QString workspaces()
{
    return QDir::homePath() + u"/Quillmere/workspaces"_s;
}

} // namespace AppFolders
