#include "shared/cloud/MCPReply.h"

#include "shared/cloud/CloudError.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// What the GUI thread takes of a reply in one turn of its event loop, and the most it
// decodes and parses itself: work on more would be felt. The network thread is asked to
// read ahead a few slices only, but Qt 6.4 hands over what the service sends however much
// waits: a backlog costs memory, never a longer turn.
constexpr qint64 sliceBytes = 256 * 1024;
constexpr qsizetype onThreadBytes = 64 * 1024;
constexpr qint64 readAheadBytes = 4 * sliceBytes;

// Bytes as they came, kept as the slices read: gathering them copies nothing, and they
// become one array only where they are parsed.
class Pieces {
public:
    void append(const QByteArray& slice) { append(slice, 0, slice.size()); }
    // A part of a slice, which it keeps alive.
    void append(const QByteArray& slice, qsizetype from, qsizetype length)
    {
        if (length == 0)
            return;
        m_parts.append({slice, from, length});
        m_size += length;
    }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArray joined() const
    {
        if (m_parts.size() == 1 && m_parts.first().length == m_parts.first().slice.size())
            return m_parts.first().slice;
        QByteArray out;
        out.reserve(m_size);
        for (const Part& part : m_parts)
            out.append(QByteArrayView(part.slice).sliced(part.from, part.length));
        return out;
    }
    void clear()
    {
        m_parts.clear();
        m_size = 0;
    }

private:
    struct Part {
        QByteArray slice;
        qsizetype from;
        qsizetype length;
    };
    QList<Part> m_parts;
    qsizetype m_size = 0;
};

std::optional<QJsonObject> jsonObject(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<MCPReply::Message> jsonMessage(const Pieces& body)
{
    const std::optional<QJsonObject> object = jsonObject(body.joined());
    if (!object)
        return std::nullopt;
    return MCPReply::Message{*object, MCPReply::toolResult(*object)};
}

// An event's data: decoded as text first, so that invalid UTF-8 reads as replacement
// characters.
std::optional<QJsonObject> jsonText(QByteArrayView data) { return jsonObject(QString::fromUtf8(data).toUtf8()); }

// An event stream cut into lines as its bytes come (ended by LF, CR or CRLF), each line
// taken as it is complete. The line not yet complete is kept as the pieces it came in.
// Runs on whichever thread its caller chooses, one at a time.
class EventLines {
public:
    explicit EventLines(qint64 id)
        : m_id(id)
    {
    }

    // The next bytes of the stream: the wanted message once a line brought it. Nothing
    // more is taken once a line or an event is too large.
    std::optional<MCPReply::Message> take(const QByteArray& bytes)
    {
        qsizetype start = 0;
        for (;;) {
            // An LF right after a CR belongs to the same line end, even in the next piece.
            if (m_afterCR && start < bytes.size()) {
                m_afterCR = false;
                if (bytes.at(start) == '\n')
                    ++start;
            }
            const char* from = bytes.constData() + start;
            const char* to = bytes.constData() + bytes.size();
            const char* found = std::find_if(from, to, [](char c) { return c == '\n' || c == '\r'; });
            if (found == to)
                break;
            const qsizetype end = found - bytes.constData();
            m_afterCR = *found == '\r';
            std::optional<QJsonObject> message;
            if (m_line.isEmpty()) {
                message = takeLine(QByteArrayView(bytes).sliced(start, end - start));
            } else {
                m_line.append(bytes, start, end - start);
                if (tooLarge())
                    return std::nullopt;
                const QByteArray line = m_line.joined();
                m_line.clear();
                message = takeLine(line);
            }
            start = end + 1;
            if (m_tooLarge)
                return std::nullopt;
            if (message)
                return MCPReply::Message{*message, MCPReply::toolResult(*message)};
        }
        m_line.append(bytes, start, bytes.size() - start);
        return std::nullopt;
    }

    // The stream ended: the last line needs no line end after it, nor the last event its
    // blank line.
    std::optional<MCPReply::Message> finish()
    {
        const QByteArray line = m_line.joined();
        m_line.clear();
        for (const QByteArrayView last : {QByteArrayView(line), QByteArrayView()}) {
            const std::optional<QJsonObject> message = takeLine(last);
            if (message)
                return MCPReply::Message{*message, MCPReply::toolResult(*message)};
        }
        return std::nullopt;
    }

    bool tooLarge() const { return m_tooLarge || m_line.size() > MCPReply::maxMessageBytes; }
    // What taking the next bytes may have to join and parse besides them.
    qsizetype pending() const { return m_line.size() + m_event.size(); }

private:
    std::optional<QJsonObject> takeLine(QByteArrayView line)
    {
        if (line.isEmpty()) {
            // The blank line that ends an event.
            if (m_event.isEmpty())
                return std::nullopt;
            return wanted(jsonText(std::exchange(m_event, {})));
        }
        // Other fields (event, id, retry) and comments say nothing about the message.
        if (!line.startsWith("data:") && line != "data")
            return std::nullopt;
        QByteArrayView value = line.sliced(std::min<qsizetype>(line.size(), 5));
        if (value.startsWith(' '))
            value = value.sliced(1);
        if (!m_event.isEmpty()) {
            m_event += '\n';
            m_event += value;
            m_tooLarge = m_event.size() > MCPReply::maxMessageBytes;
            return std::nullopt;
        }
        // Services write one message a line and often leave out the blank line between
        // events: a data line that holds a whole JSON object is a message of its own. A
        // first line that merely opens one begins an event of several lines; anything
        // else is no message at all.
        const std::optional<QJsonObject> object = jsonText(value);
        if (object)
            return wanted(object);
        if (value.trimmed().startsWith('{'))
            m_event = value.toByteArray();
        return std::nullopt;
    }

    std::optional<QJsonObject> wanted(const std::optional<QJsonObject>& message) const
    {
        if (!message)
            return std::nullopt;
        const QJsonValue messageID = message->value(u"id"_s);
        if (!messageID.isDouble() || messageID.toDouble() != static_cast<double>(m_id))
            return std::nullopt;
        return message;
    }

    qint64 m_id;
    Pieces m_line;
    // The data of an event whose first data line was not a message of its own: the data
    // lines to come are joined to it, with LF, until the blank line that ends the event.
    QByteArray m_event;
    bool m_afterCR = false;
    bool m_tooLarge = false;
};

} // namespace

