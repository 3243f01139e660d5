#include "platform/SingleInstance.h"

#include "platform/AppFolders.h"
#include "platform/PlatformLog.h"
#include "platform/RuntimeFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray magic = QByteArrayLiteral("QMLINKS1");
constexpr qsizetype headerBytes = 8 + 4;
constexpr char ack = '\x01';
// A peer that connects and then stalls is dropped after this long.
constexpr int readTimeoutMs = 5000;

// Only this user's own processes may hand links to the running instance; the socket's
// folder and mode already say so, the peer's credentials make sure.
bool peerIsThisUser(int fd)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == ::getuid();
}

// The socket's address, or none when the path does not fit in one.
std::optional<sockaddr_un> address(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address {};
    if (encoded.isEmpty() || encoded.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

// Waits at most `timeoutMs` for `events` on `fd`.
bool waitFor(int fd, short events, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pollfd entry{fd, events, 0};
        const int left = std::max(0, timeoutMs - int(clock.elapsed()));
        const int ready = ::poll(&entry, 1, left);
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

enum class Parse { incomplete, complete, invalid };

Parse parse(const QByteArray& buffer, QStringList& urls)
{
    if (!buffer.startsWith(magic.left(buffer.size())) && !buffer.startsWith(magic))
        return Parse::invalid;
    if (buffer.size() < headerBytes)
        return Parse::incomplete;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + magic.size());
    if (length > quint32(SingleInstance::maxMessageBytes))
        return Parse::invalid;
    if (buffer.size() < headerBytes + qsizetype(length))
        return Parse::incomplete;
    if (buffer.size() > headerBytes + qsizetype(length))
        return Parse::invalid;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(headerBytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return Parse::invalid;
    urls.clear();
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return Parse::invalid;
        urls.append(value.toString());
    }
    return Parse::complete;
}

// One peer's connection to the running instance: its bytes until the message is whole, for
// at most readTimeoutMs; then the acknowledgement, and the connection ends.
class Connection : public QObject {
public:
    Connection(int fd, SingleInstance* instance, std::function<void(const QStringList&)> opened)
        : QObject(instance)
        , m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read, this)
        , m_opened(std::move(opened))
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Connection::read);
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &Connection::end);
        timer->start(readTimeoutMs);
    }
    ~Connection() override { ::close(m_fd); }

    void read()
    {
        char chunk[16384];
        for (;;) {
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (got > 0) {
                m_buffer.append(chunk, got);
                // Past the longest message nothing can be valid: reading stops there.
                if (m_buffer.size() > headerBytes + SingleInstance::maxMessageBytes)
                    break;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // The peer left, or the connection failed, before a whole message.
            if (parse(m_buffer, m_urls) != Parse::complete)
                return end();
            break;
        }
        switch (parse(m_buffer, m_urls)) {
        case Parse::incomplete:
            return;
        case Parse::invalid:
            return end();
        case Parse::complete:
            break;
        }
        m_notifier.setEnabled(false);
        // Answer first: what the links lead to (an alert, a dialog) must not keep the other
        // process waiting.
        ::send(m_fd, &ack, 1, MSG_NOSIGNAL);
        const QStringList urls = m_urls;
        const auto opened = m_opened;
        end();
        opened(urls);
    }

private:
    void end()
    {
        m_notifier.setEnabled(false);
        deleteLater();
    }

    int m_fd;
    QSocketNotifier m_notifier;
    std::function<void(const QStringList&)> m_opened;
    QByteArray m_buffer;
    QStringList m_urls;
};

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(RuntimeFolder::path().value_or(QString()), AppFolders::support(), parent)
{
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : SingleInstance(folder, folder, parent)
{
}

SingleInstance::SingleInstance(const QString& runtimeFolder, const QString& dataFolder, QObject* parent)
    : QObject(parent)
    , m_folder(runtimeFolder)
    , m_dataFolder(dataFolder)
{
}

SingleInstance::~SingleInstance()
{
    if (m_listenFd >= 0) {
        delete m_listener;
        ::close(m_listenFd);
        QFile::remove(socketPath());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_dataLockFd >= 0)
        ::close(m_dataLockFd);
}

QString SingleInstance::socketPath() const { return m_folder + u"/instance.socket"_s; }

QString SingleInstance::lockPath() const { return m_folder + u"/instance.lock"_s; }

QString SingleInstance::dataLockPath() const { return m_dataFolder + u"/running.lock"_s; }

QByteArray SingleInstance::encode(const QStringList& urls, int* dropped)
{
    QJsonArray array;
    qsizetype size = 2; // the brackets
    int left = 0;
    for (const QString& url : urls) {
        // A string's JSON form, with the comma before it when it is not the first.
        const qsizetype bytes = QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact).size() - 2
            + (array.isEmpty() ? 0 : 1);
        if (size + bytes > maxMessageBytes) {
            ++left;
            continue;
        }
        size += bytes;
        array.append(url);
    }
    if (dropped)
        *dropped = left;

    const QByteArray payload = QJsonDocument(array).toJson(QJsonDocument::Compact);
    QByteArray message = magic;
    message.resize(headerBytes);
    qToBigEndian<quint32>(quint32(payload.size()), message.data() + magic.size());
    return message + payload;
}

