/*
 * Turns clicks on a workspace's actions into signals for the owner, and handles by itself those
 * that only open something outside the application. The constructor creates the actions once;
 * setWorkspace() then stores a copy of the workspace and adjusts what is enabled, visible and
 * described. The click handlers and the Open In menu read that copy, so the owner has to call
 * setWorkspace() again after each change that matters to them.
 */
#include "features/workspace/WorkspaceToolbar.h"

#include "features/commands/Editor.h"
#include "platform/Launcher.h"
#include "shared/components/UiLog.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Tooltips guess whether their text is markup; outside text is escaped and marked as rich
// text, so that it always shows as written.
QString plainToolTip(const QString& text) { return u"<qt>"_s + text.toHtmlEscaped() + u"</qt>"_s; }

} // namespace

WorkspaceToolbar::WorkspaceToolbar(QWidget* parent)
    : QToolBar(parent)
{
    setObjectName(u"workspaceToolbar"_s);
    setWindowTitle(u"Workspace"_s);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));

    // The actions sit at the trailing end, where a window keeps its primary actions.
    auto* spacer = new QWidget(this);
    // The expanding empty widget takes the free width and so pushes the buttons behind it to the
    // end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Kept so that the focus loop below can leave the spacer out.
    QAction* spacerAction = addWidget(spacer);

    m_openInMenu = new QMenu(this);
    m_openInMenu->setObjectName(u"openInMenu"_s);
    // aboutToShow comes before the menu is displayed, so the entries are fresh on every opening.
    connect(m_openInMenu, &QMenu::aboutToShow, this, &WorkspaceToolbar::rebuildOpenIn);
    m_openIn = addAction(u"Open In"_s);
    m_openIn->setToolTip(u"Open this workspace in another app"_s);
    m_openIn->setMenu(m_openInMenu);
    m_openIn->setObjectName(u"openIn"_s);

    // "&&": a single ampersand would mark a mnemonic.
    m_commit = addAction(u"Commit && Push"_s, this, &WorkspaceToolbar::commitRequested);
    m_commit->setToolTip(u"Commit everything in this workspace and push the branch"_s);
    m_commit->setObjectName(u"commitAndPush"_s);

    // The link is parsed again at the click, from the workspace held at that moment, not from the
    // one present when the action was made.
    m_viewPR = addAction(u"View Pull Request"_s, this, [this] {
        if (const std::optional<QUrl> link = pullRequestLink(m_workspace.prURL))
            Launcher::shared().openUrl(*link);
    });
    m_viewPR->setObjectName(u"viewPullRequest"_s);
    m_createPR = addAction(u"Create PR"_s, this, &WorkspaceToolbar::createPullRequestRequested);
    m_createPR->setObjectName(u"createPullRequest"_s);

    // The action is not checkable and changes nothing here; the owner decides and answers through
    // setInspectorShown().
    m_inspector = addAction(u"Inspector"_s, this, &WorkspaceToolbar::inspectorToggled);
    m_inspector->setToolTip(u"Show or hide changes, run and preview"_s);
    m_inspector->setObjectName(u"toggleInspector"_s);

    m_moreMenu = new QMenu(this);
    m_moreMenu->setObjectName(u"moreMenu"_s);
    QMenu* newChat = m_moreMenu->addMenu(u"New Chat Tab"_s);
    // The agent is captured by value, since the loop variable is gone by the time an entry is
    // clicked.
    for (AgentKind agent : allCases<AgentKind>())
        newChat->addAction(agentDisplayName(agent), this, [this, agent] { emit newChatRequested(agent); });
    m_moreMenu->addAction(u"Clear Conversation"_s, this, &WorkspaceToolbar::clearRequested)
        ->setObjectName(u"clearConversation"_s);
    m_moreMenu->addAction(u"Discard All Changes…"_s, this, &WorkspaceToolbar::discardRequested)
        ->setObjectName(u"discardAllChanges"_s);
    m_moreMenu->addSeparator();
    m_moreMenu->addAction(u"Archive Workspace"_s, this, &WorkspaceToolbar::archiveRequested)
        ->setObjectName(u"archiveWorkspace"_s);
    m_more = addAction(u"More"_s);
    m_more->setObjectName(u"more"_s);
    m_more->setMenu(m_moreMenu);

    // Menus open on a click on the button, not only on its arrow.
    for (QAction* action : {m_openIn, m_more}) {
        // The tool bar makes a button when its action is added, so this loop and the next must
        // come after the last addAction().
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
    // Tab reaches the buttons; a click gives them no focus, so that no frame stays on one
    // once its sheet or menu is gone.
    for (QAction* action : actions()) {
        if (QWidget* button = widgetForAction(action); button && action != spacerAction)
            button->setFocusPolicy(Qt::TabFocus);
    }

    // The icons are made with a fixed colour, so they are built anew for each appearance change,
    // unlike colours resolved while painting.
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
    // Sets visibility and tooltips before the owner's first call; otherwise both pull request
    // actions would show at once.
    setWorkspace(m_workspace, false);
}

