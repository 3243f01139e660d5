/*
 * Plays the cloud service over loopback HTTP: an MCP endpoint speaking JSON-RPC, with other paths
 * offered to m_auth for sign-in. handleRequest() records a request, has mcp() or m_auth build the
 * answer, and passes it to respond(), which writes raw HTTP to the socket. MCP replies can instead
 * wait in m_held until release() or releaseAt(). start() must succeed before origin() gives an
 * address, and reset() restores the default state without closing the port.
 */
#include "FakeCloud.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr auto protocolVersion = "2025-06-18";
const QString mcpPath = u"/functions/v1/mcp"_s;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QJsonObject rpcError(const QJsonValue& id, int code, const QString& message)
{
    QJsonObject error;
    error.insert(u"code"_s, code);
    error.insert(u"message"_s, message);
    QJsonObject reply;
    reply.insert(u"jsonrpc"_s, u"2.0"_s);
    reply.insert(u"id"_s, id);
    reply.insert(u"error"_s, error);
    return reply;
}

} // namespace

// Returns the first match, ignoring case. An absent header gives nullopt, which callers can tell
// from an empty value.
std::optional<QByteArray> FakeCloud::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// A body that is malformed or not a JSON object gives an empty object, so lookups in it find
// nothing.
QJsonObject FakeCloud::Request::json() const { return QJsonDocument::fromJson(body).object(); }

FakeCloud::Reply FakeCloud::Reply::json(const QJsonObject& object, int status)
{
    return {status, {{"Content-Type", "application/json"}}, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

FakeCloud::FakeCloud(QObject* parent)
    : QAbstractHttpServer(parent)
{
    reset();
}

FakeCloud::~FakeCloud() = default;

bool FakeCloud::start()
{
    // Port 0 lets the system choose a free port; listen() returns the chosen port, or 0 on
    // failure.
    if (listen(QHostAddress::LocalHost, 0) == 0)
        return false;
    // The resource address contains the port, so it can be set only after listening.
    m_auth.setResource(origin().resolved(QUrl(mcpPath)));
    return true;
}

QUrl FakeCloud::origin() const
{
    const QList<QTcpServer*> all = servers();
    if (all.isEmpty())
        return {};
    return QUrl(u"http://127.0.0.1:%1"_s.arg(all.first()->serverPort()));
}

void FakeCloud::reset()
{
    m_requests.clear();
    m_mcpLog.clear();
    m_tokens = {u"token-1"_s};
    m_sessions.clear();
    m_sessionCount = 0;
    m_style = StreamStyle::json;
    m_sendsSessionIDs = true;
    m_notificationStatus = 202;
    m_queued.clear();
    m_cannedTools.clear();
    m_redirect.reset();
    m_holding = false;
    m_holdNext.clear();
    // Held replies are dropped without being sent, and their sockets are not closed here.
    m_held.clear();
    m_toolHandler = nullptr;
    m_model.reset();
    m_auth.reset();
}

void FakeCloud::acceptToken(const QString& token) { m_tokens.insert(token); }

void FakeCloud::expireToken(const QString& token)
{
    // mcp() accepts a token known to either place, so it must be removed from both.
    m_tokens.remove(token);
    m_auth.revokeAccessToken(token);
}

void FakeCloud::release()
{
    m_holding = false;
    // The list is emptied before anything is written, and replies then go out in order of arrival.
    // Names in m_holdNext stay, so those calls will still be held.
    const auto held = std::exchange(m_held, {});
    for (const auto& [socket, reply] : held) {
        // The pointer is null when the socket was destroyed while its reply was held.
        if (socket)
            respond(socket, reply);
    }
}

void FakeCloud::releaseAt(qsizetype index)
{
    if (index < 0 || index >= m_held.size())
        return;
    // Later entries move down: after releasing index 0 of three, the former index 1 is the new 0.
    const auto [socket, reply] = m_held.takeAt(index);
    if (socket)
        respond(socket, reply);
}

bool FakeCloud::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Request r;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: r.method = "GET"; break;
    case QHttpServerRequest::Method::Post: r.method = "POST"; break;
    default: r.method = "OTHER"; break;
    }
    r.url = request.url();
    r.headers = request.headers();
    r.body = request.body();
    // Stored before the signal, so a slot already finds the request in the list. The list keeps
    // the request as received; only the signal's line is redacted.
    m_requests.append(r);
    emit requestReceived(logLine(r));

    if (r.url.path() == mcpPath) {
        // The reply is built on arrival even if it is then held. Session changes, queued replies
        // and tool effects therefore happen in request order, and holding delays only the
        // delivery.
        const Reply reply = mcp(r);
        const QJsonObject message = r.json();
        // Each entry in m_holdNext holds one call of that tool and is used up by it, even while
        // m_holding already holds everything.
        const bool heldTool = message.value(u"method"_s) == u"tools/call"_s
            && m_holdNext.removeOne(message.value(u"params"_s).toObject().value(u"name"_s).toString());
        if (m_holding || heldTool)
            m_held.append({QPointer<QTcpSocket>(socket), reply});
        else
            respond(socket, reply);
        return true;
    }
    const std::optional<FakeCloudAuth::Answer> answer =
        m_auth.handle(r.method, r.url, r.header("Content-Type").value_or(QByteArray()), r.body);
    // Returning false makes the server call missingHandler(), which answers 404.
    if (!answer)
        return false;
    Reply reply{answer->status, {}, answer->body};
    if (!answer->contentType.isEmpty())
        reply.headers.append({QByteArray("Content-Type"), answer->contentType});
    if (!answer->location.isEmpty())
        reply.headers.append({QByteArray("Location"), answer->location});
    reply.headers.append({QByteArray("Cache-Control"), QByteArray("no-store")});
    respond(socket, reply);
    return true;
}

