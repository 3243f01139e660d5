#include "core/appstore/TranscriptWriter.h"

#include "core/appstore/StoreFiles.h"
#include "core/appstore/TranscriptLayout.h"
#include "core/appstore/StoreLog.h"
#include "platform/FreedMemory.h"
#include "shared/models/JsonCoding.h"

#include <QFileDevice>

#include <algorithm>
#include <fcntl.h>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// The chat's list, shared with a write of every item, which takes its items from it a few at
// a time. The GUI thread takes the list away while it changes the list in place and gives
// it back after: a change would otherwise copy every item of a list still shared.
struct TranscriptSource {
    std::mutex mutex;
    std::condition_variable givenBack;
    // Guarded by the mutex; absent while the GUI thread changes the list.
    std::optional<QList<ChatItem>> items;
    bool away = false;
    // The write is over, or will never come.
    bool done = false;

    void retire()
    {
        std::optional<QList<ChatItem>> last;
        {
            const std::lock_guard lock(mutex);
            done = true;
            last = std::exchange(items, std::nullopt);
        }
        givenBack.notify_all();
    }
};

namespace {

// What the GUI thread handed in for the next write.
struct Pending {
    bool any = false;
    // Every item, when the file's items cannot be taken from it.
    std::shared_ptr<TranscriptSource> all;
    QHash<int, ChatItem> changed;
    qsizetype count = 0;
};

// Every item at once is taken a few at a time, never by more than a few item copies
// under the lock.
constexpr qsizetype sourceSlice = 64;

// The previous file, mapped, when it is still the one this writer left.
class Previous {
public:
    Previous(const QString& path, const std::optional<FileStamp>& expected)
    {
        if (!expected || expected->size <= 0)
            return;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && FileStamp::of(info) == *expected) {
            void* mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                m_data = static_cast<const char*>(mapped);
                m_size = info.st_size;
            }
        }
        ::close(fd);
    }
    ~Previous()
    {
        if (m_data)
            ::munmap(const_cast<char*>(m_data), size_t(m_size));
    }
    Previous(const Previous&) = delete;
    Previous& operator=(const Previous&) = delete;

    bool valid() const { return m_data != nullptr; }
    const char* data() const { return m_data; }
    // The item's bytes, when the range still holds one object of the array.
    std::optional<QByteArrayView> item(const ItemRange& range) const
    {
        if (range.offset < 1 || range.length < 2 || range.offset + range.length >= m_size)
            return std::nullopt;
        const char before = m_data[range.offset - 1];
        const char after = m_data[range.offset + range.length];
        if ((before != '[' && before != ',') || (after != ',' && after != ']') || m_data[range.offset] != '{'
            || m_data[range.offset + range.length - 1] != '}')
            return std::nullopt;
        return QByteArrayView(m_data + range.offset, range.length);
    }

private:
    const char* m_data = nullptr;
    qint64 m_size = 0;
};

