#include "platform/SingleInstance.h"

#include "platform/AppFolders.h"
#include "platform/PlatformLog.h"
#include "platform/RuntimeFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray magic = QByteArrayLiteral("QMLINKS1");
constexpr qsizetype headerBytes = 8 + 4;
constexpr char ack = '\x01';
// A peer that connects and then stalls is dropped after this long.
constexpr int readTimeoutMs = 5000;
const char* bufferProperty = "quillmereBuffer";

// Only this user's own processes may hand links to the running instance; the socket's
// folder and mode already say so, the peer's credentials make sure.
bool peerIsThisUser(QLocalSocket* socket)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == ::getuid();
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
    if (m_server) {
        m_server->close();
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
    // Whoever held the lock before is gone; a socket it left behind would refuse to listen.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        qCWarning(lcPlatform) << "Links cannot reach this instance: cannot listen on" << socketPath()
                              << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

bool SingleInstance::forward(const QByteArray& message, int timeoutMs, const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return std::max(1, timeoutMs - int(clock.elapsed())); };

    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(std::min(1000, left())))
        return false;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left()))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(left()))
            return false;
    }
    char reply = 0;
    return socket.getChar(&reply) && reply == ack;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            qCWarning(lcPlatform) << "Refused a link connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timer->start(readTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket)
{
    QByteArray buffer = socket->property(bufferProperty).toByteArray() + socket->readAll();
    QStringList urls;
    switch (parse(buffer, urls)) {
    case Parse::incomplete:
        socket->setProperty(bufferProperty, buffer);
        return;
    case Parse::invalid:
        socket->abort();
        socket->deleteLater();
        return;
    case Parse::complete:
        break;
    }
    socket->setProperty(bufferProperty, QVariant());
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // Answer first: what the links lead to (an alert, a dialog) must not keep the other
    // process waiting.
    socket->write(QByteArray(1, ack));
    socket->flush();
    socket->disconnectFromServer();
    emit opened(urls);
}