void FakeCloud::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    respond(socket, {404, {{"Content-Type", "text/plain"}}, "Not Found"});
}

FakeCloud::Reply FakeCloud::mcp(const Request& request)
{
    const QJsonObject message = request.json();
    const QString method = message.value(u"method"_s).toString();
    const QJsonValue id = message.value(u"id"_s);
    const std::optional<QByteArray> session = request.header("Mcp-Session-Id");
    // Builds a line such as "tools/call #3 list @s1" from the method, id, tool name and session.
    // It is logged before the checks below, so refused requests appear too.
    QString line = method.isEmpty() ? u"(no method)"_s : method;
    if (!id.isUndefined())
        line += u" #"_s + QString::number(id.toInteger());
    if (method == u"tools/call"_s)
        line += u' ' + message.value(u"params"_s).toObject().value(u"name"_s).toString();
    if (session)
        line += u" @"_s + QString::fromLatin1(*session);
    m_mcpLog.append(line);

    // Comes before the method and token checks, so it applies to every MCP request. Status 307
    // tells the client to repeat the same method and body at the new address.
    if (m_redirect)
        return {307, {{"Location", m_redirect->toEncoded()}}, QByteArray()};
    if (request.method != "POST")
        return {405, {{"Allow", "POST"}}, QByteArray()};

    // The token is what follows the seven characters of "Bearer ". It may come from the test's own
    // set or have been issued by m_auth.
    const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
    if (!authorization.startsWith("Bearer ")
        || !(m_tokens.contains(QString::fromUtf8(authorization.mid(7)))
             || m_auth.isAccessToken(QString::fromUtf8(authorization.mid(7)))))
        return {401, {{"WWW-Authenticate", "Bearer error=\"invalid_token\""}}, QByteArray()};
    // A missing header also compares unequal, so even initialize has to send it.
    if (request.header("MCP-Protocol-Version") != QByteArray(protocolVersion))
        return Reply::json(rpcError(QJsonValue::Null, -32600, u"Unsupported protocol version"_s), 400);
    const QByteArray accept = request.header("Accept").value_or(QByteArray());
    if (!accept.contains("application/json") || !accept.contains("text/event-stream"))
        return Reply::json(rpcError(QJsonValue::Null, -32600, u"Not acceptable"_s), 406);
    // A JSON array passes the first test but has no method, so it gets the same error.
    if (QJsonDocument::fromJson(request.body).isNull() || method.isEmpty())
        return Reply::json(rpcError(QJsonValue::Null, -32700, u"Parse error"_s), 400);

    if (method == u"initialize"_s) {
        if (!id.isDouble())
            return Reply::json(rpcError(QJsonValue::Null, -32600, u"initialize needs an id"_s), 400);
        QJsonObject serverInfo;
        serverInfo.insert(u"name"_s, u"fake-cloud"_s);
        serverInfo.insert(u"version"_s, u"1"_s);
        QJsonObject tools;
        QJsonObject capabilities;
        capabilities.insert(u"tools"_s, tools);
        QJsonObject info;
        info.insert(u"protocolVersion"_s, QString::fromLatin1(protocolVersion));
        info.insert(u"capabilities"_s, capabilities);
        info.insert(u"serverInfo"_s, serverInfo);
        // Goes through result(), so the handshake follows the chosen stream style as well.
        Reply reply = result(id.toInteger(), info);
        if (m_sendsSessionIDs) {
            // The first session after reset() is "s1" and the next "s2"; a new one does not end
            // the earlier ones.
            const QString fresh = u"s%1"_s.arg(++m_sessionCount);
            m_sessions.insert(fresh);
            reply.headers.append({"Mcp-Session-Id", fresh.toLatin1()});
        }
        return reply;
    }

    // An unknown session is refused even when this server hands out no ids; a missing one is
    // refused only when it does.
    if (session && !m_sessions.contains(QString::fromLatin1(*session)))
        return Reply::json(rpcError(QJsonValue::Null, -32001, u"Session not found"_s), 404);
    if (!session && m_sendsSessionIDs)
        return Reply::json(rpcError(QJsonValue::Null, -32600, u"Missing session"_s), 400);

    // A message without an id is a notification and gets just a status. This comes before the
    // method is looked at, so a tools/call without an id runs no tool.
    if (id.isUndefined())
        return {m_notificationStatus, {}, QByteArray()};
    if (method == u"tools/call"_s)
        return toolCall(id.toInteger(), message.value(u"params"_s).toObject());
    return Reply::json(rpcError(id, -32601, u"Method not found"_s));
}