// Writes the array's bytes a piece at a time, noting where each item lies. Small pieces
// are gathered first: a call into the file for each item's comma and bytes cost more than
// the copying.
class ArrayOut {
public:
    ArrayOut(QFileDevice& file, QList<ItemRange>& ranges, QString& reason)
        : m_file(file)
        , m_ranges(ranges)
        , m_reason(reason)
    {
        m_buffer.reserve(bufferBytes);
    }
    bool open() { return put("[", 1); }
    bool item(QByteArrayView bytes) { return begin() && put(bytes.data(), bytes.size()) && end(); }
    // An item written in pieces, between begin() and end().
    bool begin()
    {
        if (!m_ranges.isEmpty() && !put(",", 1))
            return false;
        m_ranges.append(ItemRange{m_position, 0, 0});
        m_sum = ItemChecksum{};
        m_inItem = true;
        return true;
    }
    bool put(const char* data, qint64 size)
    {
        if (m_inItem)
            m_sum.add(data, size);
        if (size >= bufferBytes / 4) {
            if (!drain() || !StoreFiles::writeAll(m_file, QByteArrayView(data, size), m_reason))
                return false;
        } else {
            m_buffer.append(data, size);
            if (m_buffer.size() >= bufferBytes && !drain())
                return false;
        }
        m_position += size;
        return true;
    }
    bool end()
    {
        m_ranges.last().length = m_position - m_ranges.last().offset;
        m_ranges.last().checksum = m_sum.value();
        m_inItem = false;
        return true;
    }
    // An item of the previous file, whose bytes had `checksum` when they were written. They
    // are checked as copied into the buffer, so that what is written is what was checked
    // even if the file changes under the mapping meanwhile.
    bool copy(QByteArrayView bytes, quint64 checksum)
    {
        if (!begin())
            return false;
        for (qsizetype done = 0; done < bytes.size();) {
            const qsizetype piece = std::min(bytes.size() - done, bufferBytes / 4);
            const qsizetype at = m_buffer.size();
            m_buffer.append(bytes.data() + done, piece);
            m_sum.add(m_buffer.constData() + at, piece);
            m_position += piece;
            done += piece;
            if (m_buffer.size() >= bufferBytes && !drain())
                return false;
        }
        end();
        if (m_ranges.last().checksum != checksum) {
            m_changed = true;
            return false;
        }
        return true;
    }
    // A copied item was not what was written there.
    bool changed() const { return m_changed; }
    // Ends the array and notes the stamp the file will keep once it replaces the old one.
    bool close(std::optional<FileStamp>& stamp)
    {
        if (!put("]", 1) || !drain())
            return false;
        struct stat info {};
        stamp.reset();
        if (::fstat(m_file.handle(), &info) == 0)
            stamp = FileStamp::of(info);
        return true;
    }

private:
    static constexpr qsizetype bufferBytes = 256 * 1024;

    bool drain()
    {
        if (m_buffer.isEmpty())
            return true;
        const bool written = StoreFiles::writeAll(m_file, m_buffer, m_reason);
        // Kept at its size: a buffer made again for every piece would be fresh pages each time.
        m_buffer.resize(0);
        return written;
    }

    QFileDevice& m_file;
    QList<ItemRange>& m_ranges;
    QString& m_reason;
    QByteArray m_buffer;
    qint64 m_position = 0;
    ItemChecksum m_sum;
    bool m_inItem = false;
    bool m_changed = false;
};

QByteArray encoded(const ChatItem& item)
{
    return JsonCoding::encode(item.toJson());
}

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// The string as JsonCoding::encode writes it (Qt's compact writer, then every "/" escaped),
// quotes included, a buffer at a time: the whole encode of a tool's output of 60 MB made
// several copies of it in fresh memory, seconds that a turn's end waited for.
bool putString(ArrayOut& out, const QString& text)
{
    constexpr qsizetype bufferBytes = 64 * 1024;
    // Room for the last character's longest form.
    QByteArray buffer(bufferBytes + 16, Qt::Uninitialized);
    char* const start = buffer.data();
    char* cursor = start;
    *cursor++ = '"';
    const char16_t* source = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = source + text.size();
    while (source != end) {
        if (cursor - start >= bufferBytes) {
            if (!out.put(start, cursor - start))
                return false;
            cursor = start;
        }
        const char16_t u = *source++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\' && u != u'/') {
                *cursor++ = char(u);
                continue;
            }
            *cursor++ = '\\';
            switch (u) {
            case u'"': *cursor++ = '"'; break;
            case u'\\': *cursor++ = '\\'; break;
            case u'/': *cursor++ = '/'; break;
            case 0x8: *cursor++ = 'b'; break;
            case 0xc: *cursor++ = 'f'; break;
            case 0xa: *cursor++ = 'n'; break;
            case 0xd: *cursor++ = 'r'; break;
            case 0x9: *cursor++ = 't'; break;
            default:
                *cursor++ = 'u';
                *cursor++ = '0';
                *cursor++ = '0';
                *cursor++ = hexDigit(u >> 4);
                *cursor++ = hexDigit(u & 0xf);
            }
        } else if (u < 0x800) {
            *cursor++ = char(0xc0 | (u >> 6));
            *cursor++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *cursor++ = char(0xe0 | (u >> 12));
            *cursor++ = char(0x80 | ((u >> 6) & 0x3f));
            *cursor++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && source != end && QChar::isLowSurrogate(*source)) {
            const char32_t ucs4 = QChar::surrogateToUcs4(u, *source++);
            *cursor++ = char(0xf0 | (ucs4 >> 18));
            *cursor++ = char(0x80 | ((ucs4 >> 12) & 0x3f));
            *cursor++ = char(0x80 | ((ucs4 >> 6) & 0x3f));
            *cursor++ = char(0x80 | (ucs4 & 0x3f));
        } else {
            // A lone surrogate has no UTF-8 form: the writer escapes it.
            *cursor++ = '\\';
            *cursor++ = 'u';
            *cursor++ = hexDigit((u >> 12) & 0xf);
            *cursor++ = hexDigit((u >> 8) & 0xf);
            *cursor++ = hexDigit((u >> 4) & 0xf);
            *cursor++ = hexDigit(u & 0xf);
        }
    }
    *cursor++ = '"';
    return out.put(start, cursor - start);
}

