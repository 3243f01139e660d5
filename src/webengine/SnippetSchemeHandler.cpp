#include "webengine/SnippetSchemeHandler.h"

#include "platform/RegularFile.h"
#include "webengine/EngineLog.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Pages ask for whatever their content names: refusals are expected, and worth a debug
// line only. Queries are left out of the log.
QString shown(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

} // namespace

SnippetSchemeHandler::SnippetSchemeHandler(Open open, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_open(std::move(open))
{
}

SnippetSchemeHandler::Open SnippetSchemeHandler::byPath(Resolve resolve)
{
    return [resolve = std::move(resolve)](const QUrl& url) {
        ServedFile file;
        file.path = resolve ? resolve(url) : QString();
        // Only a plain file: a FIFO or a device would never end.
        if (!file.path.isEmpty())
            file.fd = RegularFile::openForReading(file.path);
        return file;
    };
}

void SnippetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    if (job->requestMethod() != "GET") {
        qCDebug(lcEngine) << "refused a" << job->requestMethod() << "request for" << shown(job->requestUrl());
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const ServedFile file = m_open ? m_open(job->requestUrl()) : ServedFile();
    if (file.fd < 0) {
        qCDebug(lcEngine) << "nothing to serve for" << shown(job->requestUrl());
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine reads the body in pieces on its own I/O thread, seeking to the start of a
    // range it asked for, so that a large video or picture never passes through this
    // thread.
    auto* body = new QFile(job);
    if (!body->open(file.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        qCWarning(lcEngine) << "could not read" << file.path;
        ::close(file.fd);
        delete body;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(mimeType(file.path), body);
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
