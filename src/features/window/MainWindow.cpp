#include "features/window/MainWindow.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "shared/components/AlertBox.h"
#include "features/window/ErrorAlert.h"
#include "features/window/PaletteOverlay.h"
#include "features/window/RegionFocus.h"
#include "features/window/Sidebar.h"
#include "features/palette/CommandPalette.h"
#include "features/settings/SettingsWindow.h"
#include "features/sheets/CloneSheet.h"
#include "features/sheets/NewWorkspaceSheet.h"
#include "features/sheets/RepoSettingsSheet.h"
#include "features/chat/ChatView.h"
#include "features/chat/Composer.h"
#include "features/chat/ComposerEditor.h"
#include "features/commands/AppBus.h"
#include "features/inspector/InspectorView.h"
#include "features/commands/LeaveGuard.h"
#include "features/welcome/WelcomeView.h"
#include "features/workspace/WorkspaceView.h"
#include "platform/UserDefaults.h"
#include "platform/gui/FolderPicker.h"
#include "shared/components/UiLog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kWindowGeometryKey = u"windowGeometry"_s;
const QString kSidebarWidthKey = u"sidebarWidth"_s;

// The window is never narrower than the columns' own minimums, nor than its own; the
// menus' row above the columns counts towards its minimum height.
class ColumnSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;
    QSize minimumSizeHint() const override
    {
        const auto* main = qobject_cast<const QMainWindow*>(parentWidget());
        const QWidget* above = main ? main->menuWidget() : nullptr;
        const int chrome = above && !above->isHidden() ? above->minimumSizeHint().height() : 0;
        const QSize window = MainWindow::kMinimumSize;
        return QSplitter::minimumSizeHint().expandedTo({window.width(), window.height() - chrome});
    }
    // Called once the columns have their share of a new width.
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        if (resized)
            resized();
    }
};

QCoro::Task<> chooseRepository(QPointer<MainWindow> window, AppStore* store)
{
    FolderPicker::Request request;
    request.acceptLabel = u"Add Repository"_s;
    request.message = u"Choose a git repository. Quillmere makes a separate worktree for each workspace."_s;
    const std::optional<QString> folder = co_await FolderPicker::chooseFolder(window, request);
    if (!folder || folder->isEmpty())
        co_return;
    // The store outlives the window; the work goes on without it.
    Failure::detach(store->addRepository(*folder), lcUi(), u"adding a repository failed"_s);
}

} // namespace

