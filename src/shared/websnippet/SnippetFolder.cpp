#include "shared/websnippet/SnippetFolder.h"

#include "platform/RuntimeFolder.h"
#include "shared/websnippet/WebLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace SnippetFolder {

namespace {
std::optional<QString> g_override;
} // namespace

QString path()
{
    if (g_override)
        return *g_override;
    // The runtime folder is checked to be ours and private; without it there is no safe
    // place for pages, and the snippets stay empty.
    const std::optional<QString> runtime = RuntimeFolder::path();
    return runtime ? *runtime + u"/snippets"_s : QString();
}

bool ensure()
{
    const QString folder = path();
    if (folder.isEmpty()) {
        qCWarning(lcWeb) << "no private runtime folder to hold web snippet pages";
        return false;
    }
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        qCWarning(lcWeb) << "could not make the web snippet folder" << folder;
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(folder).isDir();
}

void setPathForTesting(std::optional<QString> p) { g_override = std::move(p); }

} // namespace SnippetFolder