MCPReply::MCPReply(HttpReply* reply, std::chrono::milliseconds deadline)
    : m_reply(reply)
{
    m_reply->setReadBufferSize(readAheadBytes);
    connect(m_reply, &HttpReply::metaDataChanged, this, &MCPReply::wake);
    connect(m_reply, &HttpReply::readyRead, this, &MCPReply::wake);
    connect(m_reply, &HttpReply::finished, this, &MCPReply::wake);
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
    m_reply->discard();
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
    if (m_timedOut || m_reply->failure() == HttpModule::Failure::cancelled)
        throw CloudError(u"Quillmere didn't answer in time. Try again."_s);
    if (m_reply->failure() != HttpModule::Failure::none)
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
        if (const std::optional<int> status = m_reply->status())
            co_return *status;
        if (m_reply->isFinished() || m_timedOut) {
            throwIfFailed();
            throw CloudError(u"Quillmere returned HTTP 0."_s);
        }
        co_await nextNews();
    }
}

QCoro::Task<MCPReply::Message> MCPReply::message(qint64 id)
{
    // Compared case-sensitively, anywhere in the header's value.
    const QString contentType = QString::fromLatin1(m_reply->rawHeader("Content-Type").value_or(QByteArray()));
    if (contentType.contains(u"text/event-stream"_s))
        co_return co_await fromEventStream(id);
    co_return co_await fromJson();
}

QByteArray MCPReply::nextSlice()
{
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0)
        return {};
    return m_reply->read(std::min(available, sliceBytes));
}

// The work refers to what it needs rather than holding it: GCC 12 destroys a temporary of
// a co_await expression once more when something after it throws.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> MCPReply::offThread(Work work)
{
    static_assert(std::is_trivially_destructible_v<Work>);
    auto result = co_await QtConcurrent::run(std::move(work));
    // The client may have gone meanwhile: only a living reply lets the caller go on.
    co_await nextTurn();
    co_return result;
}

QCoro::Task<MCPReply::Message> MCPReply::fromJson()
{
    if (m_reply->contentLength().value_or(0) > maxMessageBytes)
        failTooLarge();
    Pieces body;
    for (;;) {
        if (m_timedOut)
            throwIfFailed();
        // What waits in the reply counts too: nothing of a message too large is worth
        // taking, and its backlog is not held any longer.
        if (body.size() + m_reply->bytesAvailable() > maxMessageBytes)
            failTooLarge();
        body.append(nextSlice());
        if (drained())
            break;
        throwIfFailed();
        if (m_reply->bytesAvailable() > 0)
            co_await nextTurn();
        else
            co_await nextNews();
    }
    throwIfFailed();
    // Not a conditional expression: GCC 12 destroys a co_await's result in one too early.
    std::optional<Message> message;
    if (body.size() > onThreadBytes)
        message = co_await offThread([&body] { return jsonMessage(body); });
    else
        message = jsonMessage(body);
    if (!message)
        throw CloudError(u"Quillmere sent an unreadable response."_s);
    co_return std::move(*message);
}

QCoro::Task<MCPReply::Message> MCPReply::fromEventStream(qint64 id)
{
    // Lives as long as this frame; a worker uses it only while this waits for it.
    EventLines lines(id);
    QByteArray slice;
    std::optional<Message> found;
    for (;;) {
        if (m_timedOut)
            throwIfFailed();
        const bool ended = drained();
        slice = nextSlice();
        if (lines.pending() + slice.size() > onThreadBytes)
            found = co_await offThread([&lines, &slice] { return lines.take(slice); });
        else
            found = lines.take(slice);
        if (lines.tooLarge())
            failTooLarge();
        if (found)
            co_return std::move(*found);
        if (ended) {
            throwIfFailed();
            if (lines.pending() > onThreadBytes)
                found = co_await offThread([&lines] { return lines.finish(); });
            else
                found = lines.finish();
            if (found)
                co_return std::move(*found);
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

ToolResult MCPReply::toolResult(const QJsonObject& message)
{
    const QJsonObject result = message.value(u"result"_s).toObject();
    QStringList texts;
    for (const QJsonValue& item : result.value(u"content"_s).toArray()) {
        const QJsonValue text = item.toObject().value(u"text"_s);
        if (text.isString())
            texts.append(text.toString());
    }
    // One text is the result as it is, without a copy made by joining.
    return {texts.size() == 1 ? texts.first() : texts.join(u'\n'), result.value(u"structuredContent"_s).toObject()};
}
