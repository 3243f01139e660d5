#include "core/appstore/StoreFiles.h"

#include "core/appstore/StoreLog.h"
#include "core/appstore/TranscriptLayout.h"
#include "platform/AppFolders.h"
#include "shared/models/JsonCoding.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <future>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace StoreFiles {

namespace {

// A file whose bytes do not decode would be replaced by the next write, and its content
// lost for good: keep it beside the new one under a name that says why.
void moveAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    QString target = path + u".unreadable-"_s + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = path + u".unreadable-"_s + stamp + u'-' + QString::number(n);
    if (QFile::rename(path, target))
        qCWarning(lcStore) << "could not decode" << path << "; kept it as" << target;
    else
        qCWarning(lcStore) << "could not decode" << path << "nor move it aside; the next write replaces it";
}

// The transcript parsed an item at a time: the whole document's parse would leave the
// items' strings scattered among its freed nodes, pages the allocator can never give back.
// None when the bytes or an item do not read that way; the whole document then decides.
std::optional<QList<ChatItem>> readTranscriptElements(const QByteArray& bytes, QList<ItemRange>* ranges)
{
    const std::optional<QList<QByteArrayView>> elements = JsonCoding::arrayElements(bytes);
    if (!elements)
        return std::nullopt;
    QList<ChatItem> items;
    items.reserve(elements->size());
    if (ranges)
        ranges->reserve(elements->size());
    for (const QByteArrayView element : *elements) {
        if (ranges) {
            ItemChecksum sum;
            sum.add(element.data(), element.size());
            ranges->append(ItemRange{element.data() - bytes.constData(), element.size(), sum.value()});
        }
        const std::optional<QJsonDocument> document =
            JsonCoding::parse(QByteArray::fromRawData(element.data(), element.size()));
        if (!document || !document->isObject())
            return std::nullopt;
        std::optional<ChatItem> item = ChatItem::fromJson(document->object());
        if (!item)
            return std::nullopt;
        items.append(std::move(*item));
    }
    return items;
}

enum class ReadResult { missing, unreadable, read };

// An open or read that fails (no permission, too many open files, an I/O error) says
// nothing about the bytes: the file stays where it is, and `error` says why.
ReadResult readFile(const QString& path, QByteArray& bytes, QString& error, std::optional<FileStamp>* stamp = nullptr)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int code = errno;
        if (code == ENOENT)
            return ReadResult::missing;
        error = QString::fromLocal8Bit(std::strerror(code));
        return ReadResult::unreadable;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return ReadResult::unreadable;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return ReadResult::unreadable;
    }
    // Of the file read, even if another has taken its name since.
    struct stat read {};
    if (stamp && ::fstat(file.handle(), &read) == 0 && read.st_size == bytes.size())
        *stamp = FileStamp::of(read);
    return ReadResult::read;
}

void leftAlone(const QString& path, const QString& error, QString* readError)
{
    qCWarning(lcStore) << "could not read" << path << ":" << error << "; it is left as it is";
    if (readError)
        *readError = error;
}

} // namespace

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    return writeAtomically(path, [&bytes](QFileDevice& file, QString& reason) { return writeAll(file, bytes, reason); });
}

bool writeAtomically(const QString& path, const std::function<bool(QFileDevice& file, QString& reason)>& fill)
{
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCWarning(lcStore) << "could not write" << path << ":" << file.errorString();
        return false;
    }
    if (!fill(file, reason) || file.error() != QFileDevice::NoError) {
        if (!reason.isEmpty() || file.error() != QFileDevice::NoError)
            qCWarning(lcStore) << "could not write" << path << ":" << (reason.isEmpty() ? file.errorString() : reason);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcStore) << "could not replace" << path << ":" << file.errorString();
        return false;
    }
    // A file made new is created with the usual mode; what it holds is the user's alone.
    AppFolders::makePrivateFile(path);
    return true;
}