FakeCloud::Reply FakeCloud::toolCall(qint64 id, const QJsonObject& params)
{
    // Queued replies go first, in order and whatever the tool. For id 7, "$ID" becomes "7" in the
    // body and tail, but not in the repeated piece.
    if (!m_queued.isEmpty()) {
        Reply reply = m_queued.takeFirst();
        reply.body.replace("$ID", QByteArray::number(id));
        reply.tail.replace("$ID", QByteArray::number(id));
        return reply;
    }
    const QString name = params.value(u"name"_s).toString();
    if (m_cannedTools.contains(name))
        return result(id, m_cannedTools.value(name));
    const QJsonObject arguments = params.value(u"arguments"_s).toObject();
    if (m_toolHandler) {
        // An empty optional means the handler does not know the tool, and the model is tried next.
        if (const std::optional<QJsonObject> handled = m_toolHandler(name, arguments))
            return result(id, *handled);
    }
    if (const std::optional<QJsonObject> modelled = m_model.call(name, arguments))
        return result(id, *modelled);
    // An unknown tool is reported as a normal result marked isError, not as a JSON-RPC error.
    QJsonObject text;
    text.insert(u"type"_s, u"text"_s);
    text.insert(u"text"_s, u"Unknown tool: "_s + name);
    QJsonObject failed;
    failed.insert(u"content"_s, QJsonArray{text});
    failed.insert(u"isError"_s, true);
    return result(id, failed);
}

FakeCloud::Reply FakeCloud::result(qint64 id, const QJsonObject& result) const
{
    QJsonObject reply;
    reply.insert(u"jsonrpc"_s, u"2.0"_s);
    reply.insert(u"id"_s, id);
    reply.insert(u"result"_s, result);
    if (m_style == StreamStyle::json)
        return Reply::json(reply);

    QJsonObject progressParams;
    progressParams.insert(u"progressToken"_s, id);
    progressParams.insert(u"progress"_s, 1);
    QJsonObject progress;
    progress.insert(u"jsonrpc"_s, u"2.0"_s);
    progress.insert(u"method"_s, u"notifications/progress"_s);
    progress.insert(u"params"_s, progressParams);
    // The blank line ends the event. A progress notification comes first, so the client must pass
    // over it to find its result.
    QByteArray body = "event: message\r\ndata:" + QJsonDocument(progress).toJson(QJsonDocument::Compact) + "\r\n\r\n";
    // In any other streaming style the body stops after the progress event, and the result for
    // this id is not sent.
    if (m_style == StreamStyle::eventStream)
        body += "event: message\r\ndata:" + QJsonDocument(reply).toJson(QJsonDocument::Compact) + "\r\n\r\n";
    return {200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}}, body};
}

