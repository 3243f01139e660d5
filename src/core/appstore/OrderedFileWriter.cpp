/*
 * Keeps one slot for each path being written, with at most one more write waiting in it. write()
 * and run() start the work or park it; when a write ends, its watcher calls finished(), which
 * starts the waiting one or drops the slot. flush() takes the same steps itself while blocking, so
 * the watcher's report may come after its write was dealt with.
 */
#include "core/appstore/OrderedFileWriter.h"

#include "core/appstore/StoreFiles.h"

#include <QFutureWatcher>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

OrderedFileWriter::OrderedFileWriter(QObject* parent)
    : QObject(parent)
{
}

OrderedFileWriter::~OrderedFileWriter()
{
    flushAll();
}

void OrderedFileWriter::write(const QString& path, Bytes bytes)
{
    run(path, [path, bytes = std::move(bytes)] { StoreFiles::writeAtomically(path, bytes()); });
}

void OrderedFileWriter::run(const QString& path, Work work)
{
    const auto it = m_slots.find(path);
    if (it != m_slots.end()) {
        it->waiting = std::move(work);
        return;
    }
    start(path, m_slots[path], std::move(work));
}

void OrderedFileWriter::start(const QString& path, Slot& slot, Work work)
{
    // Counted across all paths: if a flush replaces write 1 with write 2 before the first watcher
    // reports, finished(path, 1) finds generation 2 and leaves the newer write alone.
    slot.generation = ++m_generation;
    auto written = std::make_shared<std::promise<void>>();
    slot.done = written->get_future().share();
    slot.running = QtConcurrent::run(&m_pool, [work = std::move(work), written] {
        // However the write ends, or a flush would wait for ever.
        const auto signal = qScopeGuard([&written] { written->set_value(); });
        work();
    });
    // A watcher rather than a continuation: it reports on this thread and goes with us.
    auto* watcher = new QFutureWatcher<void>(this);
    const quint64 generation = slot.generation;
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, path, generation] {
        watcher->deleteLater();
        finished(path, generation);
    });
    // Set after connecting, so that even a write that has already ended is reported.
    watcher->setFuture(slot.running);
}

void OrderedFileWriter::finished(const QString& path, quint64 generation)
{
    const auto it = m_slots.find(path);
    // A flush has already waited for this write and moved on.
    if (it == m_slots.end() || it->generation != generation)
        return;
    if (!it->waiting) {
        m_slots.erase(it);
        return;
    }
    Work next = std::move(*it->waiting);
    it->waiting.reset();
    start(path, *it, std::move(next));
}

void OrderedFileWriter::flush(const QString& path)
{
    for (;;) {
        const auto it = m_slots.find(path);
        if (it == m_slots.end())
            return;
        it->done.wait();
        if (!it->waiting) {
            m_slots.erase(it);
            return;
        }
        Work next = std::move(*it->waiting);
        it->waiting.reset();
        start(path, *it, std::move(next));
    }
}

void OrderedFileWriter::flushAll()
{
    // Each flush erases its path's slot before it returns, so the loop comes to an end.
    while (!m_slots.isEmpty())
        flush(m_slots.constBegin().key());
}

void OrderedFileWriter::remove(const QString& path)
{
    if (const auto it = m_slots.find(path); it != m_slots.end()) {
        it->waiting.reset();
        flush(path);
    }
    StoreFiles::removeFile(path);
}
