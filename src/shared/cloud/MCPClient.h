#pragma once

#include "shared/cloud/MCPReply.h"
#include "shared/cloud/ToolResult.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <exception>
#include <optional>

class CloudTokenSource;

// Calls the cloud service's tools over its MCP endpoint: JSON-RPC requests POSTed one per
// HTTP request, answered with one JSON object or an event stream. Opens the session on
// first use and sends every message at most twice: once more with a fresh token after a
// 401, or after opening a new session when the service forgot the one it gave (404).
// Request ids grow for the life of the client. GUI thread only; several calls may be in
// flight at once, and calls that start while the session is being opened wait for it.
class MCPClient : public QObject {
    Q_OBJECT
public:
    explicit MCPClient(CloudTokenSource& tokens, QObject* parent = nullptr);

    // The app's one client.
    static MCPClient& shared();

    // Throws CloudError: the service's or the client's sentence, or the network's
    // description when the connection failed.
    QCoro::Task<ToolResult> call(QString tool, QJsonObject arguments);

    // Forgets the session without telling the service; the next call opens a new one.
    void resetSession();

    std::optional<QString> sessionID() const { return m_sessionID; }
    bool initialized() const { return m_initialized; }
    qint64 nextID() const { return m_nextID; }

    // However slowly a reply keeps coming, its request ends by this time after it was sent.
    static constexpr std::chrono::milliseconds defaultDeadline = std::chrono::minutes(30);
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

signals:
    // An initialize exchange ended, well or not.
    void initializeFinished();

private:
    // What a 404 to a message does while a session id is held: open a new session and send
    // again; only forget the id and send again (the initialize request itself); or nothing
    // (the initialized notification, so that a server that keeps refusing it cannot keep
    // the client re-initialising).
    enum class OnLostSession { reopen, forget, ignore };

    QCoro::Task<> ensureInitialized();
    QCoro::Task<> initialize();
    // The reply, once it holds no error.
    QCoro::Task<MCPReply::Message> request(QString method, QJsonObject params, OnLostSession onLost);
    QCoro::Task<MCPReply::Message> send(QJsonObject message, std::optional<qint64> expect, bool retried,
                                        OnLostSession onLost);

    CloudTokenSource& m_tokens;
    HttpClient m_network{this};
    std::optional<QString> m_sessionID;
    bool m_initialized = false;
    bool m_initializing = false;
    std::exception_ptr m_initializeFailure;
    qint64 m_nextID = 1;
    std::chrono::milliseconds m_deadline = defaultDeadline;
};
