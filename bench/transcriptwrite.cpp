// The store's transcript write at 5,000 mixed items: the GUI thread's share of one
// change (the store's update and the hand-over to the writer), the same change encoded
// whole as before, and the write itself off the thread. Then the first change of a chat of
// 50,000 working days' items just read from its file: the GUI thread's share of the change
// and of that first save, of the change after it while that save is still being written
// (at once, the worst case, and 50 ms later), and the wait for all to reach the disk; then
// the same chats' lists replaced (a whole write of every item) and a change at once.
#include "BenchHome.h"
#include "ThreadClock.h"

#include "core/appstore/AppStore.h"
#include "shared/models/JsonCoding.h"
#include "TestIsolation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

ChatItem mixedItem(int i)
{
    const QString body = u"Reading src/module"_s + QString::number(i) + u".cpp and its tests; "_s;
    switch (i % 4) {
    case 0:
        return ChatItem{.text = body.repeated(3)};
    case 1:
        return ChatItem{.kind = ChatItem::Kind::assistant, .text = body.repeated(20)};
    case 2:
        return ChatItem{.kind = ChatItem::Kind::tool, .text = u"Bash"_s, .detail = u"ctest -R core"_s,
                        .output = body.repeated(40), .toolID = u"call_"_s + QString::number(i)};
    default:
        return ChatItem{.kind = ChatItem::Kind::tool, .text = u"Edit"_s, .detail = u"src/a.cpp"_s,
                        .toolID = u"call_"_s + QString::number(i)};
    }
}

double millis(qint64 nanos) { return double(nanos) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    TestIsolation::enter();
    QCoreApplication app(argc, argv);

    Repo repo;
    repo.name = u"app"_s;
    repo.path = u"/src/app"_s;
    repo.defaultBranch = u"main"_s;
    Workspace w;
    w.repoID = repo.id;
    w.name = u"w"_s;
    w.branch = u"quillmere/w"_s;
    w.baseBranch = u"main"_s;
    w.path = u"/ws/w"_s;

    constexpr int loadedCount = 50000;
    constexpr int loadedRounds = 3;
    QList<Workspace> loaded;
    for (int i = 0; i < loadedRounds; ++i) {
        Workspace l = w;
        l.id = QUuid::createUuid();
        l.name = u"l"_s + QString::number(i);
        BenchHome::writeTranscript(l.id, loadedCount);
        loaded << l;
    }

    AppStore store;
    store.setRepos({repo});
    store.setWorkspaces(QList<Workspace>{w} + loaded);
    constexpr int count = 5000;
    for (int i = 0; i < count; ++i)
        store.transcriptAppend(w.id, mixedItem(i));
    store.persistTranscript(w.id);
    store.flushTranscripts();
    const QUuid target = store.transcript(w.id).at(count - 2).id;

    constexpr int rounds = 50;
    QList<double> gui, whole, disk;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        if (r % 2 == 0)
            store.update(w.id, target, [r](ChatItem& i) { i.output = u"line "_s.repeated(r + 1); });
        else
            store.append(w.id, mixedItem(r));
        // The hand-over happens when the loop turns.
        QCoreApplication::sendPostedEvents();
        gui.append(millis(timer.nsecsElapsed()));

        timer.restart();
        store.flushTranscripts();
        disk.append(millis(timer.nsecsElapsed()));

        timer.restart();
        const QByteArray bytes = JsonCoding::encode(JsonCoding::writeList(store.transcript(w.id)));
        whole.append(millis(timer.nsecsElapsed()));
        Q_UNUSED(bytes);
    }
    // Processor time of this thread: the first save is over in a blink or takes seconds,
    // and the machine's load should not blur which.
    QList<double> firstChange, firstSave, nextChange, laterChange, firstDisk;
    for (const Workspace& l : loaded) {
        store.transcript(l.id);
        double start = ThreadClock::ms();
        store.transcriptAppend(l.id, mixedItem(1));
        firstChange.append(ThreadClock::ms() - start);
        start = ThreadClock::ms();
        store.persistTranscript(l.id);
        QCoreApplication::sendPostedEvents();
        firstSave.append(ThreadClock::ms() - start);
        start = ThreadClock::ms();
        store.append(l.id, mixedItem(2));
        QCoreApplication::sendPostedEvents();
        nextChange.append(ThreadClock::ms() - start);
        QThread::msleep(50);
        start = ThreadClock::ms();
        store.append(l.id, mixedItem(3));
        QCoreApplication::sendPostedEvents();
        laterChange.append(ThreadClock::ms() - start);
        QElapsedTimer timer;
        timer.start();
        store.flushTranscripts();
        firstDisk.append(millis(timer.nsecsElapsed()));
    }

    // A list replaced is written whole; a change right after it must not copy the list the
    // write still reads.
    QList<double> replacedChange, replacedDisk;
    for (const Workspace& l : loaded) {
        {
            QList<ChatItem> items = store.transcript(l.id);
            items.append(mixedItem(5));
            store.setTranscript(l.id, std::move(items));
        }
        store.persistTranscript(l.id);
        QCoreApplication::sendPostedEvents();
        const double start = ThreadClock::ms();
        store.append(l.id, mixedItem(6));
        QCoreApplication::sendPostedEvents();
        replacedChange.append(ThreadClock::ms() - start);
        QElapsedTimer timer;
        timer.start();
        store.flushTranscripts();
        replacedDisk.append(millis(timer.nsecsElapsed()));
    }

    auto report = [](const char* what, QList<double> values) {
        std::sort(values.begin(), values.end());
        std::printf("%-52s median %7.3f ms  worst %7.3f ms\n", what, values.at(values.size() / 2), values.last());
    };
    std::printf("transcript write, %d mixed items, %d changes (updates and appends)\n", count, rounds);
    report("GUI thread per change (goal <= 2 ms)", gui);
    report("whole transcript encoded on the GUI thread (before)", whole);
    report("waiting for the write to reach the disk", disk);
    std::printf("first change of a chat of %d items read from its file, %d chats, GUI thread's processor time\n",
                loadedCount, loadedRounds);
    report("the change itself (the list grows)", firstChange);
    report("first save (goal: no stall, <= 2 ms)", firstSave);
    report("the next change at once, the first save under way", nextChange);
    report("the next change 50 ms later", laterChange);
    report("waiting for both to reach the disk (clock)", firstDisk);
    std::printf("the same chats' lists replaced, so written whole, GUI thread's processor time\n");
    report("a change at once, the whole write under way", replacedChange);
    report("waiting for both to reach the disk (clock)", replacedDisk);
    return 0;
}
