#include "shared/theme/RenderCache.h"

#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QFuture>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrentRun>

#include <cstring>
#include <optional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRenderCache, "quillmere.rendercache")

namespace {

constexpr quint32 kMagic = 0x31435251; // "QRC1" in the file's byte order
constexpr quint32 kMaxKey = 4096;
constexpr quint32 kMaxSide = 4096;
// What is kept, in memory and in the file: past this, drawings this start has not used
// make room, and then nothing more is kept.
constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;
constexpr int kWriteDelayMs = 3000;

struct Entry {
    QImage image;
    bool used = false;
};

qsizetype bytesOf(const QImage& image) { return qsizetype(image.width()) * image.height() * 4; }

struct State {
    bool loaded = false;
    QHash<QString, Entry> entries;
    qsizetype bytes = 0;
    bool dirty = false;
};

State& state()
{
    static State s;
    return s;
}

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/Quillmere"_s;
}

// Reads a little-endian field, or fails at the end of the data.
template <typename T>
bool take(const QByteArray& data, qsizetype& at, T& value)
{
    if (data.size() - at < qsizetype(sizeof(T)))
        return false;
    std::memcpy(&value, data.constData() + at, sizeof(T));
    at += qsizetype(sizeof(T));
    return true;
}

template <typename T>
void put(QByteArray& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

void read(State& s)
{
    if (RenderCache::file().isEmpty())
        return;
    QFile f(RenderCache::file());
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Mapped rather than read: the drawings are copied out of it once, and a read would
    // first copy the whole file into fresh memory, a page fault for every 4 KiB of it.
    // The file is only ever replaced, never cut short in place.
    const qint64 size = f.size();
    const uchar* mapped = size > 0 ? f.map(0, size) : nullptr;
    const QByteArray data = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size))
                                   : f.readAll();
    qsizetype at = 0;
    quint32 magic = 0, count = 0;
    if (!take(data, at, magic) || magic != kMagic || !take(data, at, count))
        return;
    QHash<QString, Entry> entries;
    for (quint32 i = 0; i < count; ++i) {
        quint32 keyBytes = 0, width = 0, height = 0;
        double dpr = 0;
        if (!take(data, at, keyBytes) || keyBytes > kMaxKey || data.size() - at < qsizetype(keyBytes))
            break;
        const QString key = QString::fromUtf8(data.constData() + at, keyBytes);
        at += keyBytes;
        if (!take(data, at, width) || !take(data, at, height) || !take(data, at, dpr) || width == 0
            || height == 0 || width > kMaxSide || height > kMaxSide || !(dpr > 0 && dpr <= 16))
            break;
        const qsizetype bytes = qsizetype(width) * height * 4;
        if (data.size() - at < bytes || s.bytes + bytes > kMaxBytes)
            break;
        QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            break;
        for (quint32 y = 0; y < height; ++y)
            std::memcpy(image.scanLine(int(y)), data.constData() + at + qsizetype(y) * width * 4, width * 4);
        at += bytes;
        image.setDevicePixelRatio(dpr);
        if (const auto old = entries.constFind(key); old != entries.cend())
            s.bytes -= bytesOf(old->image);
        s.bytes += bytes;
        entries.insert(key, Entry{std::move(image), false});
    }
    // A file cut short keeps what came before the cut.
    s.entries = std::move(entries);
}

State& loaded()
{
    State& s = state();
    if (!s.loaded) {
        s.loaded = true;
        read(s);
    }
    return s;
}

// The file's bytes for what is kept now, or nothing when it is written already.
std::optional<QByteArray> encode()
{
    State& s = state();
    if (!s.dirty)
        return std::nullopt;
    s.dirty = false;
    QByteArray out;
    quint32 count = 0;
    put(out, kMagic);
    put(out, count);
    // What this start used first: a read stops at the limit.
    for (const bool used : {true, false}) {
        for (auto it = s.entries.cbegin(); it != s.entries.cend(); ++it) {
            if (it->used != used)
                continue;
            const QImage& image = it->image;
            const QByteArray key = it.key().toUtf8();
            put(out, quint32(key.size()));
            out.append(key);
            put(out, quint32(image.width()));
            put(out, quint32(image.height()));
            put(out, double(image.devicePixelRatio()));
            for (int y = 0; y < image.height(); ++y)
                out.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
            ++count;
        }
    }
    std::memcpy(out.data() + sizeof(kMagic), &count, sizeof(count));
    return out;
}

