#pragma once

#include "shared/cloud/HttpModule.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QIODevice;

// One reply of HttpClient: Qt's network reply, reached through the network module. It goes
// with the reply, and the reply with its client; discard() ends it early. GUI thread.
class HttpReply : public QObject {
    Q_OBJECT
public:
    HttpReply(HttpModule& module, QIODevice* reply);

    bool isFinished() const;
    // The HTTP status, once the headers are in.
    std::optional<int> status() const;
    HttpModule::Failure failure() const;
    QString errorString() const;
    std::optional<QByteArray> rawHeader(const QByteArray& name) const;
    std::optional<qint64> contentLength() const;
    qint64 bytesAvailable() const;
    QByteArray read(qint64 most);
    QByteArray readAll();
    void setReadBufferSize(qint64 bytes);
    void abort();
    // Aborts the reply if it is still running and deletes it, with this, from the event loop.
    void discard();

signals:
    void metaDataChanged();
    void readyRead();
    void finished();

private:
    HttpModule& m_module;
    QIODevice* m_reply;
};

// The cloud's HTTP client. Qt Network lives in a module opened at the first request; when it
// cannot be opened, post() says why instead. The replies belong to this client: when it goes,
// so do they. GUI thread.
class HttpClient {
public:
    struct Posted {
        HttpReply* reply = nullptr;
        // Why there is no reply.
        QString failure;
    };

    // `owner` holds the replies and the network manager, made at the first request.
    explicit HttpClient(QObject* owner);

    Posted post(const HttpModule::Request& request, const QByteArray& body);

    // Where the module lies, or an empty text when it was not found.
    static QString modulePath();

private:
    QObject* m_owner;
    QPointer<QObject> m_manager;
};