// Past this many characters a string is written on its own rather than through the
// item's encode.
constexpr qsizetype longStringChars = qsizetype(1) << 16;

bool putItem(ArrayOut& out, const ChatItem& item)
{
    // The item is encoded with a token in place of each long string, which is then
    // written where the token's string stands.
    ChatItem small;
    QList<std::pair<QByteArray, const QString*>> longStrings;
    const auto stand = [&](std::optional<QString>& copy, const QString& original) {
        if (original.size() < longStringChars)
            return;
        if (longStrings.isEmpty())
            small = item;
        const QByteArray token = "long-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '-'
                                 + QByteArray::number(longStrings.size());
        longStrings.append({'"' + token + '"', &original});
        copy = QString::fromLatin1(token);
    };
    std::optional<QString> text;
    stand(text, item.text);
    if (item.detail)
        stand(small.detail, *item.detail);
    if (item.output)
        stand(small.output, *item.output);
    if (longStrings.isEmpty())
        return out.item(encoded(item));
    if (text)
        small.text = *text;
    const QByteArray json = encoded(small);
    QList<std::pair<qsizetype, const std::pair<QByteArray, const QString*>*>> places;
    for (const auto& entry : std::as_const(longStrings)) {
        const qsizetype at = json.indexOf(entry.first);
        if (at < 0 || json.indexOf(entry.first, at + 1) >= 0)
            return out.item(encoded(item));
        places.append({at, &entry});
    }
    std::sort(places.begin(), places.end());
    if (!out.begin())
        return false;
    qsizetype done = 0;
    for (const auto& [at, entry] : std::as_const(places)) {
        if (!out.put(json.constData() + done, at - done) || !putString(out, *entry->second))
            return false;
        done = at + entry->first.size();
    }
    return out.put(json.constData() + done, json.size() - done) && out.end();
}

} // namespace

struct TranscriptWriter::File {
    explicit File(QString path)
        : path(std::move(path))
    {
    }

    const QString path;

    std::mutex mutex;
    // Guarded by the mutex.
    Pending pending;
    // The next write must encode every item.
    bool lost = false;
    // ...and the GUI thread must hand them in, as what the last write took is not on disk.
    bool retry = false;

    // Touched only by the file's writes, which run one at a time.
    QList<ItemRange> ranges;
    std::optional<FileStamp> stamp;

