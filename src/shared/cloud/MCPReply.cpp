#include "shared/cloud/MCPReply.h"

#include "shared/cloud/CloudError.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QtConcurrent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Parsing more than this on the GUI thread would be felt.
constexpr qsizetype offThreadBytes = 1024 * 1024;
// An event stream is read in slices of this, so that a backlog of many small messages is
// parsed over several turns of the event loop.
constexpr qint64 sliceBytes = 256 * 1024;
constexpr qint64 readAheadBytes = 1024 * 1024;

std::optional<QJsonObject> jsonObject(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// An event's data: decoded as text first, so that invalid UTF-8 reads as replacement
// characters.
std::optional<QJsonObject> jsonText(const QByteArray& data) { return jsonObject(QString::fromUtf8(data).toUtf8()); }

} // namespace

MCPReply::MCPReply(QNetworkReply* reply, std::chrono::milliseconds deadline)
    : m_reply(reply)
{
    // The network thread reads ahead only this far: a fast service cannot pile up a
    // backlog that the GUI thread would then take in one long turn.
    m_reply->setReadBufferSize(readAheadBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &MCPReply::wake);
    connect(m_reply, &QNetworkReply::readyRead, this, &MCPReply::wake);
    connect(m_reply, &QNetworkReply::finished, this, &MCPReply::wake);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        m_reply->abort();
    });
    connect(m_reply, &QObject::destroyed, &m_deadline, &QTimer::stop);
    m_deadline.start(deadline);
}

MCPReply::~MCPReply()
{
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    // A stream that goes on after its answer would still be received into memory.
    if (!m_reply->isFinished())
        m_reply->abort();
    m_reply->deleteLater();
}

void MCPReply::wake()
{
    // One emission per wait, from the event loop: the awaiting coroutine is resumed by a
    // queued call that has to find its awaiter still there, and it never resumes inside
    // the reply's own signal (an abort emits finished at once).
    if (!m_waiting || m_wakeQueued)
        return;
    m_wakeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakeQueued = false;
            // With the reply gone its client is gone too: the waiter stays where it is.
            if (!m_reply || !std::exchange(m_waiting, false))
                return;
            emit progressed();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> MCPReply::nextNews()
{
    m_waiting = true;
    co_await qCoro(this, &MCPReply::progressed);
    co_await stayIfGone();
}

QCoro::Task<> MCPReply::nextTurn()
{
    // News that this very wait queues for itself.
    m_waiting = true;
    wake();
    co_await nextNews();
}

QCoro::Task<> MCPReply::stayIfGone()
{
    // A signal's wait ends by a queued call, so the client, and the reply with it, may have
    // gone since the news; nothing above may go on then. progressed() never comes again.
    if (!m_reply)
        co_await qCoro(this, &MCPReply::progressed);
}

void MCPReply::throwIfFailed() const
{
    // The client aborts only at the deadline; the network cancels at its idle time-out.
    if (m_timedOut || m_reply->error() == QNetworkReply::OperationCanceledError)
        throw CloudError(u"Quillmere didn't answer in time. Try again."_s);
    if (m_reply->error() != QNetworkReply::NoError)
        throw CloudError(m_reply->errorString());
}

void MCPReply::failTooLarge()
{
    m_deadline.stop();
    m_reply->abort();
    throw CloudError(u"Quillmere's response was larger than %1 MB."_s.arg(maxMessageBytes / (1024 * 1024)));
}

bool MCPReply::drained() const { return m_reply->isFinished() && m_reply->bytesAvailable() == 0; }

QCoro::Task<int> MCPReply::status()
{
    for (;;) {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            co_return status.toInt();
        if (m_reply->isFinished() || m_timedOut) {
            throwIfFailed();
            throw CloudError(u"Quillmere returned HTTP 0."_s);
        }
        co_await nextNews();
    }
}

QCoro::Task<QJsonObject> MCPReply::message(qint64 id)
{
    // Compared case-sensitively, anywhere in the header's value.
    const QString contentType = QString::fromLatin1(m_reply->rawHeader("Content-Type"));
    if (contentType.contains(u"text/event-stream"_s))
        co_return co_await fromEventStream(id);
    co_return co_await fromJson();
}

QCoro::Task<QJsonObject> MCPReply::fromJson()
{
    bool known = false;
    if (m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known) > maxMessageBytes && known)
        failTooLarge();
    QByteArray body;
    for (;;) {
        if (m_timedOut)
            throwIfFailed();
        body += m_reply->readAll();
        if (body.size() > maxMessageBytes)
            failTooLarge();
        if (drained())
            break;
        throwIfFailed();
        co_await nextNews();
    }
    throwIfFailed();
    // Not a conditional expression: GCC 12 destroys a co_await's result in one too early.
    std::optional<QJsonObject> object;
    if (body.size() > offThreadBytes) {
        object = co_await QtConcurrent::run(jsonObject, body);
        // The client may have gone meanwhile: only a living reply lets the caller go on.
        co_await nextTurn();
    } else {
        object = jsonObject(body);
    }
    if (!object)
        throw CloudError(u"Quillmere sent an unreadable response."_s);
    co_return *object;
}

