#include "platform/SingleInstance.h"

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
    : QObject(parent)
    , m_folder(RuntimeFolder::path().value_or(QString()))
{
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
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
}

QString SingleInstance::socketPath() const { return m_folder + QStringLiteral("/instance.socket"); }

QString SingleInstance::lockPath() const { return m_folder + QStringLiteral("/instance.lock"); }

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
    if (m_folder.isEmpty())
        return Start::alone;

    const QByteArray message = encode(urls, &m_dropped);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        switch (lock()) {
        case Lock::taken:
            return listen() ? Start::primary : Start::alone;
        case Lock::unavailable:
            return Start::alone;
        case Lock::heldElsewhere:
            break;
        }
        const int left = patienceMs - int(clock.elapsed());
        if (left <= 0)
            return Start::noAnswer;
        // The holder of the lock may still be on its way to listening.
        if (forward(message, left))
            return Start::forwarded;
        if (clock.elapsed() >= patienceMs)
            return Start::noAnswer;
        QThread::msleep(50);
    }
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

bool SingleInstance::forward(const QByteArray& message, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    auto left = [&] { return std::max(1, timeoutMs - int(clock.elapsed())); };

    QLocalSocket socket;
    socket.connectToServer(socketPath());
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
