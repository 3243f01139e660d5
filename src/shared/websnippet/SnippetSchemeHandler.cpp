/*
 * Answers the web engine's requests for snippet pages and libraries with files from disk.
 * requestStarted accepts GET alone, has resolve map the address to a canonical path, reads the
 * whole file and replies with the type mimeType gives. Every request ends in either one reply or
 * one fail.
 */
#include "shared/websnippet/SnippetSchemeHandler.h"

#include "shared/websnippet/SnippetFolder.h"
#include "shared/websnippet/SnippetScheme.h"
#include "shared/websnippet/WebLibs.h"
#include "shared/websnippet/WebLog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>

using namespace Qt::StringLiterals;

namespace {

// Pages ask for whatever their content names: refusals are expected, and worth a debug
// line only. Queries are left out of the log.
QString shown(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

} // namespace

void SnippetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    if (job->requestMethod() != "GET") {
        qCDebug(lcWeb) << "refused a" << job->requestMethod() << "request for" << shown(job->requestUrl());
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = resolve(job->requestUrl());
    if (path.isEmpty()) {
        qCDebug(lcWeb) << "nothing to serve for" << shown(job->requestUrl());
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcWeb) << "could not read" << path << file.errorString();
        // The page gets the same answer as for a missing file; the reason goes to the log alone.
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The reply is read after this function returns, when the local file is already closed, so the
    // content is copied into a buffer. The job owns the buffer and deletes it with itself.
    auto* body = new QBuffer(job);
    body->setData(file.readAll());
    body->open(QIODevice::ReadOnly);
    job->reply(mimeType(path), body);
}

QString SnippetSchemeHandler::resolve(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1StringView(SnippetScheme::name)
        || url.host() != QLatin1StringView(SnippetScheme::host))
        return {};

    // Decoded first, so that the checks below see the names the file system will get: "%2E%2E"
    // arrives as "..".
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
    if (root.isEmpty() || rest.isEmpty())
        return {};
    // Decoding may have produced separators or dot segments that the URL parser never saw
    // (..%2F): judge the decoded segments themselves.
    const QStringList segments = rest.split(u'/');
    for (const QString& segment : segments) {
        // An empty segment also stands for a leading slash in rest, and QDir::filePath returns an
        // absolute name as it is, without the root.
        if (segment.isEmpty() || segment == u"."_s || segment == u".."_s
            || segment.contains(QChar(0)))
            return {};
    }

    // The root is made canonical as well: if a symbolic link led to it, the resolved target would
    // not start with the unresolved root.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QFileInfo target(QDir(root).filePath(segments.join(u'/')));
    const QString canonical = target.canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return {};
    // The added slash keeps out siblings that share the beginning of the name: "/a/snippets-old/x"
    // starts with "/a/snippets" but not with "/a/snippets/".
    if (!canonical.startsWith(canonicalRoot + u'/'))
        return {};
    return canonical;
}

QByteArray SnippetSchemeHandler::mimeType(const QString& path)
{
    // suffix takes what follows the last dot, so "chart.min.JS" is looked up as "js".
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QHash<QString, QByteArray> known{
        {u"html"_s, "text/html"},       {u"js"_s, "text/javascript"},
        {u"css"_s, "text/css"},         {u"woff2"_s, "font/woff2"},
        {u"woff"_s, "font/woff"},       {u"ttf"_s, "font/ttf"},
        {u"svg"_s, "image/svg+xml"},    {u"json"_s, "application/json"},
    };
    if (const auto it = known.constFind(suffix); it != known.constEnd())
        return it.value();
    // MatchExtension goes by the file name alone and does not read the content.
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
}
