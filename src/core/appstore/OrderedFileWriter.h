#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <future>
#include <optional>

// Writes whole files off the GUI thread. Each write makes its bytes on a pool thread from
// values it owns and replaces the file atomically. Writes of one path run one at a time
// in the order asked; a newer write replaces one still waiting, so the newest bytes always
// land last and no file is written by two threads at once. Only the GUI thread calls in.
class OrderedFileWriter : public QObject {
    Q_OBJECT

public:
    // Makes the file's bytes; runs on a pool thread, so it must own what it reads.
    using Bytes = std::function<QByteArray()>;
    // Writes the file itself, for a writer that streams its bytes or may have nothing to
    // write; runs on a pool thread like Bytes.
    using Work = std::function<void()>;

    explicit OrderedFileWriter(QObject* parent = nullptr);
    // Whatever was asked for is on disk before the writer is gone.
    ~OrderedFileWriter() override;

    void write(const QString& path, Bytes bytes);
    void run(const QString& path, Work work);
    // Drops a waiting write, waits for a running one and deletes the file, so that no
    // write asked for before brings it back.
    void remove(const QString& path);
    // Blocks until every write of `path` asked for so far is on disk.
    void flush(const QString& path);
    void flushAll();

private:
    struct Slot {
        QFuture<void> running;
        // Set by the write itself: waiting for a QFuture runs a write not yet started on
        // the waiting thread, which for a transcript of megabytes held the GUI thread for
        // seconds of work instead of a wait.
        std::shared_future<void> done;
        quint64 generation = 0;
        std::optional<Work> waiting;
    };

    void start(const QString& path, Slot& slot, Work work);
    void finished(const QString& path, quint64 generation);

    // Only these writes run here, and they wait for nothing: a flush waits for a thread
    // that is sure to come.
    QThreadPool m_pool;
    QHash<QString, Slot> m_slots;
    quint64 m_generation = 0;
};