QCoro::Task<QJsonObject> MCPReply::fromEventStream(qint64 id)
{
    QByteArray pending;
    // Where the search for the next line end goes on: a long line arriving in many pieces
    // is searched once, not again with every piece.
    qsizetype searched = 0;
    // A CR ended the last line: an LF right after it belongs to the same line end, even
    // when it arrives in the next piece.
    bool afterCR = false;
    // The data of an event whose first data line was not a message of its own: the data
    // lines to come are joined to it, with LF, until the blank line that ends the event.
    QByteArray event;
    for (;;) {
        if (m_timedOut)
            throwIfFailed();
        const bool ended = drained();
        pending += m_reply->read(sliceBytes);
        qsizetype start = 0;
        for (;;) {
            if (afterCR && start < pending.size()) {
                afterCR = false;
                if (pending.at(start) == '\n')
                    searched = std::max(searched, ++start);
            }
            const char* from = pending.constData() + std::max(start, searched);
            const char* to = pending.constData() + pending.size();
            const char* found = std::find_if(from, to, [](char c) { return c == '\n' || c == '\r'; });
            if (found == to)
                break;
            const qsizetype end = found - pending.constData();
            if (end - start > maxMessageBytes)
                failTooLarge();
            afterCR = *found == '\r';
            const QByteArrayView line = QByteArrayView(pending).sliced(start, end - start);
            start = end + 1;
            std::optional<QJsonObject> message = co_await takeLine(line, event, id);
            if (message)
                co_return *message;
        }
        pending.remove(0, start);
        searched = pending.size();
        if (pending.size() > maxMessageBytes)
            failTooLarge();
        if (ended) {
            throwIfFailed();
            // The last line needs no line end after it, nor the last event its blank line.
            for (const QByteArrayView last : {QByteArrayView(pending), QByteArrayView()}) {
                std::optional<QJsonObject> message = co_await takeLine(last, event, id);
                if (message)
                    co_return *message;
            }
            throw CloudError(u"Quillmere's response was cut off. Try again."_s);
        }
        if (m_reply->bytesAvailable() > 0) {
            // The rest waits for the next turn of the event loop.
            co_await nextTurn();
        } else if (!m_reply->isFinished()) {
            throwIfFailed();
            co_await nextNews();
        }
    }
}

QCoro::Task<std::optional<QJsonObject>> MCPReply::takeLine(QByteArrayView line, QByteArray& event, qint64 id)
{
    if (line.isEmpty()) {
        // The blank line that ends an event.
        if (event.isEmpty())
            co_return std::nullopt;
        const std::optional<QJsonObject> object = co_await readObject(std::exchange(event, {}));
        co_return wanted(object, id);
    }
    // Other fields (event, id, retry) and comments say nothing about the message.
    if (!line.startsWith("data:") && line != "data")
        co_return std::nullopt;
    QByteArrayView value = line.sliced(std::min<qsizetype>(line.size(), 5));
    if (value.startsWith(' '))
        value = value.sliced(1);
    if (!event.isEmpty()) {
        event += '\n';
        event += value;
        if (event.size() > maxMessageBytes)
            failTooLarge();
        co_return std::nullopt;
    }
    // Services write one message a line and often leave out the blank line between
    // events: a data line that holds a whole JSON object is a message of its own. A first
    // line that merely opens one begins an event of several lines; anything else is no
    // message at all.
    const std::optional<QJsonObject> object = co_await readObject(value.toByteArray());
    if (object)
        co_return wanted(object, id);
    if (value.trimmed().startsWith('{'))
        event = value.toByteArray();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> MCPReply::readObject(QByteArray data)
{
    if (data.size() <= offThreadBytes)
        co_return jsonText(data);
    std::optional<QJsonObject> object = co_await QtConcurrent::run(jsonText, data);
    co_await nextTurn();
    co_return object;
}

std::optional<QJsonObject> MCPReply::wanted(const std::optional<QJsonObject>& message, qint64 id)
{
    if (!message)
        return std::nullopt;
    const QJsonValue messageID = message->value(u"id"_s);
    if (!messageID.isDouble() || messageID.toDouble() != static_cast<double>(id))
        return std::nullopt;
    return message;
}