// Touches no state: it may run on a pool thread.
void store(const QString& path, const QString& dir, const QByteArray& out)
{
    if (path.isEmpty() || !AppFolders::makePrivateFolder(dir))
        return;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit()) {
        qCWarning(lcRenderCache) << "could not write" << path << f.errorString();
        return;
    }
    AppFolders::makePrivateFile(path);
    // Other builds' drawings are never read again.
    const QDir folder(dir);
    for (const QString& name : folder.entryList({u"rendered-*.bin"_s}, QDir::Files)) {
        if (folder.filePath(name) != path)
            QFile::remove(folder.filePath(name));
    }
}

// The write started by the timer, still under way or done.
QFuture<void>& pending()
{
    static QFuture<void> future;
    return future;
}

// Now, on this thread, after any write under way: flush, quit and a new start in tests
// read the file right after.
void write()
{
    pending().waitForFinished();
    if (const std::optional<QByteArray> out = encode())
        store(RenderCache::file(), folder(), *out);
}

// The timer's write goes to a pool thread: it ends with a sync to disk, which on a
// slow or network home would stall the interface for as long.
void writeInBackground(QTimer* timer)
{
    if (pending().isRunning()) {
        // One write at a time, so that an older one never lands last.
        timer->start();
        return;
    }
    if (std::optional<QByteArray> out = encode())
        pending() = QtConcurrent::run(store, RenderCache::file(), folder(), std::move(*out));
}

void scheduleWrite(State& s)
{
    s.dirty = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Made with the application and gone with it: a later application gets its own.
    static QPointer<QTimer> timer;
    if (!timer) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { write(); });
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(kWriteDelayMs);
        QObject::connect(timer, &QTimer::timeout, app, [] { writeInBackground(timer); });
    }
    if (!timer->isActive())
        timer->start();
}

} // namespace

QString RenderCache::file()
{
    // The build: the program's size and time, read with one stat.
    static const QString path = [] {
        struct stat program {};
        const QByteArray name = QFile::encodeName(QCoreApplication::applicationFilePath());
        if (::stat(name.constData(), &program) != 0)
            return QString();
        const QString build = QString::number(qint64(program.st_size), 16) + u'-'
            + QString::number(qint64(program.st_mtim.tv_sec), 16) + u'-'
            + QString::number(qint64(program.st_mtim.tv_nsec), 16);
        return folder() + u"/rendered-"_s + build + u".bin"_s;
    }();
    return path;
}

QImage RenderCache::find(const QString& key)
{
    State& s = loaded();
    const auto it = s.entries.find(key);
    if (it == s.entries.end())
        return {};
    it->used = true;
    return it->image;
}

void RenderCache::insert(const QString& key, const QImage& image)
{
    if (image.isNull() || image.width() > int(kMaxSide) || image.height() > int(kMaxSide))
        return;
    State& s = loaded();
    if (const auto old = s.entries.constFind(key); old != s.entries.cend()) {
        s.bytes -= bytesOf(old->image);
        s.entries.erase(old);
    }
    const qsizetype size = bytesOf(image);
    for (auto it = s.entries.begin(); it != s.entries.end() && s.bytes + size > kMaxBytes;) {
        if (it->used) {
            ++it;
            continue;
        }
        s.bytes -= bytesOf(it->image);
        it = s.entries.erase(it);
    }
    if (s.bytes + size > kMaxBytes)
        return;
    s.bytes += size;
    s.entries.insert(key, Entry{image.convertToFormat(QImage::Format_ARGB32_Premultiplied), true});
    scheduleWrite(s);
}

void RenderCache::flush() { write(); }

void RenderCache::reset()
{
    write();
    State& s = state();
    s.loaded = false;
    s.entries.clear();
    s.bytes = 0;
}
