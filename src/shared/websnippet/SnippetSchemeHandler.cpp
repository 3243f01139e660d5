#include "shared/websnippet/SnippetSchemeHandler.h"

#include "shared/websnippet/SnippetFolder.h"
#include "shared/websnippet/SnippetScheme.h"
#include "shared/websnippet/WebLibs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>

void SnippetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = resolve(job->requestUrl());
    if (path.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(file.readAll());
    body->open(QIODevice::ReadOnly);
    job->reply(mimeType(path), body);
}

QString SnippetSchemeHandler::resolve(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String(SnippetScheme::name)
        || url.host() != QLatin1String(SnippetScheme::host))
        return {};

    const QString path = url.path(QUrl::FullyDecoded);
    QString root;
    QString rest;
    for (const auto& [prefix, folder] :
         {std::pair{QStringLiteral("/snippets/"), &SnippetFolder::path},
          std::pair{QStringLiteral("/weblibs/"), &WebLibs::folder}}) {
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
    const QStringList segments = rest.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(QChar(0)))
            return {};
    }

    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QFileInfo target(QDir(root).filePath(segments.join(QLatin1Char('/'))));
    const QString canonical = target.canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return {};
    if (!canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return {};
    return canonical;
}

QByteArray SnippetSchemeHandler::mimeType(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QHash<QString, QByteArray> known{
        {QStringLiteral("html"), "text/html"},       {QStringLiteral("js"), "text/javascript"},
        {QStringLiteral("css"), "text/css"},         {QStringLiteral("woff2"), "font/woff2"},
        {QStringLiteral("woff"), "font/woff"},       {QStringLiteral("ttf"), "font/ttf"},
        {QStringLiteral("svg"), "image/svg+xml"},    {QStringLiteral("json"), "application/json"},
    };
    if (const auto it = known.constFind(suffix); it != known.constEnd())
        return it.value();
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
}
