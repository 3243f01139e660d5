/*
 * Turns a snippet address into a canonical file path, or an empty text at the first check that
 * fails. The prefix picks the folder, the remaining segments are checked as text, and the file
 * system then settles where the file really lies.
 */
#include "shared/websnippet/SnippetFileMap.h"

#include "shared/websnippet/SnippetFolder.h"
#include "shared/websnippet/SnippetScheme.h"
#include "shared/websnippet/WebLibs.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace SnippetFileMap {

QString resolve(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1StringView(SnippetScheme::name)
        || url.host() != QLatin1StringView(SnippetScheme::host))
        return {};

    const QString path = url.path(QUrl::FullyDecoded);
    QString root;
    QString rest;
    for (const auto& [prefix, folder] :
         {std::pair{u"/snippets/"_s, &SnippetFolder::path},
          std::pair{u"/weblibs/"_s, &WebLibs::folder}}) {
        if (path.startsWith(prefix)) {
            root = folder();
            rest = path.mid(prefix.size());
            break;
        }
    }
    // An unknown prefix leaves both empty, and a bare prefix such as "/snippets/" leaves rest
    // empty.
    if (root.isEmpty() || rest.isEmpty())
        return {};
    // Decoding may have produced separators or dot segments that the URL parser never saw
    // (..%2F): judge the decoded segments themselves.
    const QStringList segments = rest.split(u'/');
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == u"."_s || segment == u".."_s
            || segment.contains(QChar(0)))
            return {};
    }

    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QFileInfo target(QDir(root).filePath(segments.join(u'/')));
    const QString canonical = target.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing folder or file ends
    // here, as does a directory.
    if (canonicalRoot.isEmpty() || canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return {};
    if (!canonical.startsWith(canonicalRoot + u'/'))
        return {};
    return canonical;
}

} // namespace SnippetFileMap
