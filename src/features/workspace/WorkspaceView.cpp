/*
 * Lays out a workspace's chat beside its inspector and carries out the tool bar's requests. Store
 * signals lead to refresh(), which compares the store with what is shown and replaces the chat
 * pane only when another chat is due. Whether the user wants the inspector and whether it fits are
 * separate questions: setShowChanges() creates or deletes it, fitInspector() hides or shows it
 * with the width. Long operations are static coroutines that keep the store and a guarded pointer
 * to the view, so they finish even if the view is deleted.
 */
#include "features/workspace/WorkspaceView.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "core/git/Git.h"
#include "core/github/GitHub.h"
#include "features/chat/ChatView.h"
#include "features/inspector/InspectorView.h"
#include "features/commands/AppBus.h"
#include "features/workspace/BusyBanner.h"
#include "features/workspace/ChatTabBar.h"
#include "features/workspace/CommitSheet.h"
#include "features/workspace/WorkspaceHeader.h"
#include "features/workspace/WorkspaceToolbar.h"
#include "platform/Launcher.h"
#include "shared/components/AlertBox.h"
#include "shared/components/UiLog.h"

#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

ChatView* makeChatPane(AppStore& store, const Workspace& workspace, const ChatTab& chat, QWidget* parent)
{
    return new ChatView(store, workspace, chat, parent);
}

} // namespace

WorkspaceView::WorkspaceView(AppStore& store, QUuid workspaceId, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspaceId(workspaceId)
{
    setObjectName(u"workspaceView"_s);
    const std::optional<Workspace> workspace = m_store.workspace(m_workspaceId);
    // With an unknown id nothing is built or connected, so the view stays empty; several methods
    // test m_splitter or m_banner for this case.
    if (!workspace)
        return;
    build(*workspace);
    refresh();
}

// The guarded pointer is null if the window already deleted the tool bar, and deleting null does
// nothing.
WorkspaceView::~WorkspaceView()
{
    // The window may hold the tool bar in its own area by now.
    delete m_toolbar.data();
}

QToolBar* WorkspaceView::toolBar() const { return m_toolbar.data(); }
WorkspaceToolbar* WorkspaceView::workspaceToolbar() const { return m_toolbar.data(); }
InspectorView* WorkspaceView::inspector() const { return m_inspector.data(); }
CommitSheet* WorkspaceView::commitSheet() const { return m_commitSheet.data(); }

void WorkspaceView::build(const Workspace& workspace)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle cannot squeeze a side to nothing; the inspector disappears only through
    // hiding or deletion.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    outer->addWidget(m_splitter);

    m_column = new QWidget(m_splitter);
    m_column->setMinimumWidth(kChatMinWidth);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new WorkspaceHeader(m_store, m_workspaceId, m_column);
    // Its rule and the inspector's are one line across the window, the inspector shown or not.
    m_header->setMinimumHeight(InspectorView::barHeight());
    column->addWidget(m_header);
    m_tabBar = new ChatTabBar(m_store, m_workspaceId, m_column);
    m_tabBar->hide();
    column->addWidget(m_tabBar);
    connect(m_tabBar, &ChatTabBar::selectedChanged, this, &WorkspaceView::selectChat);
    m_splitter->addWidget(m_column);
    // Extra width goes to the chat column; the inspector gets factor 0 when it is added.
    m_splitter->setStretchFactor(0, 1);

    // Without a parent until the window takes it into its tool bar area.
    m_toolbar = new WorkspaceToolbar;
    connect(m_toolbar, &WorkspaceToolbar::commitRequested, this, &WorkspaceView::showCommitSheet);
    // The workspace is copied when the request comes in, so the task works on that state even if
    // the store changes meanwhile.
    connect(m_toolbar, &WorkspaceToolbar::createPullRequestRequested, this, [this] {
        if (m_workspace)
            createPR(*m_workspace);
    });
    connect(m_toolbar, &WorkspaceToolbar::inspectorToggled, this, &WorkspaceView::toggleInspector);
    connect(m_toolbar, &WorkspaceToolbar::newChatRequested, this, &WorkspaceView::newChatTab);
    connect(m_toolbar, &WorkspaceToolbar::clearRequested, this, &WorkspaceView::clearConversation);
    connect(m_toolbar, &WorkspaceToolbar::discardRequested, this, [this] {
        if (m_workspace)
            discard(*m_workspace);
    });
    connect(m_toolbar, &WorkspaceToolbar::archiveRequested, this, &WorkspaceView::archive);

    m_banner = new BusyBanner(this);
    // Below the header, whose state chip it would otherwise cover.
    m_banner->setBelow(m_header);

    // A change in the workspace list can affect everything shown, a change in running agents only
    // what the tool bar holds back.
    connect(&m_store, &AppStore::workspacesChanged, this, &WorkspaceView::refresh);
    connect(&m_store, &AppStore::runningChanged, this, &WorkspaceView::refreshToolbar);
    connect(&AppBus::shared(), &AppBus::newChatTab, this, &WorkspaceView::onNewChatTab);
    connect(&AppBus::shared(), &AppBus::showInspectorTab, this, &WorkspaceView::onShowInspectorTab);

    // Set directly rather than through setPresent(), as the new widgets have nothing to restore.
    m_workspace = workspace;
    m_present = true;
    // Must come after the tool bar is made, because fitInspector() reports the inspector's state
    // to it.
    setShowChanges(true);
}

