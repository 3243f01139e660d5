#include "shared/cloud/MCPReply.h"

#include "shared/cloud/CloudError.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QtConcurrent>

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
    // Where the search for the next line feed goes on: a long line arriving in many
    // pieces is searched once, not again with every piece.
    qsizetype searched = 0;
    for (;;) {
        if (m_timedOut)
            throwIfFailed();
        const bool ended = drained();
        pending += m_reply->read(sliceBytes);
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\n', std::max(start, searched))) >= 0; start = end + 1) {
            if (end - start > maxMessageBytes)
                failTooLarge();
            if (!QByteArrayView(pending).sliced(start, end - start).startsWith("data:"))
                continue;
            std::optional<QJsonObject> found = co_await readDataLine(pending.sliced(start, end - start), id);
            if (found)
                co_return *found;
        }
        pending.remove(0, start);
        searched = pending.size();
        if (pending.size() > maxMessageBytes)
            failTooLarge();
        if (ended) {
            throwIfFailed();
            // The last line needs no line feed after it.
            if (pending.startsWith("data:")) {
                std::optional<QJsonObject> found = co_await readDataLine(pending, id);
                if (found)
                    co_return *found;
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

QCoro::Task<std::optional<QJsonObject>> MCPReply::readDataLine(QByteArray line, qint64 id)
{
    if (line.size() <= offThreadBytes)
        co_return dataMessage(line, id);
    std::optional<QJsonObject> message = co_await QtConcurrent::run(&MCPReply::dataMessage, line, id);
    co_await nextTurn();
    co_return message;
}

std::optional<QJsonObject> MCPReply::dataMessage(const QByteArray& line, qint64 id)
{
    if (!line.startsWith("data:"))
        return std::nullopt;
    // Decoded as text first, so that invalid UTF-8 reads as replacement characters;
    // trimmed() also takes the CR of a CRLF line end.
    const QString text = QString::fromUtf8(line);
    const QJsonDocument document = QJsonDocument::fromJson(QStringView(text).mid(5).trimmed().toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue messageID = document.object().value(u"id"_s);
    if (!messageID.isDouble() || messageID.toDouble() != static_cast<double>(id))
        return std::nullopt;
    return document.object();
}
