#pragma once

#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QPointer>
#include <QWidget>

class TerminalView;

// The place in a terminal panel where the workspace's pooled terminal is shown. It borrows
// the terminal: when the host goes, the terminal is hidden and taken out of it, and its
// shell keeps running in the pool.
class TerminalHost : public QWidget {
    Q_OBJECT
public:
    TerminalHost(Workspace workspace, Repo repo, QWidget* parent = nullptr);
    ~TerminalHost() override;

    // Shows the pool's terminal of the workspace (a new one after a restart), and does
    // nothing when it already does.
    void refresh(const Workspace& workspace, const Repo& repo);

    TerminalView* view() const;

private:
    void attach();
    void release(TerminalView* view);

    Workspace m_workspace;
    Repo m_repo;
    QPointer<TerminalView> m_view;
};
