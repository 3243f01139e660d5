#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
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

    explicit OrderedFileWriter(QObject* parent = nullptr);
    // Whatever was asked for is on disk before the writer is gone.
    ~OrderedFileWriter() override;

    void write(const QString& path, Bytes bytes);
    // Drops a waiting write, waits for a running one and deletes the file, so that no
    // write asked for before brings it back.
    void remove(const QString& path);
    // Blocks until every write of `path` asked for so far is on disk.
    void flush(const QString& path);
    void flushAll();

private:
    struct Slot {
        QFuture<void> running;
        quint64 generation = 0;
        std::optional<Bytes> waiting;
    };

    void start(const QString& path, Slot& slot, Bytes bytes);
    void finished(const QString& path, quint64 generation);

    QHash<QString, Slot> m_slots;
    quint64 m_generation = 0;
};
