#pragma once

#include "shared/models/InspectorTab.h"
#include "shared/models/Workspace.h"

#include <QCoroTask>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class AppStore;
class BusyBanner;
class ChatView;
class ChatTabBar;
class CommitSheet;
class InspectorView;
class QSplitter;
class QToolBar;
class WorkspaceHeader;
class WorkspaceToolbar;

// The detail pane for one workspace: the chat column (header, chat tabs, the shown chat)
// beside the inspector, the workspace's tool bar, the commit sheet and the busy banner.
// It holds the id and reads the record afresh on every change of the store. Everything it
// remembers (the shown chat, the inspector's visibility and tab, whether the tab bar is
// forced on) lives as long as the view: another workspace gets a view of its own.
//
// While the view is narrower than the chat column's and the inspector's minimums together,
// the inspector steps aside by itself (keeping its state) and comes back once there is room;
// asking for it then (the Inspector button, a tab command) asks the window for room first.
//
// An id the store does not know draws nothing, has no tool bar and ignores the commands
// for the shown workspace; a workspace that goes away while shown is treated the same.
class WorkspaceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChatMinWidth = 480;
    static constexpr int kInspectorMinWidth = 340;
    static constexpr int kInspectorIdealWidth = 440;
    static constexpr int kInspectorMaxWidth = 900;

    WorkspaceView(AppStore& store, QUuid workspaceId, QWidget* parent = nullptr);
    ~WorkspaceView() override;

    QUuid workspaceId() const { return m_workspaceId; }
    // For the window's tool bar area; nullptr for an unknown id.
    QToolBar* toolBar() const;
    // The workspace's name; empty for an unknown id.
    QString title() const { return m_title; }

    // ---- State, for the window's commands and for tests ----------------------------

    // Whether the inspector is wanted; it is on screen only while it also fits.
    bool showChanges() const { return m_showChanges; }
    void setShowChanges(bool wanted);
    bool inspectorFits() const;
    bool inspectorOnScreen() const;
    // The Inspector button: hides the inspector on screen, else shows it (asking for room).
    void toggleInspector();
    InspectorTab inspectorTab() const { return m_tab; }
    // The selected chat tab; none means the main chat.
    std::optional<QUuid> selectedChat() const { return m_chatId; }
    void selectChat(std::optional<QUuid> chatId);
    bool forcesTabs() const { return m_showTabs; }
    std::optional<QString> busy() const { return m_busy; }
    void setBusy(std::optional<QString> text);

    WorkspaceHeader* header() const { return m_header; }
    ChatTabBar* tabBar() const { return m_tabBar; }
    // The pane of the shown chat and that chat's id.
    ChatView* chatPane() const { return m_chatPane; }
    QUuid shownChatId() const { return m_shownChatId; }
    InspectorView* inspector() const;
    WorkspaceToolbar* workspaceToolbar() const;
    BusyBanner* banner() const { return m_banner; }
    QSplitter* splitter() const { return m_splitter; }
    CommitSheet* commitSheet() const;

    // ---- Actions ----------------------------------------------------------------

    // Opens the commit sheet over the view (once).
    void showCommitSheet();
    // A new chat tab with that agent, selected, and the tab bar on from now on.
    void newChatTab(AgentKind agent);
    // Clears the shown chat's conversation at once.
    void clearConversation();
    // Commits what is uncommitted, pushes the branch and opens its pull request with gh.
    // Store effects happen even when the view is gone before the task ends.
    QCoro::Task<> createPR(Workspace workspace);
    // Asks, then throws every uncommitted change of the worktree away.
    QCoro::Task<> discard(Workspace workspace);

    QSize minimumSizeHint() const override;

signals:
    void titleChanged(const QString& title);
    // The inspector is wanted but the view is narrower than `width`.
    void roomWanted(int width);
    // The inspector was closed: the room it wanted is free again.
    void roomReleased();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(const Workspace& workspace);
    void refresh();
    void refreshToolbar();
    void setPresent(bool present);
    void onNewChatTab();
    void onShowInspectorTab(InspectorTab tab);
    void archive();
    int widthForInspector() const;
    void fitInspector();

    static QCoro::Task<> createPRIn(AppStore* store, QPointer<WorkspaceView> view, Workspace workspace);
    static QCoro::Task<> discardIn(AppStore* store, QPointer<WorkspaceView> view, Workspace workspace);

    AppStore& m_store;
    QUuid m_workspaceId;
    std::optional<Workspace> m_workspace;
    QString m_title;
    bool m_present = false;
    bool m_sized = false;

    bool m_showChanges = true;
    InspectorTab m_tab = InspectorTab::changes;
    std::optional<QUuid> m_chatId;
    bool m_showTabs = false;
    std::optional<QString> m_busy;

    QSplitter* m_splitter = nullptr;
    QWidget* m_column = nullptr;
    WorkspaceHeader* m_header = nullptr;
    ChatTabBar* m_tabBar = nullptr;
    ChatView* m_chatPane = nullptr;
    QUuid m_shownChatId;
    QPointer<InspectorView> m_inspector;
    // The window may take the tool bar into its own area; the view still deletes it.
    QPointer<WorkspaceToolbar> m_toolbar;
    BusyBanner* m_banner = nullptr;
    QPointer<CommitSheet> m_commitSheet;
};
