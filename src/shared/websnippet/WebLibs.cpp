/*
 * Probes the disk for the web libraries' folder at each call, unless an override, shared by the
 * whole process, answers first.
 */
#include "shared/websnippet/WebLibs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace WebLibs {

namespace {
std::optional<QString> g_override;
} // namespace

QString folder()
{
    // An override that is not a folder gives an empty text; it does not fall back to the places
    // below.
    if (g_override)
        return QFileInfo(*g_override).isDir() ? QFileInfo(*g_override).absoluteFilePath() : QString();
    const QDir app(QCoreApplication::applicationDirPath());
    for (const QString& relative : {u"WebLibs"_s, u"../WebLibs"_s,
                                    u"../share/quillmere/WebLibs"_s}) {
        const QFileInfo candidate(app.filePath(relative));
        if (candidate.isDir())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return {};
}

void setFolderForTesting(std::optional<QString> path) { g_override = std::move(path); }

} // namespace WebLibs