    // Runs on a pool thread; true when the GUI thread must hand in every item again.
    bool write()
    {
        Pending next;
        {
            const std::lock_guard lock(mutex);
            if (!pending.any)
                return false;
            next = std::exchange(pending, Pending{});
        }
        QList<ItemRange> written;
        written.reserve(next.count);
        std::optional<FileStamp> writtenStamp;
        if (next.all) {
            const bool ok = StoreFiles::writeAtomically(path, [&](QFileDevice& file, QString& reason) {
                ArrayOut out(file, written, reason);
                if (!out.open())
                    return false;
                QList<ChatItem> slice;
                slice.reserve(sourceSlice);
                for (qsizetype i = 0; i < next.count; i += slice.size()) {
                    slice.clear();
                    {
                        TranscriptSource& source = *next.all;
                        std::unique_lock lock(source.mutex);
                        source.givenBack.wait(lock, [&] { return !source.away || source.done; });
                        // Not given back: whatever this write took is stale; the next one
                        // writes every item.
                        if (!source.items || source.items->size() < next.count)
                            return false;
                        const qsizetype end = std::min(next.count, i + sourceSlice);
                        for (qsizetype j = i; j < end; ++j)
                            slice.append(source.items->at(j));
                    }
                    for (const ChatItem& item : std::as_const(slice)) {
                        if (!putItem(out, item))
                            return false;
                    }
                }
                return out.close(writtenStamp);
            });
            next.all->retire();
            // Encoding every item left its pieces all over this thread's heap.
            FreedMemory::release();
            return settle(ok, std::move(written), writtenStamp, false);
        }
        const Previous previous(path, stamp);
        if (!previous.valid()) {
            qCWarning(lcStore) << path << "is not as it was last written; it is written again from every item";
            return settle(false, {}, std::nullopt, true);
        }
        bool foreign = false;
        const bool ok = StoreFiles::writeAtomically(path, [&](QFileDevice& file, QString& reason) {
            ArrayOut out(file, written, reason);
            if (!out.open())
                return false;
            for (qsizetype i = 0; i < next.count; ++i) {
                const auto changed = next.changed.constFind(int(i));
                if (changed != next.changed.constEnd()) {
                    if (!putItem(out, *changed))
                        return false;
                    continue;
                }
                const std::optional<QByteArrayView> bytes =
                    i < ranges.size() ? previous.item(ranges.at(i)) : std::nullopt;
                if (!bytes) {
                    foreign = true;
                    return false;
                }
                if (!out.copy(*bytes, ranges.at(i).checksum)) {
                    foreign = out.changed();
                    return false;
                }
            }
            return out.close(writtenStamp);
        });
        if (foreign)
            qCWarning(lcStore) << path << "does not hold its items as they were written; it is written again";
        return settle(ok, std::move(written), writtenStamp, true);
    }

    bool settle(bool ok, QList<ItemRange> written, const std::optional<FileStamp>& writtenStamp, bool partial)
    {
        if (ok) {
            ranges = std::move(written);
            stamp = writtenStamp;
            return false;
        }
        // The old file stays, but the changes this write took are in it no more than in the
        // next write's: only the whole list can make up for them. A whole write that failed
        // is not tried again at once; the next change brings it.
        ranges.clear();
        stamp.reset();
        const std::lock_guard lock(mutex);
        lost = true;
        retry = partial;
        return partial;
    }
};

TranscriptWriter::TranscriptWriter(QObject* parent)
    : QObject(parent)
{
}

TranscriptWriter::~TranscriptWriter()
{
    // No one may be asked for anything now: whoever listens may be going too.
    flushFiles(false);
}

void TranscriptWriter::aboutToChange(const QUuid& chatId)
{
    const auto it = m_chats.find(chatId);
    if (it == m_chats.end())
        return;
    for (const auto& source : std::as_const(it->sources)) {
        std::optional<QList<ChatItem>> shared;
        const std::lock_guard lock(source->mutex);
        if (source->done || !source->items)
            continue;
        shared = std::exchange(source->items, std::nullopt);
        source->away = true;
    }
}

void TranscriptWriter::giveBack(Chat& chat, const QList<ChatItem>& items)
{
    chat.sources.removeIf([&items](const std::shared_ptr<TranscriptSource>& source) {
        {
            const std::lock_guard lock(source->mutex);
            if (source->done)
                return true;
            if (!source->away)
                return false;
            // Items the write has taken already and changed since are written again by
            // the next write, as for any change.
            source->items = items;
            source->away = false;
        }
        source->givenBack.notify_all();
        return false;
    });
}

void TranscriptWriter::appended(const QUuid& chatId, int index, const QList<ChatItem>& items)
{
    const auto it = m_chats.find(chatId);
    if (it == m_chats.end())
        return;
    giveBack(*it, items);
    // Anything but the next index means we lost track: encode all again.
    if (index != it->count) {
        it->whole = true;
        return;
    }
    ++it->count;
    it->stale.insert(index);
}

void TranscriptWriter::updated(const QUuid& chatId, int index, const QList<ChatItem>& items)
{
    const auto it = m_chats.find(chatId);
    if (it == m_chats.end())
        return;
    giveBack(*it, items);
    it->stale.insert(index);
}

