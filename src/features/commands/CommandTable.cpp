/*
 * Builds the list of commands that menus, shortcuts and the palette present, and runs one by its
 * id. Each entry is a snapshot: its texts, enabled state and check mark are worked out from the
 * store, the hooks and the shown tool bar at the moment build() is called, so a change in any of
 * them calls for a new table. The actions go three ways: straight to the store or launcher,
 * through AppBus to the view that holds the state, or by triggering the matching tool bar action.
 */
#include "features/commands/CommandTable.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/commands/AppBus.h"
#include "features/commands/CommandKeys.h"
#include "features/commands/Editor.h"
#include "features/commands/NewWorkspaceTarget.h"
#include "platform/Launcher.h"
#include "shared/cloud/CloudConfig.h"
#include "shared/components/UiLog.h"
#include "shared/theme/Icons.h"

#include <QAction>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace CommandTable {

namespace {

void newWorkspace(AppStore* store)
{
    // Does nothing when no target can be resolved.
    if (const std::optional<NewWorkspaceTarget> target = NewWorkspaceTarget::resolve(*store))
        Failure::detach(store->newWorkspace(target->repo, target->agent), lcUi(),
                        u"creating a workspace from a command failed"_s);
}

std::function<void()> showTab(InspectorTab tab)
{
    return [tab] { AppBus::shared().postShowInspectorTab(tab); };
}

// The shown workspace's tool bar action, when it is there and would act now.
QAction* usable(const QString& name)
{
    // Looked up anew on each call, because the tool bar can change or go away; the pointer is
    // meant for immediate use, not for keeping.
    QAction* action = AppBus::shared().shownAction(name);
    return action && action->isEnabled() && action->isVisible() ? action : nullptr;
}

// A command that does what the shown workspace's tool bar entry does, when it would.
Command toolBarCommand(const QString& name, bool shown)
{
    Command command;
    command.id = name;
    // The enabled state is fixed here, while run below looks the action up again. If the tool bar
    // has changed in between, the command does nothing rather than trigger an action that is gone
    // or disabled.
    command.enabled = shown && usable(name);
    command.run = [name] {
        if (QAction* action = usable(name))
            action->trigger();
    };
    return command;
}

} // namespace