SingleInstance::Start SingleInstance::start(const QStringList& urls, int patienceMs)
{
    const QByteArray message = encode(urls, &m_dropped);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Two processes on one data folder would each save their own state over the
        // other's, whatever runtime folders they see: the data folder decides first.
        if (lockData() != Lock::heldElsewhere)
            return becomeInstance(message, std::max(0, patienceMs - int(clock.elapsed())));
        const std::optional<QString> holder = recordedSocket();
        if (holder && holder->isEmpty())
            return Start::refused;
        const int left = patienceMs - int(clock.elapsed());
        if (left <= 0)
            return Start::noAnswer;
        // The holder may still be on its way to listening.
        if (holder && forward(message, left, *holder))
            return Start::forwarded;
        if (clock.elapsed() >= patienceMs)
            return Start::noAnswer;
        QThread::msleep(50);
    }
}

SingleInstance::Start SingleInstance::becomeInstance(const QByteArray& message, int patienceMs)
{
    if (m_folder.isEmpty()) {
        recordSocket(QString());
        return Start::alone;
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        switch (lock()) {
        case Lock::taken:
            if (listen()) {
                recordSocket(socketPath());
                return Start::primary;
            }
            recordSocket(QString());
            return Start::alone;
        case Lock::unavailable:
            recordSocket(QString());
            return Start::alone;
        case Lock::heldElsewhere:
            break;
        }
        const int left = patienceMs - int(clock.elapsed());
        if (left <= 0)
            return Start::noAnswer;
        // The holder of the lock may still be on its way to listening.
        if (forward(message, left, socketPath()))
            return Start::forwarded;
        if (clock.elapsed() >= patienceMs)
            return Start::noAnswer;
        QThread::msleep(50);
    }
}

