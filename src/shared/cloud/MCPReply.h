#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

// One HTTP reply of the MCP endpoint, read as its bytes arrive rather than once it has
// ended. The service is not trusted to be small or quick: the whole exchange has a
// deadline besides the network's idle time-out (a byte now and then resets that one), a
// message larger than maxMessageBytes is refused before it is all held, an event stream is
// cut into lines as it comes, and a message of more than a mebibyte is parsed off the GUI
// thread. Every wait throws CloudError with the sentence to show. The reply belongs to the
// client's network manager: when the client goes, so does the reply, and a wait on it is
// never resumed, since everything above it would resume into the client. GUI thread.
class MCPReply : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxMessageBytes = 32 * 1024 * 1024;

    // Takes the reply over; it is aborted when this ends before it has.
    MCPReply(QNetworkReply* reply, std::chrono::milliseconds deadline);
    ~MCPReply() override;

    // The HTTP status, once the headers are in.
    QCoro::Task<int> status();
    QNetworkReply& reply() const { return *m_reply; }

    // The reply object: from an event stream, the first message that carries the wanted
    // id, as soon as it has arrived; otherwise the body's one JSON object.
    QCoro::Task<QJsonObject> message(qint64 id);

signals:
    // Something of the reply changed while the reader waited: headers, bytes, its end.
    void progressed();

private:
    void wake();
    QCoro::Task<> nextNews();
    // The next turn of the event loop.
    QCoro::Task<> nextTurn();
    QCoro::Task<> stayIfGone();
    // Throws when the deadline passed or the connection failed.
    void throwIfFailed() const;
    [[noreturn]] void failTooLarge();
    QCoro::Task<QJsonObject> fromEventStream(qint64 id);
    QCoro::Task<QJsonObject> fromJson();
    // The wanted message, when `line` of an event stream completes it; `event` holds the
    // data of an event of several lines until its end.
    QCoro::Task<std::optional<QJsonObject>> takeLine(QByteArrayView line, QByteArray& event, qint64 id);
    QCoro::Task<std::optional<QJsonObject>> readObject(QByteArray data);
    static std::optional<QJsonObject> wanted(const std::optional<QJsonObject>& message, qint64 id);
    bool drained() const;

    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    bool m_timedOut = false;
    bool m_waiting = false;
    bool m_wakeQueued = false;
};