bool writeAll(QFileDevice& file, QByteArrayView bytes, QString& reason)
{
    const int fd = file.handle();
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            reason = written < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : u"nothing more could be written"_s;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

void removeFile(const QString& path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        qCWarning(lcStore) << "could not delete" << path << ":" << file.errorString();
}

QString statePath()
{
    return QDir(AppFolders::support()).filePath(u"state.json"_s);
}

QString transcriptPath(const QUuid& chatId)
{
    return QDir(AppFolders::support()).filePath(u"transcripts/"_s + JsonCoding::uuidText(chatId) + u".json"_s);
}

QString turnMarkPath(const QUuid& chatId)
{
    return QDir(AppFolders::support()).filePath(u"transcripts/"_s + JsonCoding::uuidText(chatId) + u".turn"_s);
}

namespace {

// What the state file holds, read without touching it: no state when the file is missing,
// could not be read (`error` says why) or was read but does not decode.
struct StateRead {
    ReadResult result = ReadResult::missing;
    QString error;
    std::optional<State> state;
};

StateRead readStateFile(const QString& path)
{
    StateRead read;
    QByteArray bytes;
    read.result = readFile(path, bytes, read.error);
    if (read.result != ReadResult::read)
        return read;
    const std::optional<QJsonDocument> document = JsonCoding::parse(bytes);
    if (document && document->isObject()) {
        const QJsonObject object = document->object();
        auto repos = JsonCoding::readList<Repo>(object.value(u"repos"_s));
        auto workspaces = JsonCoding::readList<Workspace>(object.value(u"workspaces"_s));
        if (repos && workspaces)
            read.state = State{std::move(*repos), std::move(*workspaces)};
    }
    return read;
}

struct Preload {
    QString path;
    std::future<StateRead> read;
};

std::optional<Preload>& preload()
{
    static std::optional<Preload> pending;
    return pending;
}

} // namespace

void preloadState()
{
    if (preload())
        return;
    const QString path = statePath();
    preload() = Preload{path, std::async(std::launch::async, [path] { return readStateFile(path); })};
}

std::optional<State> readState(QString* readError)
{
    const QString path = statePath();
    std::optional<Preload> preloaded = std::exchange(preload(), std::nullopt);
    StateRead read = preloaded && preloaded->path == path ? preloaded->read.get() : readStateFile(path);
    if (read.state)
        return std::move(read.state);
    if (read.result == ReadResult::unreadable)
        leftAlone(path, read.error, readError);
    else if (read.result == ReadResult::read)
        moveAside(path);
    return std::nullopt;
}

void writeState(const QList<Repo>& repos, const QList<Workspace>& workspaces)
{
    QJsonObject saved;
    saved.insert(u"repos"_s, JsonCoding::writeList(repos));
    saved.insert(u"workspaces"_s, JsonCoding::writeList(workspaces));
    writeAtomically(statePath(), JsonCoding::encode(saved));
}

QList<ChatItem> readTranscript(const QUuid& chatId, QString* readError, TranscriptLayout* layout)
{
    const QString path = transcriptPath(chatId);
    QByteArray bytes;
    QString error;
    std::optional<FileStamp> stamp;
    const ReadResult result = readFile(path, bytes, error, layout ? &stamp : nullptr);
    if (result == ReadResult::missing)
        return {};
    if (result == ReadResult::unreadable) {
        leftAlone(path, error, readError);
        return {};
    }
    QList<ItemRange> ranges;
    if (auto items = readTranscriptElements(bytes, layout && stamp ? &ranges : nullptr)) {
        if (layout && stamp)
            *layout = TranscriptLayout{std::move(ranges), stamp};
        return std::move(*items);
    }
    const std::optional<QJsonDocument> document = JsonCoding::parse(bytes);
    if (document && document->isArray()) {
        if (auto items = JsonCoding::readList<ChatItem>(QJsonValue(document->array())))
            return std::move(*items);
    }
    moveAside(path);
    return {};
}

} // namespace StoreFiles
