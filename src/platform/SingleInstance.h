#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running Quillmere per user. The first process holds a lock on a file in the user's
// private runtime folder and listens on a local socket beside it; a process started later
// hands its links to that one and leaves. GUI thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        // This process is the running instance and takes the links of later ones.
        primary,
        // The running instance took this process's links (or its request to come forward).
        forwarded,
        // No private folder or no socket: this process runs without taking others' links.
        alone,
        // Another process holds the lock but did not take the links in time.
        noAnswer,
    };
    Q_ENUM(Start)

    // The most one forwarded message may carry; links beyond it are not sent.
    static constexpr qsizetype maxMessageBytes = 1024 * 1024;

    // Uses the user's runtime folder.
    explicit SingleInstance(QObject* parent = nullptr);
    // Uses `folder`, which must already be private to the user.
    SingleInstance(const QString& folder, QObject* parent);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `urls` to the one already running; waits at
    // most `patienceMs` for an instance that is still starting up.
    Start start(const QStringList& urls, int patienceMs = 10000);

    // How many links did not fit into the forwarded message.
    int droppedCount() const { return m_dropped; }

    QString socketPath() const;
    QString lockPath() const;

    // The message another process sends: a magic, the payload's length, and the links as
    // a JSON array. Links that would make it longer than maxMessageBytes are left out and
    // counted in `dropped`. An empty list asks the running instance to come forward.
    static QByteArray encode(const QStringList& urls, int* dropped = nullptr);

signals:
    // Another process was started with these links, or with none: either way the user
    // wants to see the application.
    void opened(const QStringList& urls);

private:
    enum class Lock { taken, heldElsewhere, unavailable };
    Lock lock();
    bool listen();
    bool forward(const QByteArray& message, int timeoutMs);
    void accept();
    void read(QLocalSocket* socket);

    QString m_folder;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
    int m_dropped = 0;
};
