#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QSocketNotifier;

// One running Quillmere per user, and never two on one data folder. The first process
// holds, for its whole life, a lock on a file in the data folder that says where it
// listens, and a lock on a file in the user's private runtime folder with a local socket
// beside it. A process started later hands its links to the running one and leaves; when
// the data folder's holder cannot be reached (it has no socket, or a runtime folder this
// process cannot see), the later process must not start. GUI thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        // This process is the running instance and takes the links of later ones.
        primary,
        // The running instance took this process's links (or its request to come forward).
        forwarded,
        // No private runtime folder or no socket: this process runs, holding the data
        // folder, without taking others' links.
        alone,
        // Another process holds the lock but did not take the links in time.
        noAnswer,
        // Another process runs on the same data folder and cannot be reached from here.
        refused,
    };
    Q_ENUM(Start)

    // The most one forwarded message may carry; links beyond it are not sent.
    static constexpr qsizetype maxMessageBytes = 1024 * 1024;

    // Uses the user's runtime folder and the application's data folder.
    explicit SingleInstance(QObject* parent = nullptr);
    // Uses `folder`, which must already be private to the user, for both.
    SingleInstance(const QString& folder, QObject* parent);
    // An empty runtime folder stands for one that cannot be had.
    SingleInstance(const QString& runtimeFolder, const QString& dataFolder, QObject* parent);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `urls` to the one already running; waits at
    // most `patienceMs` for an instance that is still starting up.
    Start start(const QStringList& urls, int patienceMs = 10000);

    // How many links did not fit into the forwarded message.
    int droppedCount() const { return m_dropped; }

    QString socketPath() const;
    QString lockPath() const;
    QString dataLockPath() const;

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
    Lock lockData();
    // Writes where this process listens (none: nowhere) into the data folder's lock file.
    void recordSocket(const QString& path);
    // Where the data folder's holder listens: none while it has not said yet, empty when
    // it cannot be reached.
    std::optional<QString> recordedSocket() const;
    Start becomeInstance(const QByteArray& message, int patienceMs);
    bool listen();
    bool forward(const QByteArray& message, int timeoutMs, const QString& path);
    void accept();

    QString m_folder;
    QString m_dataFolder;
    int m_lockFd = -1;
    int m_dataLockFd = -1;
    // The listening socket and what watches it, while this process is the running instance.
    int m_listenFd = -1;
    QSocketNotifier* m_listener = nullptr;
    int m_dropped = 0;
};
