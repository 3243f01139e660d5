#include "core/appstore/TranscriptWriter.h"

#include "core/appstore/StoreFiles.h"
#include "shared/models/JsonCoding.h"

using namespace Qt::StringLiterals;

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
        if (index >= 0 && index < items.size())
            it->encoded[index] = JsonCoding::encode(items.at(index).toJson());
    }
    it->stale.clear();
    // Shared, not copied: the pool thread joins the pieces while we go on.
    m_waiting.insert(chatId, it->encoded);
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
    QList<QByteArray> encoded = std::move(*it);
    m_waiting.erase(it);
    m_files.write(StoreFiles::transcriptPath(chatId), [encoded = std::move(encoded)] { return join(encoded); });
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
