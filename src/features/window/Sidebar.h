#pragma once

#include "features/window/SidebarMenus.h"
#include "features/window/SidebarModel.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>

class AppStore;
class AgentStatusDots;
class ArchivedSection;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class WorkspaceRow;

// The main window's left column: the repositories with their active workspaces (or the
// same workspaces grouped by board status, as the "groupByStatus" setting says), the
// cloud projects' slot, the archived workspaces, and a bottom bar that adds repositories
// and shows the agents' sign-in state.
//
// Everything shown is read from the store. Row widgets are kept by workspace id: only a
// change of structure (repositories, the list or order of rows, grouping, the archived
// set) rebuilds the sections, and the existing rows move into them; a signal about one
// workspace refreshes that row alone. Until the sidebar's first paint only the sections
// and rows of a first screen (its window's height, known once it is sized or shown) are
// made, the others held by empty places of about their height; they are made once
// that paint is out, or at once when a row is asked for. A click selects through
// AppStore::select(); archived rows cannot be selected. Up and Down move the selection;
// the Menu key or Shift+F10 opens the selected row's menu.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    // What the main window does for the sidebar. Any may be empty.
    struct Actions {
        // Opens the new-workspace sheet for the repository (its menu's "New Workspace…").
        std::function<void(const Repo&)> onNewWorkspace;
        // Opens the repository settings sheet.
        std::function<void(const Repo&)> onEditRepo;
        // Asks for a local repository folder and adds it.
        std::function<void()> onAddRepo;
        // Opens the clone sheet.
        std::function<void()> onClone;
        // Opens the settings window (the agents' dots).
        std::function<void()> openSettings;
    };

    Sidebar(AppStore& store, Actions actions, QWidget* parent = nullptr);
    ~Sidebar() override;

    // The cloud projects' section, placed between the workspaces and the archived list and
    // made by `make` when it is first shown: below a full first screen of rows, after the
    // first paint. The sidebar owns it; a later call replaces (and deletes) the earlier one.
    void setCloudSection(std::function<QWidget*()> make);

    const SidebarModel& model() const { return m_model; }
    // The row of an active workspace, or null.
    WorkspaceRow* row(const QUuid& workspaceId);
    ArchivedSection* archivedSection() const { return m_archived; }
    AgentStatusDots* statusDots() const { return m_dots; }
    QToolButton* addRepositoryButton() const { return m_addRepo; }
    // The "New workspace" row of a repository's section, or null.
    QWidget* newWorkspaceButton(const QUuid& repoId);

    // The menus as their rows open them; the caller owns the menu.
    QMenu* workspaceMenu(const Workspace& workspace);
    QMenu* repoMenu(const Repo& repo);
    QMenu* archivedMenu(const Workspace& workspace);

    // Creates a workspace in the repository with the "defaultAgent" setting's agent, as the
    // "New workspace" row does, and returns at once.
    void newWorkspaceIn(const Repo& repo);

    // While the sidebar is on screen one tick says every row's relative date again, all
    // together, as soon as any of them would read differently: each second while one shows
    // seconds, at the next whole minute or hour of an age in minutes or hours, and at least
    // this often for the calendar's words.
    static constexpr int kAgeRefreshMs = 60 * 1000;
    QTimer* ageTimer() { return &m_ageTimer; }
    // How long until the first shown age reads differently, at most kAgeRefreshMs.
    int nextAgeChangeMs() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* buildScrollArea();
    void setUpAgeTimer();
    void tickAges();
    // Brings the tick forward when a row now shows an age that changes sooner.
    void scheduleAgeTick(bool restart);
    QWidget* buildBottomBar();
    void connectArchivedMenu();
    void connectRefreshes();
    void followAppearance();
    // Builds the model again and rebuilds the sections when the structure changed.
    void sync();
    void rebuild(const SidebarModel& model);
    QWidget* buildSection(const SidebarModel::Section& section);
    WorkspaceRow* takeRow(const QUuid& id, bool showRepo);
    // Takes that many rows' height of the first screen's room: false when they no longer
    // fit, and a row then holds its place instead of being made. Always true after the
    // first paint.
    bool fitsFirstScreen(int rows);
    // As many rows as a screen's height holds; -1 before a row was measured.
    int firstScreenRows() const;
    void makePendingRows();
    // Makes the sections and rows that the window's first screen shows.
    void makeFirstScreen();
    // The cloud's section waits below a full first screen until the first paint.
    bool cloudWaits() const;
    void showCloudUnlessWaiting();
    void refreshRow(const QUuid& workspaceId);
    void workspaceOfChatChanged(const QUuid& chatId);
    void markSelection();
    void moveSelection(int step);
    void openMenuFor(const QUuid& workspaceId, const QPoint& globalPosition);
    // The selected row's menu, at that row; false while no row is selected.
    bool openSelectedMenu();
    void updateArchived();

    AppStore& m_store;
    Actions m_actions;
    SidebarMenus m_menus;
    SidebarModel m_model;
    bool m_built = false;

    QScrollArea* m_scroll;
    QWidget* m_groups;
    QVBoxLayout* m_groupsLayout;
    QWidget* m_cloudSlot;
    QPointer<QWidget> m_cloud;
    std::function<QWidget*()> m_makeCloud;
    ArchivedSection* m_archived;
    QToolButton* m_addRepo;
    AgentStatusDots* m_dots;
    QHash<QUuid, WorkspaceRow*> m_rows;
    // Rows not made yet: the place each holds in its section, and the repository line.
    struct Pending {
        QWidget* place;
        bool showRepo;
    };
    QHash<QUuid, Pending> m_pending;
    // Sections past the first screen, not made yet, in their order.
    struct PendingSection {
        QWidget* place;
        SidebarModel::Section section;
    };
    QList<PendingSection> m_pendingSections;
    // Until the first paint: rows may wait, and how many more are made before they do.
    bool m_deferring = true;
    // Until the window's height is known, every section waits.
    bool m_awaitingSize = true;
    QPointer<QWidget> m_sizedBy;
    int m_rowsToMake = 0;
    int m_rowHeight = 0;
    QHash<QUuid, QWidget*> m_newButtons;
    QTimer m_ageTimer;
};