MainWindow::MainWindow(AppStore& store, CloudAccount* account, QWidget* parent)
    : QMainWindow(parent)
    , m_store(store)
    , m_account(account)
{
    setObjectName(u"mainWindow"_s);
    setWindowTitle(u"Quillmere"_s);
    setUnifiedTitleAndToolBarOnMac(true);
    setContextMenuPolicy(Qt::NoContextMenu); // no menu of tool bars to hide
    // One row of chrome: the menus, then the detail's tool bar at the end, both centred on
    // the row's middle line.
    m_menuRow = new QWidget(this);
    m_menuRow->setObjectName(u"menuRow"_s);
    auto* menuRow = new QHBoxLayout(m_menuRow);
    menuRow->setContentsMargins(0, 0, 0, 0);
    menuRow->setSpacing(0);
    m_menuBar = new QMenuBar(m_menuRow);
    menuRow->addWidget(m_menuBar, 1, Qt::AlignVCenter);
    // As tall with a detail's tool bar as without one, so the menu titles never move when
    // the detail changes.
    {
        QToolBar probe;
        probe.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        probe.setIconSize(QSize(16, 16));
        QPixmap icon(16, 16);
        icon.fill(Qt::transparent);
        probe.addAction(QIcon(icon), u"More"_s);
        m_menuRow->setMinimumHeight(probe.sizeHint().height());
    }
    setMenuWidget(m_menuRow);

    m_splitter = new ColumnSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(u"columns"_s);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    Sidebar::Actions actions;
    actions.onNewWorkspace = [this](const Repo& repo) { showNewWorkspaceSheet(repo.id); };
    actions.onEditRepo = [this](const Repo& repo) { showRepoSettingsSheet(repo.id); };
    actions.onAddRepo = [this] { addRepository(); };
    actions.onClone = [this] { showCloneSheet(); };
    actions.openSettings = [this] { openSettings(); };
    m_sidebar = new Sidebar(store, std::move(actions), m_splitter);
    m_sidebar->setMinimumWidth(kSidebarMin);
    m_sidebar->setMaximumWidth(kSidebarMax);
    m_splitter->addWidget(m_sidebar);
    // Only the sidebar folds away when dragged past its minimum; the detail never does.
    m_splitter->setCollapsible(0, true);
    m_splitter->setStretchFactor(0, 0);
    static_cast<ColumnSplitter*>(m_splitter)->resized = [this] { unfoldSidebar(); };
    setCentralWidget(m_splitter);

    m_alert = new ErrorAlert(store, this);

    for (auto signal : {&AppStore::selectionChanged, &AppStore::cloudSelectionChanged, &AppStore::workspacesChanged})
        connect(&store, signal, this, &MainWindow::scheduleDetail);
    updateDetail();
    m_splitter->setSizes({kSidebarIdeal, kDefaultSize.width() - kSidebarIdeal});

    RegionFocus::install(this, [this] { return regions(); });

    connect(&AppBus::shared(), &AppBus::addRepository, this, &MainWindow::addRepository);
    connect(&AppBus::shared(), &AppBus::newWorkspaceSheet, this, &MainWindow::newWorkspaceFromCommand);
    connect(&AppBus::shared(), &AppBus::commandPalette, this, &MainWindow::togglePalette);
    connect(&AppBus::shared(), &AppBus::toggleSidebar, this, [this] { setSidebarShown(!sidebarShown()); });
    // An agent may have been installed or signed in from a terminal meanwhile.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            Failure::detach(m_store.refreshStatuses(), lcUi(), u"refreshing the agents' states failed"_s);
    });
}

QList<RegionFocus::Region> MainWindow::regions() const
{
    QList<RegionFocus::Region> regions{{m_sidebar}};
    auto* view = qobject_cast<WorkspaceView*>(m_detail);
    if (view && view->chatPane()) {
        Composer* composer = view->chatPane()->composer();
        regions.append({view->chatPane(), composer->editor(), composer});
    }
    if (view && view->inspector())
        regions.append({view->inspector()});
    if (!view && m_detail)
        regions.append({m_detail});
    return regions;
}

bool MainWindow::focusNextPrevChild(bool next)
{
    return RegionFocus::tab(this, regions(), next) || QMainWindow::focusNextPrevChild(next);
}

MainWindow::~MainWindow()
{
    // The commands stop following a tool bar that is about to go with the window.
    AppBus::shared().setShownToolBar(nullptr);
    // A quit from a signal comes without a close: the last change is not lost.
    if (m_frameSave && m_frameSave->isActive())
        saveFrame();
    // The tool bar may belong to the window now; it goes with its view.
    if (m_toolBar && m_detail)
        m_toolBar->setParent(m_detail);
}

void MainWindow::setCloudDetailFactory(CloudDetailFactory factory)
{
    m_cloudFactory = std::move(factory);
    scheduleDetail();
}

MainWindow::Shown MainWindow::wanted() const
{
    if (const std::optional<Workspace> workspace = m_store.workspace(m_store.selection()))
        return {Shown::Kind::workspace, workspace->id.toString(QUuid::WithoutBraces)};
    if (const std::optional<QString> project = m_store.cloudSelection(); project && m_cloudFactory)
        return {Shown::Kind::cloud, *project};
    return {};
}

void MainWindow::scheduleDetail()
{
    if (m_detailPending)
        return;
    m_detailPending = true;
    QMetaObject::invokeMethod(this, &MainWindow::updateDetail, Qt::QueuedConnection);
}

void MainWindow::updateDetail()
{
    m_detailPending = false;
    if (m_asking)
        return;
    const Shown next = wanted();
    if (m_hasDetail && next == m_shown) {
        m_shownSelection = m_store.selection();
        m_shownCloudSelection = m_store.cloudSelection();
        return;
    }
    if (auto* guard = dynamic_cast<LeaveGuard*>(m_detail); guard && guard->holdsUnsavedWork()) {
        askBeforeLeaving();
        return;
    }
    replaceDetail(next);
}

