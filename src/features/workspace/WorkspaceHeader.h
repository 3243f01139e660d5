#pragma once

#include <QUuid>
#include <QWidget>

class AppStore;
class Chip;
class DiffStat;
class QLabel;

// One line over a workspace's chat: repository › branch → base, the size of its changes,
// and whether an agent works in it, a pull request is open, or it is idle. It follows the
// store by itself; an id the store does not know leaves the line as it was.
class WorkspaceHeader : public QWidget {
    Q_OBJECT
public:
    WorkspaceHeader(AppStore& store, QUuid workspaceId, QWidget* parent = nullptr);

    QString repositoryName() const;
    QString branchText() const;
    QString baseText() const;
    // The state chip's text: "Working", "PR open" or "Idle".
    QString stateText() const;
    // Whether the line counts are shown.
    bool showsDiffStat() const;

    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppStore& m_store;
    QUuid m_workspaceId;
    QLabel* m_repo;
    Chip* m_branch;
    Chip* m_base;
    DiffStat* m_diffStat;
    Chip* m_state;
};
