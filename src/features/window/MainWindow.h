#pragma once

#include "features/window/RegionFocus.h"

#include <QCoroTask>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class AppStore;
class CloudAccount;
class CloneSheet;
class ErrorAlert;
class NewWorkspaceSheet;
class PaletteOverlay;
class QMenu;
class QMenuBar;
class QSplitter;
class QTimer;
class QToolBar;
class RepoSettingsSheet;
class Sidebar;

// The application's window: the sidebar beside the detail of the current selection, the
// sheets the sidebar asks for, the command palette over a dimmed window, and the one
// alert that shows the store's errors.
//
// The detail is the selected workspace's view, else the chosen cloud project's (when a
// factory for it is set), else the welcome view. It is made anew only when the shown id
// changes, once per burst of store signals and a turn of the event loop later, so that
// whatever is stored right after a selection (a chat's pending draft) is there when the
// new view reads it. The detail's tool bar sits at the end of the menu bar's row and its
// title is the window's. A workspace that wants its inspector where there is no room for
// it gets the sidebar's width: the sidebar narrows, or folds away, and comes back when
// that inspector closes or the window grows wide enough for both.
//
// A detail that holds unsaved work (a LeaveGuard) is asked before it is replaced, whatever
// changed the selection, and before the window closes. Kept, it stays with both selections
// put back as they were, without a second question.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kSidebarMin = 220;
    static constexpr int kSidebarIdeal = 250;
    static constexpr int kSidebarMax = 360;
    static constexpr QSize kMinimumSize{980, 620};
    static constexpr QSize kDefaultSize{1360, 860};

    // Without an account the settings window leaves out the cloud sign-in.
    explicit MainWindow(AppStore& store, CloudAccount* account = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the detail shows for a chosen cloud project, and its tool bar (may be null);
    // without a factory, such a choice falls through to the welcome view.
    struct CloudDetail {
        QWidget* view = nullptr;
        QToolBar* toolBar = nullptr;
    };
    using CloudDetailFactory = std::function<CloudDetail(AppStore& store, const QString& projectId)>;
    void setCloudDetailFactory(CloudDetailFactory factory);

    // Asks for a git repository folder and hands it to the store without waiting.
    void addRepository();
    // Shows the palette, or closes it when it is shown.
    void togglePalette();
    void openSettings();
    void showCloneSheet();
    void showNewWorkspaceSheet(const QUuid& repoId);
    // The sheet for the selected workspace's repository; without one, for the only
    // repository, or for the one chosen from a menu of them.
    void newWorkspaceFromCommand();
    QMenu* repoChooser() const;
    void showRepoSettingsSheet(const QUuid& repoId);

    // The menus, in a row with the detail's tool bar (the window's menu widget). Hides
    // QMainWindow::menuBar(), which would put a bare menu bar in that row's place.
    QMenuBar* menuBar() const { return m_menuBar; }
    QWidget* menuRow() const { return m_menuRow; }

    Sidebar* sidebar() const { return m_sidebar; }
    QSplitter* splitter() const { return m_splitter; }
    // The view in the detail column.
    QWidget* detail() const { return m_detail; }
    PaletteOverlay* paletteOverlay() const;
    // Narrows or folds the sidebar until the detail is at least that wide.
    void makeRoom(int detailWidth);
    bool sidebarShown() const;
    // Puts the window where, as large, and as maximised as it was last left (within the
    // screens there are now), else at `fallback`; from then on, what the user makes of it
    // is kept for the next start.
    void restoreFrame(const QSize& fallback);
    // Shown at its usual width, or folded away, by the user: no longer folded for room.
    void setSidebarShown(bool shown);
    ErrorAlert* errorAlert() const { return m_alert; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // What the detail shows: a kind and the id of its subject.
    struct Shown {
        enum class Kind { welcome, workspace, cloud } kind = Kind::welcome;
        QString id;
        bool operator==(const Shown&) const = default;
    };

    Shown wanted() const;
    void scheduleDetail();
    void updateDetail();
    void replaceDetail(const Shown& next);
    QCoro::Task<> askBeforeLeaving();
    QCoro::Task<> askBeforeClosing();
    // The window's regions in reading order, for F6 and Tab.
    QList<RegionFocus::Region> regions() const;
    void setDetail(QWidget* view, QToolBar* toolBar, const QString& title);
    void setTitle(const QString& title);
    void closePalette();
    void unfoldSidebar();
    void giveBackRoom();
    void scheduleFrameSave();
    void saveFrame();

    AppStore& m_store;
    CloudAccount* m_account;
    CloudDetailFactory m_cloudFactory;

    QSplitter* m_splitter;
    // The detail's width that folded the sidebar away, while it is folded for that.
    std::optional<int> m_foldedFor;
    QWidget* m_menuRow = nullptr;
    QMenuBar* m_menuBar = nullptr;
    Sidebar* m_sidebar;
    QWidget* m_detail = nullptr;
    QPointer<QToolBar> m_toolBar;
    Shown m_shown;
    bool m_detailPending = false;
    bool m_hasDetail = false;
    // The selections that chose the detail on show, to go back to when it is kept.
    std::optional<QUuid> m_shownSelection;
    std::optional<QString> m_shownCloudSelection;
    bool m_asking = false;
    bool m_closeConfirmed = false;
    // Set once the frame was restored: changes are saved, a burst of them once.
    bool m_keepsFrame = false;
    QTimer* m_frameSave = nullptr;

    ErrorAlert* m_alert;
    QPointer<PaletteOverlay> m_overlay;
    QPointer<QWidget> m_focusBeforePalette;
    QPointer<CloneSheet> m_cloneSheet;
    QPointer<NewWorkspaceSheet> m_newWorkspaceSheet;
    QPointer<QMenu> m_repoChooser;
    QPointer<RepoSettingsSheet> m_repoSheet;
};