void TranscriptWriter::reset(const QUuid& chatId)
{
    const auto it = m_chats.find(chatId);
    if (it == m_chats.end())
        return;
    it->whole = true;
    it->stale.clear();
    // Writes under way keep the list they have; one whose list is away ends, as the next
    // write takes every item anyway.
    for (const auto& source : std::as_const(it->sources)) {
        bool away = false;
        {
            const std::lock_guard lock(source->mutex);
            away = source->away;
        }
        if (away)
            source->retire();
    }
    it->sources.clear();
}

void TranscriptWriter::adopt(const QUuid& chatId, qsizetype count, TranscriptLayout layout)
{
    if (m_chats.contains(chatId) || !layout.stamp || layout.items.size() != count)
        return;
    // No write has seen the file yet, so nothing else touches it.
    auto file = std::make_shared<File>(StoreFiles::transcriptPath(chatId));
    file->ranges = std::move(layout.items);
    file->stamp = layout.stamp;
    Chat& chat = m_chats[chatId];
    chat.file = std::move(file);
    chat.count = count;
    chat.whole = false;
}

void TranscriptWriter::write(const QUuid& chatId, const QList<ChatItem>& items)
{
    Chat& chat = m_chats[chatId];
    if (!chat.file)
        chat.file = std::make_shared<File>(StoreFiles::transcriptPath(chatId));
    {
        const std::lock_guard lock(chat.file->mutex);
        Pending& pending = chat.file->pending;
        if (chat.whole || chat.count != items.size() || chat.file->lost || pending.all) {
            // Shared, not copied: the pool thread encodes them while we go on.
            if (pending.all)
                pending.all->retire();
            pending.all = std::make_shared<TranscriptSource>();
            pending.all->items = items;
            chat.sources.append(pending.all);
            pending.changed.clear();
            chat.file->lost = false;
            chat.file->retry = false;
        } else {
            for (int index : std::as_const(chat.stale)) {
                if (index >= 0 && index < items.size())
                    pending.changed.insert(index, items.at(index));
            }
        }
        pending.count = items.size();
        pending.any = true;
    }
    chat.whole = false;
    chat.count = items.size();
    chat.stale.clear();
    m_waiting.insert(chatId);
    if (!m_handOverPosted) {
        m_handOverPosted = true;
        QMetaObject::invokeMethod(this, qOverload<>(&TranscriptWriter::handOver), Qt::QueuedConnection);
    }
}

void TranscriptWriter::handOver()
{
    m_handOverPosted = false;
    const QList<QUuid> chats = m_waiting.values();
    for (const QUuid& chatId : chats)
        handOver(chatId);
}

void TranscriptWriter::handOver(const QUuid& chatId)
{
    if (!m_waiting.remove(chatId))
        return;
    const auto it = m_chats.constFind(chatId);
    if (it == m_chats.constEnd())
        return;
    m_files.run(it->file->path, [this, chatId, file = it->file] {
        if (file->write())
            QMetaObject::invokeMethod(this, [this, chatId] { recover(chatId); }, Qt::QueuedConnection);
    });
}

bool TranscriptWriter::recover(const QUuid& chatId)
{
    const auto it = m_chats.find(chatId);
    if (it == m_chats.end())
        return false;
    {
        const std::lock_guard lock(it->file->mutex);
        if (!it->file->retry)
            return false;
        it->file->retry = false;
    }
    it->whole = true;
    emit wholeNeeded(chatId);
    return true;
}

void TranscriptWriter::flush(const QUuid& chatId)
{
    const QString path = StoreFiles::transcriptPath(chatId);
    handOver(chatId);
    m_files.flush(path);
    // A write that found the file changed leaves the whole list to write, at once.
    if (recover(chatId)) {
        handOver(chatId);
        m_files.flush(path);
    }
}

void TranscriptWriter::flushAll()
{
    flushFiles(true);
}

void TranscriptWriter::flushFiles(bool recovering)
{
    handOver();
    m_files.flushAll();
    if (!recovering)
        return;
    bool again = false;
    const QList<QUuid> chats = m_chats.keys();
    for (const QUuid& chatId : chats)
        again = recover(chatId) || again;
    if (again) {
        handOver();
        m_files.flushAll();
    }
}

void TranscriptWriter::remove(const QUuid& chatId)
{
    m_waiting.remove(chatId);
    m_chats.remove(chatId);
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
