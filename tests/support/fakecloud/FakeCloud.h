#pragma once

#include "FakeCloudAuth.h"
#include "FakeCloudModel.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QTcpSocket;

// A stand-in for the Quillmere cloud service on 127.0.0.1, for tests and for running the
// app against (the fake-cloud program). It checks what a real service would refuse
// (token, protocol version, Accept, session), keeps every request it was sent, and
// answers in the ways a test asks for: as JSON or an event stream, cut off, canned, held
// until released, or redirected elsewhere.
class FakeCloud : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // Header names match without regard to case.
        std::optional<QByteArray> header(const QByteArray& name) const;
        QJsonObject json() const;
    };

    // One reply as it goes on the wire. "$ID" in the body stands for the request's id.
    // A reply may go out in pieces, as a slow or huge one would: the body, then `piece`
    // `pieces` times, then `tail`, one piece every `pieceIntervalMs` (0: as fast as the
    // connection takes them, never more than a little queued, so that even a reply of
    // gigabytes costs no memory here). Without `lengthDeclared` the reply has no
    // Content-Length and its end is the connection's, or with `chunked` that of a chunked
    // transfer, each write one chunk.
    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray piece = {};
        qint64 pieces = 0;
        QByteArray tail = {};
        int pieceIntervalMs = 0;
        bool lengthDeclared = true;
        bool chunked = false;

        static Reply json(const QJsonObject& object, int status = 200);
    };

    enum class StreamStyle {
        json,          // one JSON object
        eventStream,   // a progress notification first, CRLF line ends, no space after "data:"
        cutOff,        // an event stream that ends before the reply
    };

    explicit FakeCloud(QObject* parent = nullptr);
    ~FakeCloud() override;

    // Listens on 127.0.0.1 at a free port; false when it cannot.
    bool start();
    QUrl origin() const;

    // Back to a fresh service: no requests, sessions, canned replies or knobs.
    void reset();

    QList<Request> requests() const { return m_requests; }
    // The MCP messages received, one line each: "<method>[ #<id>][ <tool>][ @<session>]".
    QStringList mcpLog() const { return m_mcpLog; }

    // Tokens the MCP endpoint takes besides those it issued; "token-1" after a reset.
    void acceptToken(const QString& token);
    void expireToken(const QString& token);

    // The MCP endpoint's knobs.
    void setStreamStyle(StreamStyle style) { m_style = style; }
    void setSendsSessionIDs(bool sends) { m_sendsSessionIDs = sends; }
    // Every session id given out so far becomes unknown (404).
    void forgetSessions() { m_sessions.clear(); }
    // The next replies to tools/call, in order, instead of the tools' own.
    void queueToolReply(const Reply& reply) { m_queued.append(reply); }
    // A tool's result object (content, isError, structuredContent) from now on.
    void setToolResult(const QString& tool, const QJsonObject& result) { m_cannedTools.insert(tool, result); }
    // The initialized notification is answered with this status instead of 202.
    void setNotificationStatus(int status) { m_notificationStatus = status; }
    // Every MCP request is answered with a 307 to this address.
    void redirectMcpTo(const QUrl& url) { m_redirect = url; }
    // While held, MCP replies wait until release().
    void hold() { m_holding = true; }
    // The next reply to this tool alone waits until release(); others go out as usual.
    void holdNext(const QString& tool) { m_holdNext.append(tool); }
    void release();
    // Sends the held reply at that place in arrival order and keeps holding the others.
    void releaseAt(qsizetype index);
    qsizetype heldCount() const { return m_held.size(); }

    // Registration, authorization and tokens; tokens it issues are taken by the MCP endpoint.
    FakeCloudAuth& auth() { return m_auth; }

    // The projects behind the tools; reset() reseeds them.
    FakeCloudModel& model() { return m_model; }

    // Answers tools before the model does: a tool result object, or none to go on.
    void setToolHandler(std::function<std::optional<QJsonObject>(const QString&, const QJsonObject&)> handler)
    {
        m_toolHandler = std::move(handler);
    }

    // A line per request for the fake-cloud program's log, with tokens, codes and
    // verifiers replaced by "<redacted>".
    static QString logLine(const Request& request);

signals:
    void requestReceived(const QString& logLine);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Reply mcp(const Request& request);
    Reply toolCall(qint64 id, const QJsonObject& params);
    Reply result(qint64 id, const QJsonObject& result) const;
    void respond(QTcpSocket* socket, const Reply& reply);

    QList<Request> m_requests;
    QStringList m_mcpLog;
    QSet<QString> m_tokens;
    QSet<QString> m_sessions;
    int m_sessionCount = 0;
    StreamStyle m_style = StreamStyle::json;
    bool m_sendsSessionIDs = true;
    int m_notificationStatus = 202;
    QList<Reply> m_queued;
    QHash<QString, QJsonObject> m_cannedTools;
    std::optional<QUrl> m_redirect;
    bool m_holding = false;
    QStringList m_holdNext;
    QList<QPair<QPointer<QTcpSocket>, Reply>> m_held;
    std::function<std::optional<QJsonObject>(const QString&, const QJsonObject&)> m_toolHandler;
    FakeCloudModel m_model;
    FakeCloudAuth m_auth;
};
