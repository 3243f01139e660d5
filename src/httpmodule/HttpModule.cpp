/*
 * Sends HTTP POST requests through Qt Network on behalf of callers that see only the HttpModule
 * interface, handed out by one exported C function. The manager and its replies cross that
 * interface as plain QObject and QIODevice pointers, and the other methods cast them back to read
 * the outcome.
 */
#include "shared/cloud/HttpModule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// The cast is unchecked, so the device must be one that post() returned.
const QNetworkReply* networkReply(const QIODevice* reply) { return static_cast<const QNetworkReply*>(reply); }
QNetworkReply* networkReply(QIODevice* reply) { return static_cast<QNetworkReply*>(reply); }

class Module final : public HttpModule {
public:
    QObject* createManager(QObject* parent) override { return new QNetworkAccessManager(parent); }

    QIODevice* post(QObject* manager, const Request& request, const QByteArray& body) override
    {
        QNetworkRequest http(request.url);
        http.setTransferTimeout(request.transferTimeoutMs);
        // Redirects are followed only within the same scheme, host and port, so the headers and
        // body don't reach another origin.
        http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        for (const auto& [name, value] : request.rawHeaders)
            http.setRawHeader(name, value);
        return static_cast<QNetworkAccessManager*>(manager)->post(http, body);
    }

    bool isFinished(const QIODevice* reply) const override { return networkReply(reply)->isFinished(); }

    std::optional<int> status(const QIODevice* reply) const override
    {
        const QVariant status = networkReply(reply)->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // There is no status until response headers arrive, nor when the connection fails first.
        if (!status.isValid())
            return std::nullopt;
        return status.toInt();
    }

    Failure failure(const QIODevice* reply) const override
    {
        switch (networkReply(reply)->error()) {
        case QNetworkReply::NoError:
            return Failure::none;
        case QNetworkReply::OperationCanceledError:
            return Failure::cancelled;
        // HTTP error statuses such as 404 land here too, since Qt reports them as errors; status()
        // tells them from a failed connection.
        default:
            return Failure::other;
        }
    }

    std::optional<QByteArray> rawHeader(const QIODevice* reply, const QByteArray& name) const override
    {
        if (!networkReply(reply)->hasRawHeader(name))
            return std::nullopt;
        return networkReply(reply)->rawHeader(name);
    }

    std::optional<qint64> contentLength(const QIODevice* reply) const override
    {
        bool known = false;
        // A missing header leaves `known` false, while a declared length of 0 is returned as 0.
        const qint64 length = networkReply(reply)->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known)
            return std::nullopt;
        return length;
    }

    void abort(QIODevice* reply) override { networkReply(reply)->abort(); }

    void setReadBufferSize(QIODevice* reply, qint64 bytes) override { networkReply(reply)->setReadBufferSize(bytes); }
};

} // namespace

extern "C" Q_DECL_EXPORT HttpModule* quillmere_http_module(int interfaceVersion)
{
    if (interfaceVersion != HttpModule::interfaceVersion)
        return nullptr;
    // One instance serves the whole process; callers must not delete it.
    static Module module;
    return &module;
}
