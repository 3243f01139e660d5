#include "shared/websnippet/SnippetFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace SnippetFolder {

namespace {
std::optional<QString> g_override;
} // namespace

QString path()
{
    if (g_override)
        return *g_override;
    // Qt checks that the runtime folder is private and owned by us, and makes a private
    // one under the temporary folder when XDG_RUNTIME_DIR is unset.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return QDir(runtime).filePath(QStringLiteral("QuillmereSnippets"));
}

bool ensure()
{
    const QString folder = path();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(folder).isDir();
}

void setPathForTesting(std::optional<QString> p) { g_override = std::move(p); }

} // namespace SnippetFolder