// Switches the view off when its workspace leaves the store and on again when it returns. The
// widgets are kept, and m_busy too, so a banner for an operation still running comes back.
void WorkspaceView::setPresent(bool present)
{
    m_present = present;
    m_splitter->setVisible(present);
    m_toolbar->setEnabled(present);
    // A tool bar outside any window would become a window of its own.
    if (m_toolbar->parentWidget())
        m_toolbar->setVisible(present);
    if (!present) {
        m_banner->hide();
        // Closes the sheet, but a commit already started goes on.
        if (m_commitSheet)
            m_commitSheet->reject();
    } else {
        m_banner->setVisible(m_busy.has_value());
    }
}

void WorkspaceView::refresh()
{
    const std::optional<Workspace> workspace = m_store.workspace(m_workspaceId);
    if (!workspace) {
        if (m_present)
            setPresent(false);
        // An empty title means its loss was already announced, so repeated refreshes without a
        // workspace emit nothing more.
        if (!m_title.isEmpty()) {
            m_title.clear();
            emit titleChanged(m_title);
        }
        return;
    }
    if (!m_present)
        setPresent(true);
    m_workspace = *workspace;
    if (workspace->name != m_title) {
        m_title = workspace->name;
        emit titleChanged(m_title);
    }

    const QList<ChatTab> chats = m_store.chats(m_workspaceId);
    m_tabBar->setChats(chats);
    m_tabBar->setSelected(m_chatId);
    // One chat needs no tabs and two do. Once a chat was added from here, m_showTabs keeps the bar
    // even if only one chat is left.
    m_tabBar->setVisible(chats.size() > 1 || m_showTabs);

    // The first chat with the selected id, else the main chat.
    ChatTab shown = chats.value(0);
    for (const ChatTab& chat : chats) {
        if (m_chatId && chat.id == *m_chatId) {
            shown = chat;
            break;
        }
    }
    // The pane is kept while the chat id is the same, so a refresh for a mere rename does not
    // throw away its state.
    if (!m_chatPane || shown.id != m_shownChatId) {
        ChatView* old = m_chatPane;
        m_chatPane = makeChatPane(m_store, *workspace, shown, m_column);
        m_shownChatId = shown.id;
        static_cast<QVBoxLayout*>(m_column->layout())->addWidget(m_chatPane, 1);
        if (old) {
            old->hide();
            // Deletion waits for the event loop, as this refresh may have been started from within
            // the old pane.
            old->deleteLater();
        }
    }
    refreshToolbar();
}

void WorkspaceView::refreshToolbar()
{
    if (!m_present || !m_workspace)
        return;
    // Commit & Push and Create PR wait both for an operation of this view and for a running agent.
    m_toolbar->setWorkspace(*m_workspace, m_busy.has_value() || m_store.isRunning(m_workspaceId));
}

