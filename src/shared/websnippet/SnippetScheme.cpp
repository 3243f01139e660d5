/*
 * Registers the snippet scheme with the web engine loader once, and builds addresses under the two
 * path prefixes that SnippetFileMap::resolve recognises.
 */
#include "shared/websnippet/SnippetScheme.h"

#include "shared/websnippet/SnippetFileMap.h"
#include "shared/webview/WebEngineLoader.h"

using namespace Qt::StringLiterals;

namespace SnippetScheme {

void registerScheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The loader adds the previewed-files scheme and the preview's storage itself.
    WebEngineModule::Host host;
    host.snippetScheme = QByteArray(name);
    host.resolve = &SnippetFileMap::resolve;
    WebEngineLoader::prepare(std::move(host));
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
    // The closing slash matters: without it, a relative name would replace "weblibs" instead of
    // being looked up beneath it.
    return u"%1://%2/weblibs/"_s.arg(QLatin1StringView(name), QLatin1StringView(host));
}

} // namespace SnippetScheme
