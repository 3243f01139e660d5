#pragma once

#include "shared/models/AgentKind.h"
#include "shared/models/Workspace.h"

#include <QToolBar>
#include <QUrl>

#include <optional>

class QMenu;

// The actions on a workspace as a whole: Open In, Commit & Push, the pull request (create
// it, or view the one recorded), the inspector's visibility, and More. The workspace view
// owns it and tells it the workspace and whether the commit and pull-request actions must
// wait; it reports the user's choices as signals and opens editors, the terminal, the file
// manager and the pull request's address itself.
class WorkspaceToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit WorkspaceToolbar(QWidget* parent = nullptr);

    // The workspace the actions act on; `hold` disables Commit & Push and Create PR.
    void setWorkspace(const Workspace& workspace, bool hold);

    // Whether the inspector is on screen, kept as the Inspector action's data: the window's
    // menu, which follows this tool bar's actions, marks its entry by it, while the button
    // stays a plain button.
    void setInspectorShown(bool shown);

    // The pull request's address when the recorded text reads as one.
    static std::optional<QUrl> pullRequestLink(const std::optional<QString>& prURL);

    QAction* openInAction() const { return m_openIn; }
    QAction* commitAction() const { return m_commit; }
    QAction* viewPullRequestAction() const { return m_viewPR; }
    QAction* createPullRequestAction() const { return m_createPR; }
    QAction* inspectorAction() const { return m_inspector; }
    QAction* moreAction() const { return m_more; }
    QMenu* openInMenu() const { return m_openInMenu; }
    QMenu* moreMenu() const { return m_moreMenu; }

    // Fills the Open In menu with the editors installed now; done on every opening.
    void rebuildOpenIn();

signals:
    void commitRequested();
    void createPullRequestRequested();
    void inspectorToggled();
    void newChatRequested(AgentKind agent);
    void clearRequested();
    void discardRequested();
    void archiveRequested();

private:
    void restyle();

    Workspace m_workspace;
    QAction* m_openIn;
    QAction* m_commit;
    QAction* m_viewPR;
    QAction* m_createPR;
    QAction* m_inspector;
    QAction* m_more;
    QMenu* m_openInMenu;
    QMenu* m_moreMenu;
};
