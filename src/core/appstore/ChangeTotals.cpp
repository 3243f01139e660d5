#include "core/appstore/ChangeTotals.h"

#include "core/appstore/AppStore.h"
#include "core/appstore/StoreLog.h"
#include "core/failure/Failure.h"
#include "core/git/Git.h"
#include "core/git/GitError.h"

using namespace Qt::StringLiterals;

ChangeTotals::ChangeTotals(AppStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_reader([](QString dir, QString base) { return Git::changes(std::move(dir), std::move(base)); })
{
    connect(&m_store, &AppStore::changesVersionChanged, this, &ChangeTotals::refresh);
}

ChangeTotals::~ChangeTotals() { *m_alive = false; }

void ChangeTotals::refreshAll()
{
    for (const Workspace& w : m_store.workspaces()) {
        if (!w.archived)
            refresh(w.id);
    }
}

void ChangeTotals::refresh(const QUuid& workspaceId)
{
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
        m_running.insert(id);
        // A detached task: it catches everything itself.
        read(id);
    }
}

QCoro::Task<> ChangeTotals::read(QUuid workspaceId)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<AppStore::LineTotals> totals;
    if (const std::optional<Workspace> w = m_store.workspace(workspaceId); w && !w->archived) {
        try {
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
    if (!*alive)
        co_return;
    m_running.remove(workspaceId);
    // The store may have dropped the workspace meanwhile.
    if (totals && m_store.workspace(workspaceId) && m_store.diffStat(workspaceId) != totals)
        m_store.setDiffStat(workspaceId, *totals);
    if (m_again.remove(workspaceId) && !m_waiting.contains(workspaceId))
        m_waiting.append(workspaceId);
    startNext();
}
