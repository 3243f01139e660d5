#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>
#include <utility>

class QIODevice;
class QObject;

// The one boundary to Qt Network. Only the module (libquillmere_http.so) links it; the cloud's
// HTTP (HttpClient) opens the module at its first request and reaches it through this
// interface alone, so that a start never loads Qt Network and the Kerberos and proxy
// libraries it brings. Replies are Qt's own, read as QIODevices; what only a network reply
// knows is asked of the module. GUI thread.
class HttpModule {
public:
    // Raised whenever this interface or the types it passes change.
    static constexpr int interfaceVersion = 1;

    struct Request {
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> rawHeaders;
        // The longest silence before the request is cancelled.
        int transferTimeoutMs = 0;
    };

    enum class Failure { none, cancelled, other };

    virtual ~HttpModule() = default;

    // A network manager, a child of `parent`: its replies go with it.
    virtual QObject* createManager(QObject* parent) = 0;
    // A POST through `manager`, following redirects to the same origin alone (a redirect
    // elsewhere must not carry the token or the body along). The reply, a child of the
    // manager, emits "metaDataChanged()" and "finished()" besides what a QIODevice emits.
    virtual QIODevice* post(QObject* manager, const Request& request, const QByteArray& body) = 0;

    virtual bool isFinished(const QIODevice* reply) const = 0;
    // The HTTP status, once the headers are in.
    virtual std::optional<int> status(const QIODevice* reply) const = 0;
    // Cancelled: by abort() or at the transfer time-out.
    virtual Failure failure(const QIODevice* reply) const = 0;
    virtual std::optional<QByteArray> rawHeader(const QIODevice* reply, const QByteArray& name) const = 0;
    virtual std::optional<qint64> contentLength(const QIODevice* reply) const = 0;
    virtual void abort(QIODevice* reply) = 0;
    virtual void setReadBufferSize(QIODevice* reply, qint64 bytes) = 0;
};

// The module's one exported function: the module for this interface version, or null when
// the versions differ.
using HttpModuleEntry = HttpModule* (*)(int interfaceVersion);
inline constexpr char httpModuleEntryName[] = "quillmere_http_module";