QCoro::Task<> MainWindow::askBeforeLeaving()
{
    QPointer<MainWindow> self(this);
    auto* guard = dynamic_cast<LeaveGuard*>(m_detail);
    m_asking = true;
    bool leave = true;
    try {
        leave = co_await guard->confirmLeave();
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"asking before leaving the detail failed"_s);
        leave = false;
    }
    if (!self)
        co_return;
    m_asking = false;
    if (leave) {
        replaceDetail(wanted());
        co_return;
    }
    // Kept: the selections go back, which shows the same detail and asks nothing.
    m_store.setCloudSelection(m_shownCloudSelection);
    m_store.setSelection(m_shownSelection);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    auto* guard = dynamic_cast<LeaveGuard*>(m_detail);
    if (m_closeConfirmed || !guard || !guard->holdsUnsavedWork()) {
        saveFrame();
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (!m_asking)
        askBeforeClosing();
}

QCoro::Task<> MainWindow::askBeforeClosing()
{
    QPointer<MainWindow> self(this);
    auto* guard = dynamic_cast<LeaveGuard*>(m_detail);
    m_asking = true;
    bool leave = false;
    try {
        leave = co_await guard->confirmLeave();
    } catch (...) {
        Failure::log(std::current_exception(), lcUi(), u"asking before closing the window failed"_s);
    }
    if (!self)
        co_return;
    m_asking = false;
    if (!leave) {
        scheduleDetail();
        co_return;
    }
    // Not from inside the refused close, which an answer given at once would still be in.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_closeConfirmed = true;
            close();
            m_closeConfirmed = false;
        },
        Qt::QueuedConnection);
}

void MainWindow::replaceDetail(const Shown& next)
{
    m_shown = next;
    m_shownSelection = m_store.selection();
    m_shownCloudSelection = m_store.cloudSelection();
    m_hasDetail = true;
    switch (next.kind) {
    case Shown::Kind::workspace: {
        auto* view = new WorkspaceView(m_store, QUuid::fromString(next.id));
        setDetail(view, view->toolBar(), view->title());
        connect(view, &WorkspaceView::titleChanged, this, &MainWindow::setTitle);
        connect(view, &WorkspaceView::roomWanted, this, &MainWindow::makeRoom);
        connect(view, &WorkspaceView::roomReleased, this, &MainWindow::giveBackRoom);
        break;
    }
    case Shown::Kind::cloud: {
        const CloudDetail detail = m_cloudFactory(m_store, next.id);
        setDetail(detail.view, detail.toolBar, detail.view->windowTitle());
        connect(detail.view, &QWidget::windowTitleChanged, this, &MainWindow::setTitle);
        break;
    }
    case Shown::Kind::welcome:
        setDetail(new WelcomeView(
                      m_store, [this] { addRepository(); }, [this] { showCloneSheet(); }),
                  nullptr, QString());
        break;
    }
}

void MainWindow::setDetail(QWidget* view, QToolBar* toolBar, const QString& title)
{
    AppBus::shared().setShownToolBar(nullptr);
    if (m_toolBar) {
        if (m_toolBar->parentWidget() == m_menuRow)
            m_menuRow->layout()->removeWidget(m_toolBar);
        else
            removeToolBar(m_toolBar);
        // Back to its view, so that it goes with it.
        m_toolBar->setParent(m_detail);
    }
    const QList<int> sizes = m_splitter->sizes();
    delete m_detail;
    m_detail = view;
    m_detail->setObjectName(u"detail"_s);
    m_splitter->addWidget(m_detail);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(1, 1);
    if (sizes.size() == 2)
        m_splitter->setSizes(sizes);
    m_toolBar = toolBar;
    if (m_toolBar) {
        m_toolBar->setMovable(false);
        m_toolBar->setFloatable(false);
        // The few buttons sit at the end of the menus' row. Menus that the desktop shows
        // elsewhere (a global menu) leave no row, so the buttons get one of their own then.
        if (m_menuBar->isNativeMenuBar()) {
            addToolBar(Qt::TopToolBarArea, m_toolBar);
        } else {
            m_toolBar->setParent(m_menuRow);
            static_cast<QHBoxLayout*>(m_menuRow->layout())->addWidget(m_toolBar, 0, Qt::AlignVCenter);
        }
        m_toolBar->show();
    }
    AppBus::shared().setShownToolBar(m_toolBar);
    setTitle(title);
}

