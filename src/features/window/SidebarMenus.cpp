/*
 * Builds the sidebar's three popup menus and keeps the grouping choice in the user defaults. Each
 * builder reads the passed workspace or repository once for titles and marks, then gives its
 * entries small closures that act later through the store, the launcher or the supplied actions.
 * The closures hold ids, copies and the store's address, not this object, so a menu needs the
 * store to outlive it but not the builder.
 */
#include "features/window/SidebarMenus.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/window/SidebarModel.h"
#include "platform/Launcher.h"
#include "platform/UserDefaults.h"
#include "shared/components/UiLog.h"
#include "shared/models/RawEnum.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Both the reader and the writer below use this key; changing it would drop a saved choice back to
// ungrouped.
const QString kGroupKey = u"groupByStatus"_s;

// The check mark is set before the signal is connected, so that merely opening a menu does not
// write the setting.
QAction* groupToggle(QMenu* menu, const QString& title)
{
    QAction* action = menu->addAction(title);
    action->setCheckable(true);
    action->setChecked(SidebarMenus::groupByStatus());
    QObject::connect(action, &QAction::toggled, [](bool on) { SidebarMenus::setGroupByStatus(on); });
    return action;
}

} // namespace

SidebarMenus::SidebarMenus(AppStore& store, Actions actions)
    : m_store(store)
    , m_actions(std::move(actions))
{
}

bool SidebarMenus::groupByStatus() { return UserDefaults::standard().boolValue(kGroupKey, false); }

void SidebarMenus::setGroupByStatus(bool on) { UserDefaults::standard().setValue(kGroupKey, on); }

QMenu* SidebarMenus::workspaceMenu(const Workspace& workspace, QWidget* parent) const
{
    // A pointer to the store is captured by value; capturing the member itself would tie the
    // entries to this object.
    AppStore* store = &m_store;
    const QUuid id = workspace.id;
    const QString path = workspace.path;
    auto* menu = new QMenu(parent);

    menu->addAction(workspace.pinned.value_or(false) ? u"Unpin"_s : u"Pin to Top"_s, menu,
                    [store, id] { store->togglePin(id); });

    QMenu* status = menu->addMenu(u"Status"_s);
    // Worked out once, as the menu is built: with no chosen status but a pull request, "In review"
    // gets the mark.
    const WorkspaceStatus effective = SidebarModel::effectiveStatus(workspace, store->isRunning(id));
    const QColor ink = Theme::text.resolve(parent);
    for (WorkspaceStatus s : allCases<WorkspaceStatus>()) {
        // The mark takes the place of the status's own symbol, since these entries are not
        // checkable actions.
        const QString symbol = s == effective ? "checkmark"_sf : SidebarModel::statusSymbol(s);
        status->addAction(Icons::icon(symbol, ink), SidebarModel::statusTitle(s), menu,
                          [store, id, s] { store->setStatus(id, s); });
    }
    status->addSeparator();
    // Clearing the choice lets effectiveStatus() derive one again: a workspace set to done that
    // has a pull request goes back to in review.
    status->addAction(u"Automatic"_s, menu, [store, id] { store->setStatus(id, std::nullopt); });

    groupToggle(menu, u"Group by Status"_s);
    menu->addSeparator();
    menu->addAction(u"Open in Files"_s, menu, [path] { Launcher::shared().showFolder(path); });
    menu->addAction(u"Open in Terminal"_s, menu, [path] { Launcher::shared().openTerminalAt(path); });
    menu->addAction(u"Copy Path"_s, menu, [path] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(path);
    });
    menu->addSeparator();
    menu->addAction(u"Archive"_s, menu, [store, id] {
        // The entry does not wait for the archiving; a failure is left to the detached call, with
        // this text.
        Failure::detach(store->archive(id), lcUi(), u"archiving from the sidebar failed"_s);
    });
    return menu;
}

QMenu* SidebarMenus::repoMenu(const Repo& repo, QWidget* parent) const
{
    AppStore* store = &m_store;
    auto* menu = new QMenu(parent);
    // Copied, as the repository is, because the entries run after this call has returned. An entry
    // whose callback is empty still appears but does nothing.
    const Actions actions = m_actions;
    menu->addAction(u"New Workspace…"_s, menu, [actions, repo] {
        if (actions.onNewWorkspace)
            actions.onNewWorkspace(repo);
    });
    menu->addAction(u"Repository Settings…"_s, menu, [actions, repo] {
        if (actions.onEditRepo)
            actions.onEditRepo(repo);
    });
    groupToggle(menu, u"Group Workspaces by Status"_s);
    const QString path = repo.path;
    menu->addAction(u"Show in Files"_s, menu, [path] { Launcher::shared().showFolder(path); });
    menu->addSeparator();
    menu->addAction(u"Remove from Quillmere"_s, menu, [store, repo] { store->removeRepository(repo); });
    return menu;
}

QMenu* SidebarMenus::archivedMenu(const Workspace& workspace, QWidget* parent) const
{
    AppStore* store = &m_store;
    const QUuid id = workspace.id;
    auto* menu = new QMenu(parent);
    menu->addAction(u"Restore"_s, menu, [store, id] {
        Failure::detach(store->restore(id), lcUi(), u"restoring from the sidebar failed"_s);
    });
    menu->addAction(u"Delete"_s, menu, [store, id] { store->deleteArchived(id); });
    return menu;
}
