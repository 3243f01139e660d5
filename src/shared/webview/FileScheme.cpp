#include "shared/webview/FileScheme.h"

#include "platform/ConfinedFolder.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace FileScheme {

namespace {

// The engine asks from its own threads: the map is guarded.
QMutex g_lock;
QHash<QString, QString> g_folders; // host -> canonical folder

QString newHost()
{
    QString host;
    for (int i = 0; i < 4; ++i)
        host += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return host;
}

} // namespace

QUrl serve(const QString& filePath)
{
    const QFileInfo file(filePath);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    QUrl url;
    url.setScheme(QString::fromLatin1(name));
    const QString host = newHost();
    url.setHost(host);
    url.setPath(u'/' + file.fileName());
    if (!folder.isEmpty()) {
        const QMutexLocker locker(&g_lock);
        g_folders.insert(host, folder);
    }
    return url;
}

void release(const QUrl& url)
{
    const QMutexLocker locker(&g_lock);
    g_folders.remove(url.host());
}

ServedFile open(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1StringView(name))
        return {};
    QString root;
    {
        const QMutexLocker locker(&g_lock);
        root = g_folders.value(url.host());
    }
    if (root.isEmpty())
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/') || path.size() < 2)
        return {};
    // Decoding may have produced separators or dot segments that the URL parser never saw
    // (..%2F): judge the decoded segments themselves.
    const QStringList segments = path.mid(1).split(u'/');
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == u"."_s || segment == u".."_s || segment.contains(QChar(0)))
            return {};
    }
    ServedFile served;
    served.fd = ConfinedFolder::openFile(root, segments.join(u'/'), &served.path);
    return served;
}

} // namespace FileScheme