void WorkspaceToolbar::restyle()
{
    const QColor color = Theme::text.resolve(this);
    m_openIn->setIcon(Icons::icon("arrow.up.forward.app"_sf, color));
    m_commit->setIcon(Icons::icon("arrow.up.circle"_sf, color));
    m_viewPR->setIcon(Icons::icon("arrow.triangle.pull"_sf, color));
    m_createPR->setIcon(Icons::icon("arrow.triangle.pull"_sf, color));
    m_inspector->setIcon(Icons::icon("sidebar.right"_sf, color));
    m_more->setIcon(Icons::icon("ellipsis.circle"_sf, color));
}

// Changing an action's data makes it emit changed(), which is how a menu following the action
// learns of it.
void WorkspaceToolbar::setInspectorShown(bool shown) { m_inspector->setData(shown); }

std::optional<QUrl> WorkspaceToolbar::pullRequestLink(const std::optional<QString>& prURL)
{
    if (!prURL || prURL->isEmpty())
        return std::nullopt;
    // StrictMode refuses malformed text where the default mode would try to repair it. A text such
    // as "pull/12" parses but is relative, so it gives no link.
    const QUrl url(*prURL, QUrl::StrictMode);
    // A text without a scheme names nothing that could be opened.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

void WorkspaceToolbar::setWorkspace(const Workspace& workspace, bool hold)
{
    m_workspace = workspace;
    m_commit->setEnabled(!hold);
    m_createPR->setEnabled(!hold);
    // One test drives both actions, so just one of them is visible. A recorded text that does not
    // parse as a link counts as no pull request and leaves Create PR on offer.
    const bool linked = pullRequestLink(workspace.prURL).has_value();
    m_viewPR->setVisible(linked);
    // Dereferencing is fine here: linked is true only when prURL holds a value.
    m_viewPR->setToolTip(linked ? plainToolTip(*workspace.prURL) : QString());
    m_createPR->setVisible(!linked);
    m_createPR->setToolTip(
        plainToolTip(u"Push and open a pull request into "_s + workspace.baseBranch + u" with the GitHub CLI"_s));
}

void WorkspaceToolbar::rebuildOpenIn()
{
    // Deletes the entries of the previous opening, which the menu owns, together with their
    // connections.
    m_openInMenu->clear();
    // The folder as it is when the menu opens; an entry keeps it for its click.
    const QString folder = m_workspace.path;
    for (const Editor& editor : Editor::installed()) {
        m_openInMenu->addAction(editor.name, this, [editor, folder] {
            if (!editor.open(folder))
                qCWarning(lcUi) << "could not open" << folder << "in" << editor.name;
        });
    }
    // Terminal and Files are added whatever the editor list holds, so the menu is not empty
    // without editors.
    m_openInMenu->addSeparator();
    m_openInMenu->addAction(u"Terminal"_s, this, [folder] {
        if (!Launcher::shared().openTerminalAt(folder))
            qCWarning(lcUi) << "could not open a terminal in" << folder;
    });
    m_openInMenu->addAction(u"Files"_s, this, [folder] {
        if (!Launcher::shared().showFolder(folder))
            qCWarning(lcUi) << "could not show" << folder;
    });
}
