/*
 * Calls the service's tools as JSON-RPC messages over HTTP POST. call() first sees that a session
 * is open, request() gives the message its id, and send() adds token and session id, posts it and
 * reads the answer. Overlapping calls share the session's id and its two flags, so any co_await
 * may return to a changed session. send() repeats a message at most once, after a refused token or
 * a lost session.
 */
#include "shared/cloud/MCPClient.h"

#include "shared/cloud/CloudAuth.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudError.h"
#include "shared/cloud/CloudLog.h"
#include "shared/cloud/CloudTokenSource.h"
#include "shared/cloud/MCPReply.h"

#include <QCoroSignal>
#include <QJsonDocument>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr auto protocolVersion = "2025-06-18";
// Idle time without a byte before a request counts as failed: tools such as the service's
// agent may think for minutes.
constexpr int transferTimeoutMs = 900 * 1000;

} // namespace

MCPClient::MCPClient(CloudTokenSource& tokens, QObject* parent)
    : QObject(parent)
    , m_tokens(tokens)
{
}

MCPClient& MCPClient::shared()
{
    static MCPClient* client = new MCPClient(CloudAuth::shared());
    return *client;
}

void MCPClient::resetSession()
{
    m_sessionID.reset();
    m_initialized = false;
}

// The parameters are taken by value because the coroutine still needs them after the caller's own
// may be gone.
QCoro::Task<ToolResult> MCPClient::call(QString tool, QJsonObject arguments)
{
    co_await ensureInitialized();

    QJsonObject params;
    params.insert(u"name"_s, tool);
    params.insert(u"arguments"_s, arguments);
    const MCPReply::Message reply = co_await request(u"tools/call"_s, params, OnLostSession::reopen);
    // The texts were taken out where the reply was parsed, off this thread for a large one.
    ToolResult out = reply.tool;

    // A tool's own failure arrives as an ordinary result with isError true, which request() lets
    // through. A missing member counts as success.
    const QJsonValue isError = reply.object.value(u"result"_s).toObject().value(u"isError"_s);
    if (isError.isBool() && isError.toBool())
        throw CloudError(out.text.isEmpty() ? tool + u" failed."_s : out.text);
    co_return out;
}

QCoro::Task<> MCPClient::ensureInitialized()
{
    // The session opens once however many calls start together; a failed opening fails
    // every call that waited for it, and the next call tries again.
    while (m_initializing || !m_initialized) {
        if (!m_initializing) {
            co_await initialize();
            continue;
        }
        co_await qCoro(this, &MCPClient::initializeFinished);
        // A waiter that woke earlier may have started another opening already; then m_initializing
        // is true again and this one goes round to wait for that.
        if (!m_initializing && !m_initialized && m_initializeFailure)
            std::rethrow_exception(m_initializeFailure);
    }
}

QCoro::Task<> MCPClient::initialize()
{
    // Set before the first co_await, so that a call starting meanwhile waits instead of opening a
    // second session.
    m_initializing = true;
    m_initializeFailure = nullptr;

    QJsonObject clientInfo;
    clientInfo.insert(u"name"_s, QString::fromLatin1(CloudConfig::clientName));
    clientInfo.insert(u"version"_s, CloudConfig::clientVersion());
    QJsonObject params;
    params.insert(u"protocolVersion"_s, QString::fromLatin1(protocolVersion));
    params.insert(u"capabilities"_s, QJsonObject());
    params.insert(u"clientInfo"_s, clientInfo);
    try {
        // With `forget`, a 404 drops an old session id and sends this message again without it.
        // `reopen` would call ensureInitialized(), which would wait for this very opening.
        co_await request(u"initialize"_s, params, OnLostSession::forget);
    } catch (...) {
        // Both members are set before the signal, since the waiting calls read them when they
        // wake.
        m_initializing = false;
        m_initializeFailure = std::current_exception();
        emit initializeFinished();
        throw;
    }
    m_initialized = true;

    QJsonObject notification;
    notification.insert(u"jsonrpc"_s, u"2.0"_s);
    notification.insert(u"method"_s, u"notifications/initialized"_s);
    try {
        // A failure here is only logged and the session still counts as open. `ignore` keeps a 404
        // from starting a new opening inside this one.
        co_await send(notification, std::nullopt, false, OnLostSession::ignore);
    } catch (const CloudError& error) {
        qCWarning(lcCloud) << "The initialized notification failed:" << error.message();
    } catch (...) {
        qCWarning(lcCloud) << "The initialized notification failed";
    }
    // Waiting calls go on only now, so that the service hears of the session first.
    m_initializing = false;
    emit initializeFinished();
}