// Frames the body in one of three ways: chunked, with a declared length, or ended by closing the
// connection. A declared length wins over chunked.
void FakeCloud::respond(QTcpSocket* socket, const Reply& reply)
{
    const bool chunked = reply.chunked && !reply.lengthDeclared;
    auto send = [socket, chunked](const QByteArray& bytes) {
        // A chunk is its size in hexadecimal, then the bytes: 26 bytes are sent after "1a". Empty
        // data is skipped because a chunk of size zero would end the body.
        if (!chunked)
            socket->write(bytes);
        else if (!bytes.isEmpty())
            socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    };
    // Captures the reply by value, since the timer below may call this after respond() has
    // returned. With a declared length the connection stays open.
    auto end = [socket, reply, chunked] {
        if (chunked)
            socket->write("0\r\n\r\n");
        else if (!reply.lengthDeclared)
            socket->disconnectFromHost();
    };
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [key, value] : reply.headers)
        out += key + ": " + value + "\r\n";
    // A body of 10 bytes, four pieces of 3 and a tail of 2 give 24.
    const qint64 length = reply.body.size() + reply.piece.size() * reply.pieces + reply.tail.size();
    if (chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else if (!reply.lengthDeclared)
        out += "Connection: close\r\n";
    else if (reply.status != 204 && reply.status != 304)
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    socket->write(out + "\r\n");
    send(reply.body);
    if (reply.pieces == 0) {
        send(reply.tail);
        end();
        return;
    }

    // Owned by the socket, so the timer goes away with it.
    auto* pacer = new QTimer(socket);
    pacer->setInterval(reply.pieceIntervalMs);
    connect(pacer, &QTimer::timeout, socket, [socket, pacer, reply, send, end, left = reply.pieces]() mutable {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            pacer->deleteLater();
            return;
        }
        // At most about 1 MiB waits unsent, so a large reply does not pile up in memory. With an
        // interval, one piece goes out per tick; at zero, pieces are written until the limit is
        // reached.
        while (left > 0 && socket->bytesToWrite() < 1024 * 1024) {
            send(reply.piece);
            --left;
            if (reply.pieceIntervalMs > 0)
                break;
        }
        if (left > 0)
            return;
        // Reached in the same tick as the last piece: three pieces 50 ms apart finish on the third
        // tick.
        send(reply.tail);
        end();
        pacer->deleteLater();
    });
    pacer->start();
}

QString FakeCloud::logLine(const Request& request)
{
    // Matches whole parameter names only: "code=abc&state=x" becomes "code=<redacted>&state=x",
    // while "mycode=abc" is left alone.
    static const QRegularExpression secretPairs(
        u"((?:^|&)(?:code|refresh_token|code_verifier|access_token)=)[^&]*"_s);
    QString line = QString::fromLatin1(request.method) + u' ' + request.url.path();
    if (request.url.hasQuery()) {
        QString query = request.url.query(QUrl::FullyEncoded);
        query.replace(secretPairs, u"\\1<redacted>"_s);
        line += u'?' + query;
    }
    if (const auto authorization = request.header("Authorization"))
        line += authorization->startsWith("Bearer ") ? u" Bearer <redacted>"_s : u" Authorization <redacted>"_s;
    const QByteArray type = request.header("Content-Type").value_or(QByteArray());
    if (type.startsWith("application/x-www-form-urlencoded")) {
        QString form = QString::fromUtf8(request.body);
        form.replace(secretPairs, u"\\1<redacted>"_s);
        line += u' ' + form;
    } else if (type.startsWith("application/json")) {
        // Only the method and tool name are logged, so the call's arguments stay out of the line.
        const QJsonObject json = request.json();
        line += u' ' + json.value(u"method"_s).toString();
        const QString tool = json.value(u"params"_s).toObject().value(u"name"_s).toString();
        if (!tool.isEmpty())
            line += u' ' + tool;
    }
    return line;
}
