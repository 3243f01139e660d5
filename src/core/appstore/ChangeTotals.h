#pragma once

#include "core/git/FileChange.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>

class AppStore;

// Keeps the store's line totals of each workspace (the sidebar's +/− and the inspector's
// badge) whether or not any Changes view is open: each bump of a workspace's change counter
// reads its changed files again. At most kMaxRuns reads run at once; bumps that arrive
// while a workspace waits are one read, and bumps during its read make one more after it.
class ChangeTotals : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRuns = 2;

    using Reader = std::function<QCoro::Task<QList<FileChange>>(QString dir, QString base)>;

    // Reads with git unless tests put in a reader of their own.
    explicit ChangeTotals(AppStore& store, QObject* parent = nullptr);
    ~ChangeTotals() override;

    void setReader(Reader reader) { m_reader = std::move(reader); }

    // Every workspace that is not archived, as start-up asks.
    void refreshAll();
    void refresh(const QUuid& workspaceId);

    // Read now, or waiting for a free run.
    int running() const { return int(m_running.size()); }
    qsizetype waiting() const { return m_waiting.size(); }

private:
    void startNext();
    QCoro::Task<> read(QUuid workspaceId);

    AppStore& m_store;
    Reader m_reader;
    QList<QUuid> m_waiting;
    QSet<QUuid> m_running;
    QSet<QUuid> m_again;
    // Tasks still running when the store goes check this before touching anything.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
