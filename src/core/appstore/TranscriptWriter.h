#pragma once

#include "core/appstore/OrderedFileWriter.h"
#include "shared/models/ChatItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <memory>

struct TranscriptLayout;
struct TranscriptSource;

// Writes each chat's transcript file whole after a change, with almost no work on the GUI
// thread: it hands the changed items (copies that share their strings) to a pool thread,
// which encodes them and takes every other item's bytes from the file it wrote last (or the
// chat was read from), where it knows each item's place and checksum. So no item's encoded
// form is kept in memory, and an item of megabytes is encoded once. The first write of a new
// chat, or one after the file was changed by someone else or a write failed, encodes every
// item, on the pool thread too. Changes made within one turn of the event loop share one
// write; writes of a file run in order.
class TranscriptWriter : public QObject {
    Q_OBJECT

public:
    explicit TranscriptWriter(QObject* parent = nullptr);
    // Every change handed in is on disk before the writer is gone.
    ~TranscriptWriter() override;

    // Comes right before a change of the chat's list in place, which then reports with
    // appended() or updated(), giving the changed list: a write of every item under way lets
    // go of the list meanwhile, so that the change copies no other item.
    void aboutToChange(const QUuid& chatId);
    // What changed since the last write; the file's other items are taken from it as they are.
    void appended(const QUuid& chatId, int index, const QList<ChatItem>& items);
    void updated(const QUuid& chatId, int index, const QList<ChatItem>& items);
    // The list was replaced or dropped: everything is encoded again on the next write.
    void reset(const QUuid& chatId);

    // The chat's `count` items were just read from its file as `layout` says: the next write
    // takes the unchanged ones from it. Only for a chat this writer has not written yet.
    void adopt(const QUuid& chatId, qsizetype count, TranscriptLayout layout);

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

signals:
    // A write could not take the unchanged items from the chat's file (it was changed by
    // someone else, or could not be replaced): the chat's whole list must be written again.
    void wholeNeeded(const QUuid& chatId);

private:
    struct File;
    struct Chat {
        std::shared_ptr<File> file;
        // Items the file will hold once what was handed in is written.
        qsizetype count = 0;
        QSet<int> stale;
        bool whole = true;
        // Writes of every item that may still read the list.
        QList<std::shared_ptr<TranscriptSource>> sources;
    };

    void giveBack(Chat& chat, const QList<ChatItem>& items);
    void handOver();
    void handOver(const QUuid& chatId);
    void flushFiles(bool recover);
    // True when a write asked for the whole list again; it has been handed in.
    bool recover(const QUuid& chatId);

    QHash<QUuid, Chat> m_chats;
    // Chats with content handed in and not yet given to the file writer.
    QSet<QUuid> m_waiting;
    bool m_handOverPosted = false;
    OrderedFileWriter m_files;
};