// Records whether the inspector is wanted. Wanting it does not promise that it is seen: in a
// narrow view it exists but stays hidden.
void WorkspaceView::setShowChanges(bool wanted)
{
    if (!m_splitter)
        return;
    m_showChanges = wanted;
    if (!wanted) {
        if (m_inspector) {
            // The guarded pointer turns null at once, so later checks see no inspector. The chosen
            // tab survives in m_tab and is used for the next one.
            delete m_inspector.data();
            m_toolbar->setInspectorShown(false);
            emit roomReleased();
        }
        return;
    }
    if (m_inspector) {
        fitInspector();
        return;
    }
    m_inspector = new InspectorView(m_store, m_workspaceId, m_tab);
    m_inspector->setMinimumWidth(kInspectorMinWidth);
    m_inspector->setMaximumWidth(kInspectorMaxWidth);
    connect(m_inspector, &InspectorView::tabChanged, this, [this](InspectorTab tab) { m_tab = tab; });
    m_splitter->addWidget(m_inspector);
    m_splitter->setStretchFactor(1, 0);
    // Before the first layout the splitter's width says little, so the total is at least both
    // preferred shares. At width 0 the sizes become kChatMinWidth and kInspectorIdealWidth.
    const int total = std::max(m_splitter->width(), kChatMinWidth + kInspectorIdealWidth);
    m_splitter->setSizes({total - kInspectorIdealWidth, kInspectorIdealWidth});
    fitInspector();
}

int WorkspaceView::widthForInspector() const
{
    return kChatMinWidth + kInspectorMinWidth + (m_splitter ? m_splitter->handleWidth() : 0);
}

bool WorkspaceView::inspectorFits() const
{
    // Never laid out, the view has no width of its own: its first resize decides.
    return !m_sized || width() >= widthForInspector();
}

bool WorkspaceView::inspectorOnScreen() const { return m_inspector && !m_inspector->isHidden(); }

// Hides the inspector when the view is too narrow and brings it back when there is room, without
// deleting it.
void WorkspaceView::fitInspector()
{
    if (!m_inspector)
        return;
    const bool fits = inspectorFits();
    m_toolbar->setInspectorShown(fits);
    // Nothing to switch: returning here keeps the sizes the user has dragged, as this runs on
    // every resize.
    if (fits == !m_inspector->isHidden())
        return;
    m_inspector->setVisible(fits);
    if (!fits)
        return;
    const int total = width() - m_splitter->handleWidth();
    // At the narrowest width that fits, total less kChatMinWidth is just kInspectorMinWidth. With
    // more room the inspector grows up to its ideal width and the chat gets the rest.
    const int inspector = std::clamp(total - kChatMinWidth, kInspectorMinWidth, kInspectorIdealWidth);
    m_splitter->setSizes({total - inspector, inspector});
}

void WorkspaceView::toggleInspector()
{
    if (!m_present)
        return;
    // A wanted inspector hidden for lack of room counts as not shown, so the toggle then asks for
    // room instead of deleting it.
    if (inspectorOnScreen()) {
        setShowChanges(false);
        return;
    }
    setShowChanges(true);
    if (!inspectorFits())
        emit roomWanted(widthForInspector());
}

QSize WorkspaceView::minimumSizeHint() const
{
    // The inspector steps aside rather than widen the window.
    if (!m_splitter)
        return QWidget::minimumSizeHint();
    // Only the chat's minimum counts, so the window can shrink below widthForInspector(), and
    // fitInspector() then hides the inspector.
    return {kChatMinWidth, QWidget::minimumSizeHint().height()};
}

void WorkspaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Has to be set before fitting, or inspectorFits() would still answer yes at any width.
    m_sized = true;
    fitInspector();
}

// No id stands for the main chat.
void WorkspaceView::selectChat(std::optional<QUuid> chatId)
{
    m_chatId = chatId;
    if (m_present)
        refresh();
}

void WorkspaceView::setBusy(std::optional<QString> text)
{
    // Kept even while the workspace is absent; setPresent() shows the banner from it later.
    m_busy = std::move(text);
    if (!m_banner)
        return;
    if (m_busy)
        m_banner->setText(*m_busy);
    m_banner->setVisible(m_present && m_busy.has_value());
    refreshToolbar();
}

void WorkspaceView::showCommitSheet()
{
    // One sheet at a time: the sheet deletes itself when closed, which clears the guarded pointer
    // and allows the next one.
    if (!m_present || !m_workspace || m_commitSheet)
        return;
    m_commitSheet = new CommitSheet(m_store, *m_workspace, this);
    m_commitSheet->present();
}

void WorkspaceView::newChatTab(AgentKind agent)
{
    if (!m_present)
        return;
    // The new chat is selected before refresh(), which then builds its pane.
    m_chatId = m_store.addChat(m_workspaceId, agent);
    m_showTabs = true;
    refresh();
}

void WorkspaceView::clearConversation()
{
    // The main chat's transcript goes by the workspace's own id, hence the fallback.
    if (m_present)
        m_store.clearTranscript(m_chatId.value_or(m_workspaceId));
}

