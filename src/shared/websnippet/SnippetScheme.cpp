#include "shared/websnippet/SnippetScheme.h"

#include <QWebEngineUrlScheme>

using namespace Qt::StringLiterals;

namespace SnippetScheme {

void registerScheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not a local scheme: its pages are ordinary web origins, which may not read file: URLs.
    // CORS-enabled so that the stylesheet's font requests are served.
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl pageUrl(const QString& fileName)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(name));
    url.setHost(QString::fromLatin1(host));
    url.setPath(u"/snippets/"_s + fileName);
    return url;
}

QString libsBase()
{
    return u"%1://%2/weblibs/"_s.arg(QLatin1StringView(name), QLatin1StringView(host));
}

} // namespace SnippetScheme
