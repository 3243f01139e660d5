#pragma once

#include "core/appstore/OrderedFileWriter.h"
#include "shared/models/ChatItem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

// Writes each chat's transcript file whole after a change, with little work on the GUI
// thread: every item's encoded form is kept, so a change encodes only the items it
// touched, and the file's bytes are joined and written off the thread, in order. Changes
// made within one turn of the event loop share one write. An item of megabytes (a tool's
// output of a large file) is encoded off the thread too, with every write that includes it.
class TranscriptWriter : public QObject {
    Q_OBJECT

public:
    explicit TranscriptWriter(QObject* parent = nullptr);
    // Every change handed in is on disk before the writer is gone.
    ~TranscriptWriter() override;

    // What changed since the last write; the kept forms of other items stay.
    void appended(const QUuid& chatId, int index);
    void updated(const QUuid& chatId, int index);
    // The list was replaced or dropped: everything is encoded again on the next write.
    void reset(const QUuid& chatId);

    // Takes `items` (the chat's whole transcript) as the file's next content; the write
    // follows once the event loop turns, or at a flush.
    void write(const QUuid& chatId, const QList<ChatItem>& items);
    // Blocks until the chat's (or every chat's) last content handed in is on disk.
    void flush(const QUuid& chatId);
    void flushAll();
    // Drops the chat's waiting content and deletes its file and turn mark.
    void remove(const QUuid& chatId);
    // Puts down the mark of a turn under way in the chat, or takes it away when the turn
    // ends (StoreFiles::turnMarkPath). Both keep their order with each other.
    void markTurn(const QUuid& chatId, bool underWay);

    // The file's bytes from the items' encoded forms, as one JSON array.
    static QByteArray join(const QList<QByteArray>& encoded);

private:
    struct Kept {
        QList<QByteArray> encoded;
        QSet<int> stale;
        // Items too large to encode on this thread, by index; their encoded form is empty.
        QHash<int, ChatItem> large;
    };
    struct Waiting {
        QList<QByteArray> encoded;
        QHash<int, ChatItem> large;
    };

    void handOver();
    void handOver(const QUuid& chatId);

    QHash<QUuid, Kept> m_kept;
    // Content taken but not yet handed to the file writer.
    QHash<QUuid, Waiting> m_waiting;
    bool m_handOverPosted = false;
    OrderedFileWriter m_files;
};