QList<Command> build(AppStore& store, const Hooks& hooks, bool withEditors)
{
    // The actions capture this pointer, so the store has to outlive the table. The hooks they need
    // are copied into them, and the caller's Hooks may go.
    AppStore* s = &store;
    AppBus* bus = &AppBus::shared();
    // Gives no value without a selected workspace, and shown then disables the entries that need
    // one.
    const std::optional<Workspace> selected = store.workspace(store.selection());
    const bool shown = selected.has_value();
    QList<Command> table;

    // The commands of the window as a whole.
    table.append({u"new"_s, u"New Workspace"_s, Menu::file, 10, {}, u"New Workspace"_s, {}, "plus"_sf,
                  CommandKeys::newWorkspace(), true, true, {}, [s] { newWorkspace(s); }});
    table.append({u"sheet"_s, u"New Workspace with Options…"_s, Menu::file, 11, {}, u"New Workspace with Options…"_s,
                  {}, "plus"_sf, CommandKeys::newWorkspaceSheet(), true, true, {},
                  [bus] { bus->postNewWorkspaceSheet(); }});
    table.append({u"repo"_s, u"Add Repository…"_s, Menu::file, 12, {}, u"Add Repository…"_s, {},
                  "folder.badge.plus"_sf, CommandKeys::addRepository(), true, true, {},
                  [bus] { bus->postAddRepository(); }});
    table.append({u"terminal"_s, u"Terminal"_s, Menu::go, 23, {}, u"Show Terminal"_s, {}, "terminal"_sf,
                  CommandKeys::showTerminal(), true, true, {}, showTab(InspectorTab::terminal)});
    table.append({u"changes"_s, u"Changes"_s, Menu::go, 21, {}, u"Show Changes"_s, {}, "plusminus"_sf,
                  CommandKeys::showChanges(), true, true, {}, showTab(InspectorTab::changes)});
    table.append({u"pr"_s, u"Pull Request"_s, Menu::go, 22, {}, u"Show Pull Request"_s, {},
                  "arrow.triangle.pull"_sf, CommandKeys::showPullRequest(), true, true, {},
                  showTab(InspectorTab::pr)});
    table.append({u"run"_s, u"Run"_s, Menu::go, 24, {}, u"Run App"_s, {}, "play.fill"_sf, CommandKeys::runApp(), true,
                  true, {}, [s] {
                      // Without a workspace only the tab is asked for; a run going on stays.
                      if (const std::optional<QUuid> id = s->selection())
                          s->startRun(*id);
                      AppBus::shared().postShowInspectorTab(InspectorTab::run);
                  }});
    table.append({u"preview"_s, u"Preview"_s, Menu::go, 25, {}, u"Show Preview"_s, {}, "safari"_sf,
                  CommandKeys::showPreview(), true, true, {}, showTab(InspectorTab::preview)});
    // The hook is asked once, while the table is built; without a hook the sidebar counts as
    // hidden.
    table.append({u"sidebar"_s, u"Show Sidebar"_s, Menu::view, 10, {}, u"Show or Hide Sidebar"_s, {},
                  "sidebar.left"_sf, CommandKeys::toggleSidebar(), true, true,
                  hooks.sidebarShown ? std::optional(hooks.sidebarShown()) : std::optional(false),
                  [bus] { bus->postToggleSidebar(); }});
    table.append({u"settings"_s, u"Settings…"_s, Menu::file, 20, {}, u"Settings…"_s, {}, "gearshape"_sf,
                  CommandKeys::settings(), true, true, {}, [open = hooks.openSettings] {
                      if (open)
                          open();
                  }});
    // Resolving "/" keeps the origin's scheme, host and port and replaces its path: an origin
    // ending in /api would open at the root.
    const QUrl web = CloudConfig::origin().resolved(QUrl(u"/"_s));
    table.append({u"web"_s, {}, Menu::none, 0, {}, u"Open Quillmere on the Web"_s, CloudConfig::origin().host(),
                  "globe"_sf, {}, true, true, {}, [web] { Launcher::shared().openUrl(web); }});

    // The commands on the shown workspace, most of them its tool bar's.
    const QString name = shown ? selected->name : QString();
    // Without a workspace both strings are empty. The entries that use them are still added, but
    // disabled, so the menus keep their shape.
    const QString path = shown ? selected->path : QString();
    {
        // The name passed here serves twice, as the command's id and as the object name by which
        // the tool bar action is found.
        Command c = toolBarCommand(u"commitAndPush"_s, shown);
        c.title = c.paletteTitle = u"Commit & Push…"_s;
        c.menu = Menu::workspace;
        c.slot = 10;
        c.symbol = "arrow.up.circle"_sf;
        c.key = CommandKeys::commitAndPush();
        table.append(c);
    }
    {
        // The recorded pull request is opened; without one, one is made.
        const bool recorded = usable(u"viewPullRequest"_s) != nullptr;
        Command c = toolBarCommand(recorded ? u"viewPullRequest"_s : u"createPullRequest"_s, shown);
        // One id covers both variants, so run() finds the entry whichever applies. The action
        // behind it keeps the name it was made with: "viewPullRequest" when that action is usable,
        // else "createPullRequest".
        c.id = u"pullRequest"_s;
        c.title = c.paletteTitle = recorded ? u"View Pull Request"_s : u"Create PR"_s;
        c.menu = Menu::workspace;
        c.slot = 11;
        c.symbol = "arrow.triangle.pull"_sf;
        c.key = CommandKeys::pullRequest();
        table.append(c);
    }
    {
        Command c = toolBarCommand(u"toggleInspector"_s, shown);
        c.title = u"Show or Hide Inspector"_s;
        c.paletteTitle = u"Show or Hide Inspector"_s;
        c.menu = Menu::view;
        c.slot = 11;
        c.symbol = "sidebar.right"_sf;
        c.key = CommandKeys::toggleInspector();
        // Read through shownAction() rather than usable(), so the check mark is right even while
        // the action is disabled or hidden.
        const QAction* inspector = AppBus::shared().shownAction(u"toggleInspector"_s);
        c.checked = shown && inspector && inspector->data().toBool();
        table.append(c);
    }
    // Goes through the bus and not a tool bar action, so a shown workspace is all it needs to be
    // enabled.
    table.append({u"newChatTab"_s, u"New Chat Tab"_s, Menu::go, 11, {}, u"New Chat Tab"_s, {}, "plus.bubble.fill"_sf,
                  CommandKeys::newChatTab(), shown, true, {}, [bus] { bus->postNewChatTab(); }});
    {
        Command c = toolBarCommand(u"clearConversation"_s, shown);
        c.title = c.paletteTitle = u"Clear Conversation"_s;
        c.menu = Menu::workspace;
        c.slot = 40;
        c.symbol = "trash"_sf;
        table.append(c);
    }
    {
        Command c = toolBarCommand(u"discardAllChanges"_s, shown);
        c.title = c.paletteTitle = u"Discard All Changes…"_s;
        c.menu = Menu::workspace;
        c.slot = 41;
        c.symbol = "arrow.uturn.backward"_sf;
        table.append(c);
    }
    if (withEditors) {
        // Editors take slots 20, 21 and so on, which leaves room for ten before "Terminal" at 30
        // and "Files" at 31.
        int slot = 20;
        for (const Editor& editor : Editor::installed()) {
            // run() recognises an editor's entry by the "editor " prefix of its id, so the two
            // must change together.
            table.append({u"editor "_s + editor.name, editor.name, Menu::workspace, slot++, u"Open In"_s,
                          u"Open "_s + name + u" in "_s + editor.name, path, "arrow.up.forward.app"_sf, {}, shown,
                          true, {}, [editor, path] {
                              // The path was captured when the table was built: the editor opens
                              // the workspace named in the entry, even if the selection has moved
                              // since.
                              if (!editor.open(path))
                                  qCWarning(lcUi) << "could not open" << path << "in" << editor.name;
                          }});
        }
    }
    table.append({u"openTerminal"_s, u"Terminal"_s, Menu::workspace, 30, u"Open In"_s,
                  u"Open "_s + name + u" in Terminal"_s, path, "terminal"_sf, {}, shown, true, {}, [path] {
                      if (!Launcher::shared().openTerminalAt(path))
                          qCWarning(lcUi) << "could not open a terminal in" << path;
                  }});
    // Captured like the path, so the workspace archived is the one the title names. Without a
    // workspace the id is null, and the entry is disabled.
    const QUuid id = shown ? selected->id : QUuid();
    table.append({u"archive"_s, u"Archive Workspace"_s, Menu::workspace, 50, {}, u"Archive "_s + name,
                  u"Commits any work, then removes the worktree"_s, "archivebox"_sf, {}, shown, true, {}, [s, id] {
                      Failure::detach(s->archive(id), lcUi(), u"archiving from a command failed"_s);
                  }});
    table.append({u"finder"_s, u"Files"_s, Menu::workspace, 31, u"Open In"_s, u"Open "_s + name + u" in Files"_s, path,
                  "folder"_sf, {}, shown, true, {}, [path] {
                      if (!Launcher::shared().showFolder(path))
                          qCWarning(lcUi) << "could not show" << path;
                  }});

    // Reached by menus and keys only.
    table.append({u"quit"_s, u"Quit"_s, Menu::file, 30, {}, {}, {}, {}, CommandKeys::quit(), true, true, {},
                  [quit = hooks.quit] {
                      if (quit)
                          quit();
                  }});
    // Enabled at all times, unlike the entries above that depend on shown: it reads the selection
    // when it runs and does nothing without one. "Refresh Changes" works the same way.
    table.append({u"stop"_s, u"Stop"_s, Menu::agent, 10, {}, {}, {}, {}, CommandKeys::stop(), true, true, {}, [s] {
                      if (const std::optional<QUuid> id = s->selection())
                          s->stop(*id);
                  }});
    table.append({u"refreshChanges"_s, u"Refresh Changes"_s, Menu::agent, 11, {}, {}, {}, {},
                  CommandKeys::refreshChanges(), true, true, {}, [s] {
                      if (const std::optional<QUuid> id = s->selection())
                          s->bumpChanges(*id);
                  }});
    table.append({u"palette"_s, u"Command Palette…"_s, Menu::go, 10, {}, {}, {}, {}, CommandKeys::commandPalette(), true,
                  true, {}, [bus] { bus->postCommandPalette(); }});
    // Nine entries are made whatever the count. With three workspaces, 1 to 3 are enabled and 4 to
    // 9 have both flags false.
    const qsizetype count = store.orderedWorkspaces().size();
    for (int n = 1; n <= 9; ++n) {
        table.append({u"workspace"_s + QString::number(n), u"Workspace "_s + QString::number(n), Menu::go, 30 + n, {}, {},
                      {}, {}, CommandKeys::workspace(n), n <= count, n <= count, {}, [s, n] {
                          const QList<Workspace> ordered = s->orderedWorkspaces();
                          // Checked again, as the list may have shrunk since the table was built.
                          // Numbers start at 1 and indexes at 0, so number 3 selects index 2.
                          if (ordered.size() >= n)
                              s->select(ordered.at(n - 1).id);
                      }});
    }
    return table;
}