SingleInstance::Lock SingleInstance::lockData()
{
    if (m_dataLockFd >= 0)
        return Lock::taken;
    // Held for the life of the process; the kernel drops it however the process ends.
    const int fd = ::open(QFile::encodeName(dataLockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        qCWarning(lcPlatform) << "Cannot lock the data folder: cannot open" << dataLockPath() << std::strerror(error);
        return Lock::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Lock::heldElsewhere;
        qCWarning(lcPlatform) << "Cannot lock the data folder:" << std::strerror(error);
        return Lock::unavailable;
    }
    m_dataLockFd = fd;
    // Whatever an earlier holder wrote no longer says anything: "not said yet".
    if (::ftruncate(fd, 0) != 0)
        qCWarning(lcPlatform) << "Cannot clear" << dataLockPath();
    return Lock::taken;
}

void SingleInstance::recordSocket(const QString& path)
{
    if (m_dataLockFd < 0)
        return;
    // One line: the socket's path, or nothing when no one can reach this process.
    const QByteArray line = QFile::encodeName(path) + '\n';
    if (::ftruncate(m_dataLockFd, 0) != 0 || ::pwrite(m_dataLockFd, line.constData(), size_t(line.size()), 0) != line.size())
        qCWarning(lcPlatform) << "Cannot record where this instance listens in" << dataLockPath();
}

std::optional<QString> SingleInstance::recordedSocket() const
{
    QFile file(dataLockPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(4096);
    const qsizetype end = text.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    const QString path = QFile::decodeName(text.left(end));
    // Only an absolute path is a place to connect to.
    return path.startsWith(u'/') ? path : QString();
}

SingleInstance::Lock SingleInstance::lock()
{
    // The kernel drops the lock when its holder ends, however it ends, so a crashed
    // instance never blocks the next start. Children must not inherit the descriptor, or a
    // dev server outliving the application would keep the lock.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        qCWarning(lcPlatform) << "Running without the single-instance lock: cannot open" << lockPath()
                              << std::strerror(error);
        return Lock::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Lock::heldElsewhere;
        qCWarning(lcPlatform) << "Running without the single-instance lock:" << std::strerror(error);
        return Lock::unavailable;
    }
    m_lockFd = fd;
    return Lock::taken;
}

bool SingleInstance::listen()
{
    const std::optional<sockaddr_un> at = address(socketPath());
    if (!at) {
        qCWarning(lcPlatform) << "Links cannot reach this instance: the socket's path is too long:" << socketPath();
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        const int error = errno;
        qCWarning(lcPlatform) << "Links cannot reach this instance: no socket:" << std::strerror(error);
        return false;
    }
    // Whoever held the lock before is gone; a socket it left behind would refuse the bind.
    ::unlink(at->sun_path);
    // The folder is the user's alone already; the socket is made so as well.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*at), sizeof *at) != 0 || ::chmod(at->sun_path, 0600) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        qCWarning(lcPlatform) << "Links cannot reach this instance: cannot listen on" << socketPath()
                              << std::strerror(error);
        ::close(fd);
        ::unlink(at->sun_path);
        return false;
    }
    m_listenFd = fd;
    m_listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listener, &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

bool SingleInstance::forward(const QByteArray& message, int timeoutMs, const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return std::max(1, timeoutMs - int(clock.elapsed())); };

    const std::optional<sockaddr_un> at = address(path);
    if (!at)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*at), sizeof *at) != 0) {
        // A listener whose queue is full refuses with EAGAIN: the caller tries again.
        if (errno != EINPROGRESS)
            return false;
        if (!waitFor(fd, POLLOUT, std::min(1000, left())))
            return false;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t wrote = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += wrote;
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, left()))
            continue;
        return false;
    }
    for (;;) {
        if (!waitFor(fd, POLLIN, left()))
            return false;
        char reply = 0;
        const ssize_t got = ::recv(fd, &reply, 1, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return got == 1 && reply == ack;
    }
}

void SingleInstance::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error != EAGAIN && error != EWOULDBLOCK) {
                // Out of descriptors or memory: the waiting peer would wake this at once again,
                // for as long as it lasts.
                qCWarning(lcPlatform) << "Cannot take a link connection:" << std::strerror(error);
                m_listener->setEnabled(false);
                QTimer::singleShot(1000, m_listener, [listener = m_listener] { listener->setEnabled(true); });
            }
            return;
        }
        if (!peerIsThisUser(fd)) {
            qCWarning(lcPlatform) << "Refused a link connection from another user";
            ::close(fd);
            continue;
        }
        auto* connection = new Connection(fd, this, [this](const QStringList& urls) { emit opened(urls); });
        connection->read();
    }
}