void WorkspaceView::archive()
{
    if (m_present)
        Failure::detach(m_store.archive(m_workspaceId), lcUi(), u"archiving from the workspace view failed"_s);
}

void WorkspaceView::onNewChatTab()
{
    if (!m_present || !m_workspace)
        return;
    // The new tab takes the agent of the chat in use, and the workspace's agent if that chat is
    // not in the list.
    const QUuid current = m_chatId.value_or(m_workspaceId);
    AgentKind agent = m_workspace->agent;
    for (const ChatTab& chat : m_store.chats(m_workspaceId)) {
        if (chat.id == current) {
            agent = chat.agent;
            break;
        }
    }
    newChatTab(agent);
}

void WorkspaceView::onShowInspectorTab(InspectorTab tab)
{
    if (!m_present)
        return;
    // A second request for the terminal hides it again; any other request only shows.
    if (inspectorOnScreen() && tab == InspectorTab::terminal && m_tab == InspectorTab::terminal) {
        setShowChanges(false);
        return;
    }
    // Stored first, because an inspector created by setShowChanges() opens on m_tab; one that
    // exists is switched directly.
    m_tab = tab;
    if (m_inspector)
        m_inspector->setTab(tab);
    setShowChanges(true);
    if (!inspectorFits())
        emit roomWanted(widthForInspector());
    if (m_inspector)
        m_inspector->focusPanel();
}

QCoro::Task<> WorkspaceView::createPR(Workspace workspace) { return createPRIn(&m_store, this, std::move(workspace)); }

QCoro::Task<> WorkspaceView::discard(Workspace workspace) { return discardIn(&m_store, this, std::move(workspace)); }

QCoro::Task<> WorkspaceView::createPRIn(AppStore* store, QPointer<WorkspaceView> view, Workspace workspace)
{
    // Checked before the banner appears, so this way out has no busy state to undo.
    if (!GitHub::isInstalled()) {
        store->setLastError(u"Creating a pull request needs the GitHub CLI. Install it with: sudo apt install gh, "
                            u"then run gh auth login."_s);
        co_return;
    }
    if (view)
        view->setBusy(u"Opening pull request…"_s);
    std::optional<QString> failure;
    try {
        const QString address = co_await GitHub::createPullRequest(
            workspace.path, workspace.baseBranch, workspace.branch, u"Changes from Quillmere workspace "_s + workspace.name);
        // Recorded before the browser is asked to open it, and also when the view is gone. An
        // address that does not parse is stored but not opened.
        store->setPR(workspace.id, address);
        const QUrl url(address, QUrl::StrictMode);
        if (url.isValid())
            Launcher::shared().openUrl(url);
    } catch (...) {
        failure = Failure::sentence(std::current_exception(), lcUi(), u"gh pr create failed"_s);
    }
    if (failure)
        store->setLastError(u"Couldn't open the pull request: "_s + *failure);
    // Told after failure as well as success, unlike the commit, which reports changes only when it
    // went through.
    store->bumpChanges(workspace.id);
    if (view)
        view->setBusy(std::nullopt);
}

QCoro::Task<> WorkspaceView::discardIn(AppStore* store, QPointer<WorkspaceView> view, Workspace workspace)
{
    // The question needs the view as its parent; without one nothing is discarded.
    if (!view)
        co_return;
    // The order matters: index 0 is both the button marked destructive and the answer that lets
    // the discard go on.
    const QStringList buttons{u"Discard"_s, u"Cancel"_s};
    // The box is a child of the view and may be deleted with it during the wait, so the pointer is
    // tested before it is used again.
    QPointer<AlertBox> box = new AlertBox(view, u"Discard all uncommitted changes in "_s + workspace.name + u"?"_s,
                                          u"Edited files go back to the last commit and new files are deleted. "
                                          u"Commits stay."_s,
                                          buttons);
    box->setObjectName(u"discardAlert"_s);
    box->setDestructive(0);
    const std::optional<int> answer = co_await box->answer();
    if (box)
        box->deleteLater();
    // An empty optional also differs from 0, so a box closed without an answer counts as Cancel.
    if (answer != 0)
        co_return;
    try {
        co_await Git::discardAll(workspace.path);
    } catch (...) {
        store->setLastError(u"Couldn't discard the changes: "_s
                            + Failure::sentence(std::current_exception(), lcUi(), u"git reset failed"_s));
    }
    // Runs after a failure too, since git may have changed some files before it stopped.
    store->bumpChanges(workspace.id);
}