// Builds a fresh table, so the decision rests on the present state and not on what a menu last
// showed. True means the command was started, not that its work succeeded; an unknown id and a
// refused command both give false.
bool run(AppStore& store, const Hooks& hooks, const QString& id)
{
    // Editors are looked up only for an editor's entry.
    for (const Command& command : build(store, hooks, id.startsWith(u"editor "_s))) {
        if (command.id != id)
            continue;
        // Ids stand for one entry each, so a refusal ends the search.
        if (!command.enabled || !command.listed || !command.run)
            return false;
        command.run();
        return true;
    }
    return false;
}

// The command's own subtitle wins and the shortcut is the fallback: "Add Repository…" has none and
// shows "Ctrl+O", while "Archive" keeps its sentence. With neither, as for "Clear Conversation",
// the result is empty.
QString paletteSubtitle(const Command& command)
{
    return command.paletteSubtitle.isEmpty() && !command.key.isEmpty() ? CommandKeys::hint(command.key)
                                                                       : command.paletteSubtitle;
}

QString menuTitle(Menu menu)
{
    // Having no default branch lets the compiler warn when a new menu lacks a title. The ampersand
    // marks the letter that opens the menu with Alt.
    switch (menu) {
    case Menu::file: return u"&File"_s;
    case Menu::view: return u"&View"_s;
    case Menu::agent: return u"&Agent"_s;
    case Menu::workspace: return u"&Workspace"_s;
    case Menu::go: return u"&Go"_s;
    // Entries outside the menus, such as "web", get an empty title.
    case Menu::none: break;
    }
    return {};
}

} // namespace CommandTable
