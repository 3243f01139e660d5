#include "shared/cloud/CloudConfig.h"

#include <QHostAddress>

using namespace Qt::StringLiterals;

namespace CloudConfig {
namespace {

bool isLoopback(const QString& host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl endpoint(const char* path)
{
    QUrl url = origin();
    url.setPath(QString::fromLatin1(path));
    return url;
}

} // namespace

QUrl originFrom(const QString& override)
{
    const QUrl fallback(QString::fromLatin1(defaultOrigin));
    const QString text = override.trimmed();
    if (text.isEmpty())
        return fallback;

    QUrl url(text.contains(u"://"_s) ? text : u"https://"_s + text,
             QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment() || (url.path() != u"/"_s && !url.path().isEmpty()))
        return fallback;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https"_s && !(scheme == u"http"_s && isLoopback(url.host())))
        return fallback;
    url.setPath(QString());
    return url;
}

QUrl origin()
{
    static const QUrl url = originFrom(qEnvironmentVariable("QUILLMERE_CLOUD_HOST"));
    return url;
}

QUrl mcp()
{
    static const QUrl url = endpoint("/functions/v1/mcp");
    return url;
}

} // namespace CloudConfig
