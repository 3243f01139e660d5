/*
 * Builds the menu bar from the command table and keeps its entries in step with the application's
 * state. One pass over the table, sorted by slot, makes an action for each command outside a
 * submenu; a refresh then builds the table again and copies titles and states onto those actions,
 * on store and bus signals and whenever one of the table's menus opens. Submenu entries are not
 * refreshed but made anew at each opening. The connected lambdas share ownership of the hooks and
 * hold the store by plain pointer, so the store must outlive them.
 */
#include "app/AppCommands.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/commands/AppBus.h"
#include "features/commands/CommandTable.h"
#include "features/commands/TextCommands.h"
#include "shared/components/AlertBox.h"
#include "shared/components/UiLog.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/ImageAssets.h"

#include <QCoreApplication>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A menu reads "&" as a mnemonic; a title shows it as written.
QString menuText(const QString& title) { return QString(title).replace(u'&', u"&&"_s); }

// A submenu's entries as the table has them when it opens (editors come and go).
void fillSubmenu(QMenu* sub, AppStore& store, const CommandTable::Hooks& hooks, CommandTable::Menu kind,
                 const QString& title)
{
    // Clearing also deletes the actions this menu owns, and their connections with them, so
    // repeated openings do not pile up entries.
    sub->clear();
    std::optional<int> lastGroup;
    for (const CommandTable::Command& command : CommandTable::build(store, hooks)) {
        if (command.menu != kind || command.submenu != title || !command.listed)
            continue;
        // The tens of a slot form its group: slots 10 and 19 stay together, 20 starts a new group.
        // Skipped commands never reach this test, so they leave no stray separator.
        if (lastGroup && *lastGroup != command.slot / 10)
            sub->addSeparator();
        lastGroup = command.slot / 10;
        QAction* action = sub->addAction(menuText(command.title));
        action->setObjectName(command.id);
        action->setEnabled(command.enabled);
        // The command's own function is copied into the connection because the table it came from
        // is gone once the menu is filled.
        QObject::connect(action, &QAction::triggered, sub, [run = command.run] { run(); });
    }
}

// A report like any other alert: the name and version in bold, what it is under them.
QString aboutHeading() { return u"Quillmere "_s + QCoreApplication::applicationVersion(); }

QString aboutText()
{
    return u"Runs coding agents side by side on your git repositories, each in a worktree on a branch of its "
           u"own."_s;
}

QString okTitle() { return u"OK"_s; }
QString aboutName() { return u"aboutBox"_s; }
QString appIconName() { return u"AppIcon"_s; }

QCoro::Task<> showAbout(QWidget* parent)
{
    // The texts are made outside the coroutine: GCC 12 cannot keep a string literal's array
    // in a coroutine's frame.
    const QString heading = aboutHeading();
    const QString text = aboutText();
    const QStringList buttons{okTitle()};
    // The box can be destroyed with its parent while the coroutine waits for an answer; the
    // guarded pointer is then null and the cleanup below is skipped.
    QPointer<AlertBox> box = new AlertBox(parent, heading, text, buttons);
    box->setObjectName(aboutName());
    box->setIconPixmap(ImageAssets::pixmap(appIconName(), QSizeF(64, 64), Appearance::schemeOf(box)));
    co_await box->answer();
    if (box)
        box->deleteLater();
}

} // namespace