void MainWindow::makeRoom(int detailWidth)
{
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() != 2 || sizes.at(1) >= detailWidth)
        return;
    // The sidebar narrows, down to its minimum, and folds away when that is not enough.
    const int total = sizes.at(0) + sizes.at(1);
    int sidebar = total - detailWidth;
    if (sidebar < kSidebarMin) {
        sidebar = 0;
        m_foldedFor = detailWidth;
    }
    m_splitter->setSizes({sidebar, total - sidebar});
}

void MainWindow::unfoldSidebar()
{
    if (!m_foldedFor)
        return;
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() != 2)
        return;
    // Opened by hand meanwhile: it is the user's again.
    if (sizes.at(0) > 0) {
        m_foldedFor.reset();
        return;
    }
    // Folded only for want of room: once there is room for both, it comes back; a sidebar
    // the user folded stays folded.
    const int total = sizes.at(0) + sizes.at(1);
    if (total - kSidebarIdeal < *m_foldedFor)
        return;
    m_foldedFor.reset();
    m_splitter->setSizes({kSidebarIdeal, total - kSidebarIdeal});
}

void MainWindow::giveBackRoom()
{
    // What the inspector took comes back with it; a sidebar the user folded stays folded.
    if (m_foldedFor)
        setSidebarShown(true);
}

bool MainWindow::sidebarShown() const
{
    const QList<int> sizes = m_splitter->sizes();
    return sizes.size() == 2 && sizes.at(0) > 0;
}

void MainWindow::restoreFrame(const QSize& fallback)
{
    const UserDefaults& defaults = UserDefaults::standard();
    // Qt's own record moves a frame left on a screen that is gone, or larger than the one it
    // is on, back inside the screen; the maximised state comes with it.
    const QByteArray saved = defaults.value(kWindowGeometryKey).toByteArray();
    if (saved.isEmpty() || !restoreGeometry(saved))
        resize(fallback);
    if (defaults.contains(kSidebarWidthKey)) {
        const int stored = defaults.intValue(kSidebarWidthKey, kSidebarIdeal);
        const int sidebar = stored <= 0 ? 0 : std::clamp(stored, kSidebarMin, kSidebarMax);
        const QList<int> sizes = m_splitter->sizes();
        if (sizes.size() == 2) {
            const int total = sizes.at(0) + sizes.at(1);
            m_splitter->setSizes({sidebar, total - sidebar});
        }
    }
    m_keepsFrame = true;
    m_frameSave = new QTimer(this);
    m_frameSave->setSingleShot(true);
    m_frameSave->setInterval(400);
    connect(m_frameSave, &QTimer::timeout, this, &MainWindow::saveFrame);
    connect(m_splitter, &QSplitter::splitterMoved, this, &MainWindow::scheduleFrameSave);
}

void MainWindow::scheduleFrameSave()
{
    if (m_keepsFrame && isVisible())
        m_frameSave->start();
}

void MainWindow::saveFrame()
{
    // A closed window is no longer maximised for the desktop: what it was before is kept.
    if (!m_keepsFrame || !isVisible())
        return;
    m_frameSave->stop();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setValue(kWindowGeometryKey, saveGeometry());
    // A sidebar folded only to make room is not the user's choice.
    const QList<int> sizes = m_splitter->sizes();
    if (!m_foldedFor && sizes.size() == 2)
        defaults.setValue(kSidebarWidthKey, sizes.at(0));
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    scheduleFrameSave();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    scheduleFrameSave();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        scheduleFrameSave();
}

void MainWindow::setSidebarShown(bool shown)
{
    m_foldedFor.reset();
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() != 2 || (sizes.at(0) > 0) == shown)
        return;
    const int total = sizes.at(0) + sizes.at(1);
    const int sidebar = shown ? kSidebarIdeal : 0;
    m_splitter->setSizes({sidebar, total - sidebar});
    scheduleFrameSave();
}

