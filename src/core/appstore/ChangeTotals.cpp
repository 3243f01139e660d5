/*
 * Keeps the added and deleted line counts of the store's workspaces current. refresh() queues an
 * id, startNext() moves ids from the queue to the running set, and read() counts, writes the
 * result to the store and calls startNext() again, so the queue drains itself. refreshAll() goes
 * through checkStamps(), which reuses a kept total while the worktree's stamp is unchanged and
 * otherwise falls back to refresh(). Both coroutines must check the shared alive flag after a wait
 * before they touch a member.
 */
#include "core/appstore/ChangeTotals.h"

#include "core/appstore/AppStore.h"
#include "core/appstore/KeyedEntry.h"
#include "core/appstore/StoreLog.h"
#include "core/failure/Failure.h"
#include "core/git/Git.h"
#include "core/git/GitError.h"
#include "core/git/WorktreeStamp.h"
#include "platform/AppFolders.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

ChangeTotals::ChangeTotals(AppStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_reader([](QString dir, QString base) { return Git::changes(std::move(dir), std::move(base)); })
{
    connect(&m_store, &AppStore::changesVersionChanged, this, &ChangeTotals::refresh);
}

// A suspended read() or checkStamps() holds its own copy of this flag and can see after its wait
// that the object is gone.
ChangeTotals::~ChangeTotals() { *m_alive = false; }

QString ChangeTotals::cacheFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/Quillmere/change-totals.json"_s;
}

void ChangeTotals::refreshAll()
{
    // Must come before checkStamps(): with an empty table each workspace would be counted again.
    loadKept();
    QList<QUuid> ids;
    // The row in view first; the sidebar's order after it.
    if (const std::optional<QUuid> selected = m_store.selection())
        ids.append(*selected);
    for (const Workspace& w : m_store.workspaces()) {
        if (!w.archived && !ids.contains(w.id))
            ids.append(w.id);
    }
    // A detached task: it catches everything itself.
    checkStamps(std::move(ids));
}

QCoro::Task<> ChangeTotals::checkStamps(QList<QUuid> ids)
{
    const std::shared_ptr<bool> alive = m_alive;
    // A count and not a flag, as a second refreshAll() may start while the first still waits.
    ++m_checking;
    for (const QUuid& id : ids) {
        const std::optional<Workspace> w = m_store.workspace(id);
        if (!w || w->archived)
            continue;
        // A copy: reads that end meanwhile change the table.
        const std::optional<Kept> kept = KeyedEntry::value(m_kept, id);
        // With no kept totals there is nothing to compare a stamp with; read() takes its own.
        if (!kept) {
            refresh(id);
            continue;
        }
        // One worktree at a time on one pool thread: a walk of a big tree is the app's cost.
        QByteArray stamp;
        try {
            // When this throws, the stamp stays empty and the branch below reads the workspace
            // afresh.
            stamp = co_await QtConcurrent::run(&WorktreeStamp::of, w->path, w->baseBranch);
        } catch (...) {
            Failure::log(std::current_exception(), lcStore(), u"stamping a worktree failed"_s);
        }
        if (!*alive)
            co_return;
        // The workspace is looked up again because it may have gone during the wait; refresh() is
        // harmless then, as read() skips an id the store does not know.
        if (!stamp.isEmpty() && stamp == kept->stamp && m_store.workspace(id)) {
            if (m_store.diffStat(id) != kept->totals)
                m_store.setDiffStat(id, kept->totals);
        } else {
            refresh(id);
        }
    }
    --m_checking;
}

void ChangeTotals::loadKept()
{
    if (m_keptLoaded)
        return;
    // Set before the file is opened, so a missing file is tried only once. A second load would
    // also put old entries from disk over newer ones from read().
    m_keptLoaded = true;
    QFile file(cacheFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Text that is not valid JSON gives an empty object, so a damaged file costs only fresh reads.
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        const QJsonObject entry = it.value().toObject();
        const QByteArray stamp = entry.value(u"stamp"_s).toString().toLatin1();
        if (id.isNull() || stamp.isEmpty())
            continue;
        m_kept.insert(id, {stamp,
                           {qint64(entry.value(u"additions"_s).toDouble()),
                            qint64(entry.value(u"deletions"_s).toDouble())}});
    }
}

