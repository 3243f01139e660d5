/*
 * Derives the service's addresses from a single origin, taken from QUILLMERE_CLOUD_HOST or the
 * built-in default. acceptedOrigin() checks and normalises the text, origin() applies it once, and
 * endpoint() puts a fixed path on the result. The results are kept in function-local statics, so
 * changing the variable after first use has no effect.
 */
#include "shared/cloud/CloudConfig.h"

#include <QCoreApplication>

#include <cstdio>

#include <arpa/inet.h>

using namespace Qt::StringLiterals;

namespace CloudConfig {
namespace {

// `host` as a URL holds it: an IPv4 address in its four-part form, an IPv6 one bare.
bool isLoopback(const QString& host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    // An IPv4 loopback address written as IPv6.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

QUrl endpoint(const QString& path)
{
    QUrl url = origin();
    url.setPath(path);
    return url;
}

} // namespace

std::optional<QUrl> acceptedOrigin(const QString& override)
{
    const QString text = override.trimmed();
    if (text.isEmpty())
        return QUrl(QString::fromLatin1(defaultOrigin));

    // The scheme is added before parsing, because "localhost:8080" alone would be read as a URL
    // with the scheme "localhost".
    QUrl url(text.contains(u"://"_s) ? text : u"https://"_s + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment() || (url.path() != u"/"_s && !url.path().isEmpty()))
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https"_s && !(scheme == u"http"_s && isLoopback(url.host())))
        return std::nullopt;
    url.setPath(QString());
    return url;
}

QUrl originFrom(const QString& override)
{
    return acceptedOrigin(override).value_or(QUrl(QString::fromLatin1(defaultOrigin)));
}

QUrl origin()
{
    static const QUrl url = [] {
        const QString override = qEnvironmentVariable("QUILLMERE_CLOUD_HOST");
        if (const std::optional<QUrl> accepted = acceptedOrigin(override))
            return *accepted;
        // Said on stderr rather than in a log, so that whoever set the variable sees it.
        std::fprintf(stderr,
                     "Quillmere: QUILLMERE_CLOUD_HOST=%s is refused (it must be https, or http to this "
                     "computer); using %s instead.\n",
                     override.toLocal8Bit().constData(), defaultOrigin);
        return QUrl(QString::fromLatin1(defaultOrigin));
    }();
    return url;
}

QUrl mcp()
{
    static const QUrl url = endpoint(u"/functions/v1/mcp"_s);
    return url;
}

QUrl authorize()
{
    static const QUrl url = endpoint(u"/api/auth/oauth2/authorize"_s);
    return url;
}

QUrl token()
{
    static const QUrl url = endpoint(u"/api/auth/oauth2/token"_s);
    return url;
}

QUrl registration()
{
    static const QUrl url = endpoint(u"/api/auth/oauth2/register"_s);
    return url;
}

QUrl webRoot()
{
    static const QUrl url = endpoint(u"/"_s);
    return url;
}

std::optional<QUrl> projectPage(const QString& projectID)
{
    const QUrl url(webRoot().toString() + u"?project="_s + projectID, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString clientVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? u"0"_s : version;
}

} // namespace CloudConfig
