#pragma once

#include "shared/cloud/HttpClient.h"
#include "shared/cloud/ToolResult.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>
#include <type_traits>

// One HTTP reply of the MCP endpoint, read as its bytes arrive rather than once it has
// ended. The service is not trusted to be small or quick: the whole exchange has a
// deadline besides the network's idle time-out (a byte now and then resets that one), a
// message larger than maxMessageBytes is refused as soon as it passes that, and the GUI
// thread takes at most a slice of the reply per turn of its event loop. The slices are kept
// as they came, and an event stream is cut into lines as it comes; joining, decoding and
// parsing anything larger than a slice happens off the GUI thread, and so does taking a
// tool result's text out of the message. Every wait throws CloudError with the sentence to
// show. The reply belongs to the
// client's network manager: when the client goes, so does the reply, and a wait on it is
// never resumed, since everything above it would resume into the client. GUI thread.
class MCPReply : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxMessageBytes = 32 * 1024 * 1024;

    // Takes the reply over; it is aborted when this ends before it has.
    MCPReply(HttpReply* reply, std::chrono::milliseconds deadline);
    ~MCPReply() override;

    // The HTTP status, once the headers are in.
    QCoro::Task<int> status();
    HttpReply& reply() const { return *m_reply; }

    struct Message {
        QJsonObject object;
        // What its "result" holds as the result of a tool.
        ToolResult tool;
    };

    // The reply message: from an event stream, the first message that carries the wanted
    // id, as soon as it has arrived; otherwise the body's one JSON object.
    QCoro::Task<Message> message(qint64 id);

    // The texts of the message's "result" "content" joined by line feeds, and its
    // "structuredContent".
    static ToolResult toolResult(const QJsonObject& message);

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
    QCoro::Task<Message> fromEventStream(qint64 id);
    QCoro::Task<Message> fromJson();
    // The next slice the network has handed over, at most what one turn should take.
    QByteArray nextSlice();
    // Runs work that may take long on a worker and comes back only to a living reply.
    template <typename Work>
    QCoro::Task<std::invoke_result_t<Work>> offThread(Work work);
    bool drained() const;

    QPointer<HttpReply> m_reply;
    QTimer m_deadline;
    bool m_timedOut = false;
    bool m_waiting = false;
    bool m_wakeQueued = false;
};