void ChangeTotals::saveKept()
{
    QJsonObject all;
    for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
        // Entries of workspaces the store no longer has are left out, which keeps the file from
        // growing for good.
        if (!m_store.workspace(it.key()))
            continue;
        all.insert(it.key().toString(QUuid::WithoutBraces),
                   QJsonObject{{u"stamp"_s, QString::fromLatin1(it->stamp)},
                               {u"additions"_s, double(it->totals.additions)},
                               {u"deletions"_s, double(it->totals.deletions)}});
    }
    const QString path = cacheFile();
    if (!AppFolders::makePrivateFolder(QFileInfo(path).path()))
        return;
    // The data goes to a temporary file that replaces the old one in commit(), so a failed write
    // leaves the previous totals whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCInfo(lcStore) << "Could not keep the change totals:" << file.errorString();
        return;
    }
    file.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
    if (!file.commit())
        qCInfo(lcStore) << "Could not keep the change totals:" << file.errorString();
    AppFolders::makePrivateFile(path);
}

void ChangeTotals::refresh(const QUuid& workspaceId)
{
    // An id is either running or waiting, not both. Three bumps during a read leave one entry in
    // m_again and so cause one more read.
    if (m_running.contains(workspaceId))
        m_again.insert(workspaceId);
    else if (!m_waiting.contains(workspaceId))
        m_waiting.append(workspaceId);
    startNext();
}

void ChangeTotals::startNext()
{
    while (m_running.size() < kMaxRuns && !m_waiting.isEmpty()) {
        const QUuid id = m_waiting.takeFirst();
        // Marked as running before read() starts, because read() can finish without suspending,
        // for an archived workspace say, and then removes the id and calls startNext() from inside
        // this loop.
        m_running.insert(id);
        // A detached task: it catches everything itself.
        read(id);
    }
}

QCoro::Task<> ChangeTotals::read(QUuid workspaceId)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<AppStore::LineTotals> totals;
    QByteArray stamp;
    // For a workspace that is gone or archived the totals stay unset, and the steps below only
    // free its slot.
    if (const std::optional<Workspace> w = m_store.workspace(workspaceId); w && !w->archived) {
        try {
            // Taken before the read: a change during it moves the stamp past the kept one.
            stamp = co_await QtConcurrent::run(&WorktreeStamp::of, w->path, w->baseBranch);
            if (!*alive)
                co_return;
            QCoro::Task<QList<FileChange>> reading = m_reader(w->path, w->baseBranch);
            const QList<FileChange> files = co_await std::move(reading);
            AppStore::LineTotals sum;
            for (const FileChange& f : files) {
                sum.additions += f.additions;
                sum.deletions += f.deletions;
            }
            totals = sum;
        } catch (const GitError& e) {
            // A worktree being made or removed has nothing to count yet; the old totals stay.
            qCInfo(lcStore) << "Counting the changed lines failed:" << e.what();
        } catch (...) {
            Failure::log(std::current_exception(), lcStore(), u"counting the changed lines failed"_s);
        }
    }
    // Covers the wait for the reader, whether it returned or threw; between that wait and this
    // check only locals are used.
    if (!*alive)
        co_return;
    m_running.remove(workspaceId);
    // The store may have dropped the workspace meanwhile.
    if (totals && m_store.workspace(workspaceId) && m_store.diffStat(workspaceId) != totals)
        m_store.setDiffStat(workspaceId, *totals);
    if (totals && m_store.workspace(workspaceId)) {
        // read() can run before any refreshAll(), and saving without the entries on disk would
        // drop them.
        loadKept();
        // An empty stamp never matches; keeping it would only hold on to stale totals.
        if (stamp.isEmpty())
            m_kept.remove(workspaceId);
        else
            m_kept.insert(workspaceId, {stamp, *totals});
        // Written once a burst of reads has drained, not after each. Checking this id alone in
        // m_again is enough, since ids there are still running and m_running is empty.
        if (m_running.isEmpty() && m_waiting.isEmpty() && !m_again.contains(workspaceId))
            saveKept();
    }
    // Goes to the back of the queue, so a workspace that changes constantly does not hold up the
    // others.
    if (m_again.remove(workspaceId) && !m_waiting.contains(workspaceId))
        m_waiting.append(workspaceId);
    startNext();
}