void AppCommands::install(QMenuBar* bar, AppStore& store, Actions actions)
{
    AppStore* s = &store;
    auto hooks = std::make_shared<const Actions>(std::move(actions));

    QMap<CommandTable::Menu, QMenu*> menus;
    const auto addMenu = [bar, &menus](CommandTable::Menu kind) {
        menus[kind] = bar->addMenu(CommandTable::menuTitle(kind));
        menus[kind]->setObjectName(CommandTable::menuTitle(kind).remove(u'&').toLower() + u"Menu"_s);
        return menus[kind];
    };
    addMenu(CommandTable::Menu::file);
    QMenu* edit = bar->addMenu(u"&Edit"_s);
    (new TextCommands(edit))->addTo(edit);
    for (CommandTable::Menu kind : {CommandTable::Menu::view, CommandTable::Menu::workspace,
                                    CommandTable::Menu::agent, CommandTable::Menu::go})
        addMenu(kind);

    // The actions by command, to follow the table; a submenu's entries are made as it opens.
    auto actionsById = std::make_shared<QHash<QString, QAction*>>();
    QList<CommandTable::Command> table = CommandTable::build(store, *hooks, false);
    // Separators are placed where the group changes, so each group must be contiguous. A stable
    // sort leaves commands with equal slots in table order.
    std::stable_sort(table.begin(), table.end(), [](const CommandTable::Command& a, const CommandTable::Command& b) {
        return a.slot < b.slot;
    });
    QHash<QMenu*, int> lastGroup;
    QHash<QString, QMenu*> submenus;
    for (const CommandTable::Command& command : std::as_const(table)) {
        QMenu* menu = menus.value(command.menu);
        if (!menu)
            continue;
        const int group = command.slot / 10;
        if (lastGroup.contains(menu) && lastGroup[menu] != group)
            menu->addSeparator();
        // Recorded before the submenu branch, so a submenu takes part in the grouping like a plain
        // entry. The first command that names a submenu decides its position.
        lastGroup[menu] = group;
        if (!command.submenu.isEmpty()) {
            if (!submenus.contains(command.submenu)) {
                QMenu* sub = menu->addMenu(command.submenu);
                submenus.insert(command.submenu, sub);
                const QString title = command.submenu;
                const CommandTable::Menu kind = command.menu;
                QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, s, hooks, title, kind] {
                    fillSubmenu(sub, *s, *hooks, kind, title);
                });
            }
            continue;
        }
        QAction* action = menu->addAction(menuText(command.title));
        action->setObjectName(command.id);
        action->setShortcut(command.key);
        action->setCheckable(command.checked.has_value());
        const QString id = command.id;
        // Only the id is kept, so a click or shortcut does not depend on the Command from this
        // first build.
        QObject::connect(action, &QAction::triggered, menu, [s, hooks, id] { CommandTable::run(*s, *hooks, id); });
        actionsById->insert(id, action);
    }

    // What applies follows the selection, the shown workspace's tool bar and its work.
    auto refresh = [s, hooks, actionsById, submenus] {
        const QList<CommandTable::Command> table = CommandTable::build(*s, *hooks, false);
        // A submenu is open while any of its entries applies.
        for (QMenu* sub : submenus) {
            const QString title = submenus.key(sub);
            sub->menuAction()->setEnabled(std::any_of(table.begin(), table.end(), [&](const CommandTable::Command& c) {
                return c.submenu == title && c.enabled && c.listed;
            }));
        }
        for (const CommandTable::Command& command : table) {
            // Commands inside a submenu have no stored action; the lookup gives null and they are
            // passed over.
            QAction* action = actionsById->value(command.id);
            if (!action)
                continue;
            action->setText(menuText(command.title));
            action->setEnabled(command.enabled);
            action->setVisible(command.listed);
            // Setting the check mark emits toggled but not triggered, so a refresh never runs the
            // command.
            if (command.checked)
                action->setChecked(*command.checked);
        }
    };
    refresh();
    for (QMenu* menu : std::as_const(menus))
        QObject::connect(menu, &QMenu::aboutToShow, menu, refresh);
    // Opening a menu is not enough to refresh on: a shortcut works with every menu closed, and a
    // disabled action ignores its key.
    for (auto signal : {&AppStore::selectionChanged, &AppStore::workspacesChanged})
        QObject::connect(&store, signal, bar, refresh);
    QObject::connect(&store, &AppStore::runningChanged, bar, refresh);
    QObject::connect(&AppBus::shared(), &AppBus::shownActionsChanged, bar, refresh);

    QMenu* help = bar->addMenu(u"&Help"_s);
    QAction* about = help->addAction(u"About Quillmere"_s);
    about->setMenuRole(QAction::AboutRole);
    // The discarded task does not end the coroutine, which runs on until the box is answered. The
    // parent window is looked up at the click.
    QObject::connect(about, &QAction::triggered, bar, [bar] { showAbout(bar->window()); });
    if (QAction* settings = actionsById->value(u"settings"_s))
        settings->setMenuRole(QAction::PreferencesRole);
    if (QAction* quit = actionsById->value(u"quit"_s))
        quit->setMenuRole(QAction::QuitRole);
}