void MainWindow::setTitle(const QString& title) { setWindowTitle(title.isEmpty() ? u"Quillmere"_s : title); }

void MainWindow::addRepository() { chooseRepository(QPointer<MainWindow>(this), &m_store); }

PaletteOverlay* MainWindow::paletteOverlay() const { return m_overlay; }

void MainWindow::togglePalette()
{
    if (m_overlay) {
        closePalette();
        return;
    }
    m_focusBeforePalette = QApplication::focusWidget();
    CommandTable::Hooks hooks;
    hooks.openSettings = [this] { openSettings(); };
    hooks.sidebarShown = [this] { return sidebarShown(); };
    m_overlay = new PaletteOverlay(m_store, std::move(hooks), this);
    connect(m_overlay, &PaletteOverlay::closeRequested, this, &MainWindow::closePalette);
    m_overlay->show();
    m_overlay->raise();
    m_overlay->palette()->searchField()->setFocus(Qt::PopupFocusReason);
}

void MainWindow::closePalette()
{
    if (!m_overlay)
        return;
    // The palette may still be inside its own key handler or about to run its entry.
    PaletteOverlay* overlay = m_overlay;
    m_overlay = nullptr;
    overlay->hide();
    overlay->deleteLater();
    if (m_focusBeforePalette && m_focusBeforePalette->isVisible())
        m_focusBeforePalette->setFocus(Qt::PopupFocusReason);
    m_focusBeforePalette = nullptr;
}

void MainWindow::openSettings() { SettingsWindow::present(m_store, m_account); }

void MainWindow::showCloneSheet()
{
    if (!m_cloneSheet)
        m_cloneSheet = new CloneSheet(m_store, this);
    m_cloneSheet->present();
}

void MainWindow::showNewWorkspaceSheet(const QUuid& repoId)
{
    const std::optional<Repo> repo = m_store.repo(repoId);
    if (!repo)
        return;
    if (m_newWorkspaceSheet)
        m_newWorkspaceSheet->close();
    m_newWorkspaceSheet = new NewWorkspaceSheet(m_store, *repo, this);
    m_newWorkspaceSheet->present();
}

QMenu* MainWindow::repoChooser() const { return m_repoChooser; }

void MainWindow::newWorkspaceFromCommand()
{
    if (const std::optional<Workspace> selected = m_store.workspace(m_store.selection())) {
        if (m_store.repo(selected->repoID)) {
            showNewWorkspaceSheet(selected->repoID);
            return;
        }
    }
    const QList<Repo>& repos = m_store.repos();
    if (repos.isEmpty())
        return;
    if (repos.size() == 1) {
        showNewWorkspaceSheet(repos.first().id);
        return;
    }
    if (m_repoChooser)
        m_repoChooser->close();
    m_repoChooser = new QMenu(this);
    m_repoChooser->setAttribute(Qt::WA_DeleteOnClose);
    m_repoChooser->setObjectName(u"repoChooser"_s);
    // Says what the choice is for; a section's title is not drawn by every style.
    m_repoChooser->addAction(u"New Workspace in:"_s)->setEnabled(false);
    for (const Repo& repo : repos) {
        // A menu reads "&" as a mnemonic; the name is shown as it is.
        QAction* action = m_repoChooser->addAction(QString(repo.name).replace(u'&', u"&&"_s));
        const QUuid id = repo.id;
        connect(action, &QAction::triggered, this, [this, id] { showNewWorkspaceSheet(id); });
    }
    m_repoChooser->setActiveAction(m_repoChooser->actions().value(1));
    const QSize size = m_repoChooser->sizeHint();
    m_repoChooser->popup(mapToGlobal(QPoint((width() - size.width()) / 2, height() / 4)));
}

void MainWindow::showRepoSettingsSheet(const QUuid& repoId)
{
    const std::optional<Repo> repo = m_store.repo(repoId);
    if (!repo)
        return;
    if (m_repoSheet)
        m_repoSheet->close();
    m_repoSheet = new RepoSettingsSheet(m_store, *repo, this);
    m_repoSheet->present();
}
