#include "webengine/SnippetSchemeHandler.h"

#include "platform/RegularFile.h"
#include "webengine/EngineLog.h"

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

SnippetSchemeHandler::SnippetSchemeHandler(Resolve resolve, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_resolve(std::move(resolve))
{
}

void SnippetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    if (job->requestMethod() != "GET") {
        qCDebug(lcEngine) << "refused a" << job->requestMethod() << "request for" << shown(job->requestUrl());
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = m_resolve ? m_resolve(job->requestUrl()) : QString();
    if (path.isEmpty()) {
        qCDebug(lcEngine) << "nothing to serve for" << shown(job->requestUrl());
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine reads the body in pieces on its own I/O thread, seeking to the start of a
    // range it asked for, so that a large video or picture never passes through this
    // thread. Only a plain file: a FIFO or a device would never end.
    auto* body = new QFile(job);
    if (!RegularFile::open(*body, path)) {
        qCWarning(lcEngine) << "could not read" << path;
        delete body;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(mimeType(path), body);
}

QByteArray SnippetSchemeHandler::mimeType(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QHash<QString, QByteArray> known{
        {u"html"_s, "text/html"},       {u"js"_s, "text/javascript"},
        {u"css"_s, "text/css"},         {u"woff2"_s, "font/woff2"},
        {u"woff"_s, "font/woff"},       {u"ttf"_s, "font/ttf"},
        {u"svg"_s, "image/svg+xml"},    {u"json"_s, "application/json"},
    };
    if (const auto it = known.constFind(suffix); it != known.constEnd())
        return it.value();
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
}
