#include "core/appstore/TranscriptWriter.h"

#include "core/appstore/StoreFiles.h"
#include "shared/models/JsonCoding.h"

using namespace Qt::StringLiterals;

namespace {

// Encoding takes about a second per 100 MB: an item past this size is left to the
// writer's thread.
constexpr qsizetype largeItemChars = qsizetype(1) << 20;

bool isLarge(const ChatItem& item)
{
    qsizetype size = item.text.size();
    if (item.detail)
        size += item.detail->size();
    if (item.output)
        size += item.output->size();
    if (item.payload) {
        if (const auto* write = item.payload->write())
            size += write->content.size();
        if (const auto* edit = item.payload->edit()) {
            for (const TextEdit& e : edit->edits)
                size += e.oldText.size() + e.newText.size();
        }
    }
    return size >= largeItemChars;
}

} // namespace

TranscriptWriter::TranscriptWriter(QObject* parent)
    : QObject(parent)
{
}

TranscriptWriter::~TranscriptWriter()
{
    flushAll();
}

void TranscriptWriter::appended(const QUuid& chatId, int index)
{
    const auto it = m_kept.find(chatId);
    if (it == m_kept.end())
        return;
    // Anything but the next index means we lost track: encode all again.
    if (index != it->encoded.size()) {
        m_kept.erase(it);
        return;
    }
    it->encoded.append(QByteArray());
    it->stale.insert(index);
}

void TranscriptWriter::updated(const QUuid& chatId, int index)
{
    const auto it = m_kept.find(chatId);
    if (it != m_kept.end())
        it->stale.insert(index);
}

void TranscriptWriter::reset(const QUuid& chatId)
{
    m_kept.remove(chatId);
}

void TranscriptWriter::write(const QUuid& chatId, const QList<ChatItem>& items)
{
    auto it = m_kept.find(chatId);
    if (it == m_kept.end() || it->encoded.size() != items.size()) {
        it = m_kept.insert(chatId, Kept{});
        it->encoded.resize(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            it->stale.insert(int(i));
    }
    for (int index : std::as_const(it->stale)) {
        if (index < 0 || index >= items.size())
            continue;
        const ChatItem& item = items.at(index);
        if (isLarge(item)) {
            it->encoded[index].clear();
            it->large.insert(index, item);
        } else {
            it->encoded[index] = JsonCoding::encode(item.toJson());
            it->large.remove(index);
        }
    }
    it->stale.clear();
    // Shared, not copied: the pool thread joins the pieces while we go on.
    m_waiting.insert(chatId, Waiting{it->encoded, it->large});
    if (!m_handOverPosted) {
        m_handOverPosted = true;
        QMetaObject::invokeMethod(this, qOverload<>(&TranscriptWriter::handOver), Qt::QueuedConnection);
    }
}

void TranscriptWriter::handOver()
{
    m_handOverPosted = false;
    const QList<QUuid> chats = m_waiting.keys();
    for (const QUuid& chatId : chats)
        handOver(chatId);
}

void TranscriptWriter::handOver(const QUuid& chatId)
{
    const auto it = m_waiting.find(chatId);
    if (it == m_waiting.end())
        return;
    Waiting waiting = std::move(*it);
    m_waiting.erase(it);
    m_files.write(StoreFiles::transcriptPath(chatId), [waiting = std::move(waiting)]() mutable {
        for (auto large = waiting.large.cbegin(); large != waiting.large.cend(); ++large)
            waiting.encoded[large.key()] = JsonCoding::encode(large.value().toJson());
        return join(waiting.encoded);
    });
}

void TranscriptWriter::flush(const QUuid& chatId)
{
    handOver(chatId);
    m_files.flush(StoreFiles::transcriptPath(chatId));
}

void TranscriptWriter::flushAll()
{
    handOver();
    m_files.flushAll();
}

void TranscriptWriter::remove(const QUuid& chatId)
{
    m_waiting.remove(chatId);
    m_kept.remove(chatId);
    m_files.remove(StoreFiles::transcriptPath(chatId));
    m_files.remove(StoreFiles::turnMarkPath(chatId));
}

void TranscriptWriter::markTurn(const QUuid& chatId, bool underWay)
{
    const QString path = StoreFiles::turnMarkPath(chatId);
    if (underWay)
        m_files.write(path, [] { return QByteArray(); });
    else
        m_files.remove(path);
}

QByteArray TranscriptWriter::join(const QList<QByteArray>& encoded)
{
    qsizetype size = 2 + std::max<qsizetype>(0, encoded.size() - 1);
    for (const QByteArray& item : encoded)
        size += item.size();
    QByteArray bytes;
    bytes.reserve(size);
    bytes.append('[');
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (i > 0)
            bytes.append(',');
        bytes.append(encoded.at(i));
    }
    bytes.append(']');
    return bytes;
}
