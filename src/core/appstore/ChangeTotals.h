#pragma once

#include "core/appstore/AppStore.h"
#include "core/git/FileChange.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>

// Keeps the store's line totals of each workspace (the sidebar's +/− and the inspector's
// badge) whether or not any Changes view is open: each bump of a workspace's change counter
// reads its changed files again. At most kMaxRuns reads run at once; bumps that arrive
// while a workspace waits are one read, and bumps during its read make one more after it.
// Each read's totals are kept in the cache folder with the worktree's stamp taken before it;
// at start a workspace whose stamp has not moved shows its kept totals without running git.
class ChangeTotals : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRuns = 2;

    using Reader = std::function<QCoro::Task<QList<FileChange>>(QString dir, QString base)>;

    // Reads with git unless tests put in a reader of their own.
    explicit ChangeTotals(AppStore& store, QObject* parent = nullptr);
    ~ChangeTotals() override;

    void setReader(Reader reader) { m_reader = std::move(reader); }

    // Every workspace that is not archived, as start-up asks: the selected one first, and
    // only those whose worktree changed since their totals were kept are read.
    void refreshAll();
    void refresh(const QUuid& workspaceId);

    // Read now, or waiting for a free run.
    int running() const { return int(m_running.size()); }
    qsizetype waiting() const { return m_waiting.size(); }
    // No stamps being checked and no reads running or waiting.
    bool isIdle() const { return m_checking == 0 && m_running.isEmpty() && m_waiting.isEmpty(); }

    // Where the kept totals live.
    static QString cacheFile();

private:
    struct Kept {
        QByteArray stamp;
        AppStore::LineTotals totals;
    };

    void startNext();
    QCoro::Task<> read(QUuid workspaceId);
    QCoro::Task<> checkStamps(QList<QUuid> ids);
    void loadKept();
    void saveKept();

    AppStore& m_store;
    Reader m_reader;
    QList<QUuid> m_waiting;
    QSet<QUuid> m_running;
    QSet<QUuid> m_again;
    QHash<QUuid, Kept> m_kept;
    bool m_keptLoaded = false;
    int m_checking = 0;
    // Tasks still running when the store goes check this before touching anything.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