QCoro::Task<MCPReply::Message> MCPClient::request(QString method, QJsonObject params, OnLostSession onLost)
{
    // Ids keep counting across sessions, and a repeated message keeps its id.
    const qint64 id = m_nextID++;
    QJsonObject message;
    message.insert(u"jsonrpc"_s, u"2.0"_s);
    message.insert(u"id"_s, id);
    message.insert(u"method"_s, method);
    message.insert(u"params"_s, params);
    MCPReply::Message reply = co_await send(message, id, false, onLost);

    const QJsonValue error = reply.object.value(u"error"_s);
    // This is an error in the JSON-RPC answer itself; a bad HTTP status has already thrown in
    // send().
    if (error.isObject()) {
        const QJsonValue text = error.toObject().value(u"message"_s);
        throw CloudError(text.isString() ? text.toString() : u"Quillmere returned an error."_s);
    }
    co_return reply;
}

QCoro::Task<MCPReply::Message> MCPClient::send(QJsonObject message, std::optional<qint64> expect, bool retried,
                                               OnLostSession onLost)
{
    // Awaited before the headers are built, so that a session id that changed in the meantime is
    // the one sent.
    const QString token = co_await m_tokens.accessToken();

    // Redirects are followed to the same origin alone: Qt's default would send the token and
    // the body on to wherever one points.
    HttpModule::Request http{CloudConfig::mcp(), {}, transferTimeoutMs};
    http.rawHeaders = {{"Content-Type", "application/json"},
                       {"Accept", "application/json, text/event-stream"},
                       {"MCP-Protocol-Version", protocolVersion},
                       {"Authorization", "Bearer " + token.toUtf8()}};
    if (m_sessionID)
        http.rawHeaders.append({"Mcp-Session-Id", m_sessionID->toLatin1()});
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);

    const HttpClient::Posted posted = m_network.post(http, body);
    if (!posted.reply)
        throw CloudError(posted.failure);
    auto reply = std::make_unique<MCPReply>(posted.reply, m_deadline);
    const int status = co_await reply->status();
    // Taken before the status is looked at, so an error answer can set the id too.
    if (const std::optional<QByteArray> session = reply->reply().rawHeader("Mcp-Session-Id"))
        m_sessionID = QString::fromLatin1(*session);

    // The token is reported as refused before the repeat, which asks for a token afresh. One flag
    // covers both kinds of repeat: a 401 followed by a 404 ends as "Quillmere returned HTTP 404."
    if (status == 401 && !retried) {
        reply.reset();
        m_tokens.tokenRejected(token);
        MCPReply::Message again = co_await send(message, expect, true, onLost);
        co_return again;
    }
    // A 404 means a lost session only if there is a session id; otherwise it is an ordinary HTTP
    // error.
    if (status == 404 && m_sessionID && !retried && onLost != OnLostSession::ignore) {
        reply.reset();
        // Cleared before the reopening, so that initialize goes out without the old id. The repeat
        // below then picks up the new one.
        m_sessionID.reset();
        m_initialized = false;
        if (onLost == OnLostSession::reopen)
            co_await ensureInitialized();
        MCPReply::Message again = co_await send(message, expect, true, onLost);
        co_return again;
    }

    // A notification's answer is not read: its headers say all there is.
    if (!expect)
        co_return MCPReply::Message();
    if (status < 200 || status > 299) {
        // Reached with 401 only after the repeat was refused as well.
        if (status == 401)
            throw CloudError(u"Sign in to Quillmere again."_s);
        throw CloudError(u"Quillmere returned HTTP %1."_s.arg(status));
    }
    // Awaited here rather than handed on, because `reply` must live until its message has been
    // read.
    co_return co_await reply->message(*expect);
}
