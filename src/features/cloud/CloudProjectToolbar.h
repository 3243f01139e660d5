#pragma once

#include "features/cloud/CloudProjectView.h"

#include <QToolBar>

class QMenu;
class QToolButton;

// The cloud pane's tool bar: Search, Agent, Deploy and More. More holds the other sheets,
// All Comments, the project's pages on the web and on GitHub, Refresh Files and, for the
// user's own projects, Project Settings. The addresses open through the launcher, which
// refuses anything but http, https and mailto.
class CloudProjectToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit CloudProjectToolbar(QString projectID, QWidget* parent = nullptr);

    // The project as the store holds it (none until it does), and whether a save or a
    // deploy runs; Deploy waits for both and never deploys a shared project.
    void setProject(const std::optional<CloudProject>& project, bool busy);

    QAction* searchAction() const { return m_search; }
    QAction* agentAction() const { return m_agent; }
    QAction* deployAction() const { return m_deploy; }
    QAction* moreAction() const { return m_more; }
    // Filled anew each time it opens (and by this call, for tests).
    QMenu* moreMenu();

    // The repository's address when the text forms one.
    static std::optional<QUrl> repositoryUrl(const std::optional<QString>& githubRepo);

signals:
    void sheetRequested(CloudProjectView::CloudSheet sheet);
    void deployRequested();
    void allCommentsRequested();
    void refreshFilesRequested();

private:
    void fillMore();
    void restyle();

    QString m_projectID;
    std::optional<CloudProject> m_project;
    QAction* m_search;
    QAction* m_agent;
    QAction* m_deploy;
    QAction* m_more;
    QMenu* m_moreMenu;
};
