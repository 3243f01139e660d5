#include "shared/cloud/HttpClient.h"

#include "platform/ModuleFile.h"
#include "shared/cloud/CloudLog.h"

#include <QHash>
#include <QIODevice>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace {

struct Opened {
    HttpModule* module = nullptr;
    QString failure;
};

Opened open(const QString& path)
{
    if (path.isEmpty())
        return {nullptr, u"Quillmere's network module (libquillmere_http.so) is missing."_s};
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<HttpModuleEntry>(library.resolve(httpModuleEntryName));
    if (!entry)
        return {nullptr, u"Quillmere's network module could not be opened: %1"_s.arg(library.errorString())};
    HttpModule* module = entry(HttpModule::interfaceVersion);
    if (!module)
        return {nullptr, u"Quillmere's network module belongs to another version of Quillmere."_s};
    return {module, {}};
}

// Each file is opened once: one that failed fails every request alike.
const Opened& opened()
{
    static QHash<QString, Opened> modules;
    const QString path = HttpClient::modulePath();
    auto it = modules.find(path);
    if (it == modules.end()) {
        it = modules.insert(path, open(path));
        if (!it->module)
            qCWarning(lcCloud) << it->failure;
    }
    return *it;
}

} // namespace

HttpReply::HttpReply(HttpModule& module, QIODevice* reply)
    : QObject(reply)
    , m_module(module)
    , m_reply(reply)
{
    // By name: the signals are Qt Network's, which this side does not link.
    connect(reply, SIGNAL(metaDataChanged()), this, SIGNAL(metaDataChanged()));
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
    m_reply->deleteLater();
}

HttpClient::HttpClient(QObject* owner)
    : m_owner(owner)
{
}

HttpClient::Posted HttpClient::post(const HttpModule::Request& request, const QByteArray& body)
{
    const Opened& module = opened();
    if (!module.module)
        return {nullptr, module.failure};
    if (!m_manager)
        m_manager = module.module->createManager(m_owner);
    return {new HttpReply(*module.module, module.module->post(m_manager, request, body)), {}};
}

QString HttpClient::modulePath() { return moduleFile("QUILLMERE_HTTP_MODULE", u"libquillmere_http.so"_s); }
