/*
 * Sends POST requests through a network module opened on demand. post() gets the module, makes the
 * manager if there is none, and wraps the QIODevice it receives in an HttpReply. That wrapper
 * reads the body from the device itself and asks the module for status, headers and failure. When
 * the module cannot be opened, the reason goes back to the caller as text in place of a reply.
 */
#include "shared/cloud/HttpClient.h"

#include "platform/ModuleFile.h"
#include "shared/cloud/CloudLog.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

namespace {

QString failureText(const OpenedModule<HttpModule>& opened)
{
    switch (opened.failure) {
    case ModuleFailure::none:
        break;
    case ModuleFailure::missing:
        return u"Quillmere's network module (libquillmere_http.so) is missing."_s;
    case ModuleFailure::unloadable:
        return u"Quillmere's network module could not be opened: %1"_s.arg(opened.error);
    case ModuleFailure::otherVersion:
        return u"Quillmere's network module belongs to another version of Quillmere."_s;
    }
    return {};
}

// Writes `failure` only when it returns null, so the pointer must be valid and the text means
// nothing after a success.
HttpModule* module(QString* failure)
{
    bool first = false;
    const OpenedModule<HttpModule>& opened
        = openModule<HttpModuleEntry>(HttpClient::modulePath(), httpModuleEntryName, &first);
    if (!opened.module) {
        *failure = failureText(opened);
        // The log gets the text only when openModule() sets `first`, while the caller gets it at
        // each failure.
        if (first)
            qCWarning(lcCloud) << *failure;
    }
    return opened.module;
}

} // namespace

// The reply is the parent, so deleting it deletes this wrapper too.
HttpReply::HttpReply(HttpModule& module, QIODevice* reply)
    : QObject(reply)
    , m_module(module)
    , m_reply(reply)
{
    // By name: the signals are Qt Network's, which this side does not link.
    connect(reply, SIGNAL(metaDataChanged()), this, SIGNAL(metaDataChanged()));
    // Matched by name at run time: a misspelling would compile and leave the signal silent.
    connect(reply, SIGNAL(finished()), this, SIGNAL(finished()));
    connect(reply, &QIODevice::readyRead, this, &HttpReply::readyRead);
}

bool HttpReply::isFinished() const { return m_module.isFinished(m_reply); }

std::optional<int> HttpReply::status() const { return m_module.status(m_reply); }

HttpModule::Failure HttpReply::failure() const { return m_module.failure(m_reply); }

QString HttpReply::errorString() const { return m_reply->errorString(); }

std::optional<QByteArray> HttpReply::rawHeader(const QByteArray& name) const
{
    return m_module.rawHeader(m_reply, name);
}

std::optional<qint64> HttpReply::contentLength() const { return m_module.contentLength(m_reply); }

qint64 HttpReply::bytesAvailable() const { return m_reply->bytesAvailable(); }

QByteArray HttpReply::read(qint64 most) { return m_reply->read(most); }

QByteArray HttpReply::readAll() { return m_reply->readAll(); }

void HttpReply::setReadBufferSize(qint64 bytes) { m_module.setReadBufferSize(m_reply, bytes); }

void HttpReply::abort() { m_module.abort(m_reply); }

void HttpReply::discard()
{
    if (!isFinished())
        abort();
    // Deferred, so that discard() may be called from a slot of the reply's own signals.
    m_reply->deleteLater();
}

HttpClient::HttpClient(QObject* owner)
    : m_owner(owner)
{
}

HttpClient::Posted HttpClient::post(const HttpModule::Request& request, const QByteArray& body)
{
    QString failure;
    HttpModule* http = module(&failure);
    if (!http)
        return {nullptr, failure};
    // The QPointer turns null when the manager is destroyed, so the next post makes a new one.
    if (!m_manager)
        m_manager = http->createManager(m_owner);
    return {new HttpReply(*http, http->post(m_manager, request, body)), {}};
}

QString HttpClient::modulePath() { return moduleFile("QUILLMERE_HTTP_MODULE", u"libquillmere_http.so"_s); }
