#include "app/AppCommands.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "features/commands/NewWorkspaceTarget.h"
#include "features/commands/AppBus.h"
#include "features/commands/CommandKeys.h"
#include "features/commands/TextCommands.h"
#include "shared/components/AlertBox.h"
#include "shared/components/UiLog.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace {

QAction* add(QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> run)
{
    QAction* action = menu->addAction(title);
    action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, menu, [run = std::move(run)] {
        if (run)
            run();
    });
    return action;
}

// A report like any other alert: the name and version in bold, what it is under them.
QString aboutHeading() { return u"Quillmere "_s + QCoreApplication::applicationVersion(); }

QString aboutText()
{
    return u"Runs coding agents side by side on your git repositories, each in a worktree on a branch of its "
           u"own."_s;
}

QString okTitle() { return u"OK"_s; }

QCoro::Task<> showAbout(QWidget* parent)
{
    // The texts are made outside the coroutine: GCC 12 cannot keep a string literal's array
    // in a coroutine's frame.
    const QString heading = aboutHeading();
    const QString text = aboutText();
    const QStringList buttons{okTitle()};
    co_await AlertBox::ask(parent, heading, text, buttons);
}

} // namespace

void AppCommands::newWorkspace(AppStore& store)
{
    const std::optional<NewWorkspaceTarget> target = NewWorkspaceTarget::resolve(store);
    if (target)
        Failure::detach(store.newWorkspace(target->repo, target->agent), lcUi(),
                        u"creating a workspace from the menu failed"_s);
}

void AppCommands::install(QMenuBar* bar, AppStore& store, Actions actions)
{
    AppStore* s = &store;
    AppBus* bus = &AppBus::shared();

    QMenu* file = bar->addMenu(u"&File"_s);
    add(file, u"New Workspace"_s, CommandKeys::newWorkspace(), [s] { newWorkspace(*s); });
    add(file, u"New Workspace…"_s, CommandKeys::newWorkspaceSheet(), [bus] { bus->postNewWorkspaceSheet(); });
    add(file, u"Add Repository…"_s, CommandKeys::addRepository(), [bus] { bus->postAddRepository(); });
    file->addSeparator();
    QAction* settings = add(file, u"Settings…"_s, CommandKeys::settings(), actions.openSettings);
    settings->setMenuRole(QAction::PreferencesRole);
    file->addSeparator();
    QAction* quit = add(file, u"Quit"_s, CommandKeys::quit(), actions.quit);
    quit->setMenuRole(QAction::QuitRole);

    QMenu* edit = bar->addMenu(u"&Edit"_s);
    (new TextCommands(edit))->addTo(edit);

    QMenu* view = bar->addMenu(u"&View"_s);
    QAction* sidebar = add(view, u"Show Sidebar"_s, CommandKeys::toggleSidebar(), [bus] { bus->postToggleSidebar(); });
    sidebar->setCheckable(true);
    // The check follows the sidebar however it was folded: by hand, for room, or from here.
    QObject::connect(view, &QMenu::aboutToShow, sidebar, [sidebar, shown = actions.sidebarShown] {
        sidebar->setChecked(shown && shown());
    });

    QMenu* agent = bar->addMenu(u"&Agent"_s);
    add(agent, u"Stop"_s, CommandKeys::stop(), [s] {
        if (const std::optional<QUuid> id = s->selection())
            s->stop(*id);
    });
    add(agent, u"Refresh Changes"_s, CommandKeys::refreshChanges(), [s] {
        if (const std::optional<QUuid> id = s->selection())
            s->bumpChanges(*id);
    });

    QMenu* go = bar->addMenu(u"&Go"_s);
    add(go, u"Command Palette…"_s, CommandKeys::commandPalette(), [bus] { bus->postCommandPalette(); });
    add(go, u"New Chat Tab"_s, CommandKeys::newChatTab(), [bus] { bus->postNewChatTab(); });
    go->addSeparator();
    add(go, u"Changes"_s, CommandKeys::showChanges(), [bus] { bus->postShowInspectorTab(InspectorTab::changes); });
    add(go, u"Terminal"_s, CommandKeys::showTerminal(), [bus] { bus->postShowInspectorTab(InspectorTab::terminal); });
    add(go, u"Run"_s, CommandKeys::runApp(), [s, bus] {
        if (const std::optional<QUuid> id = s->selection())
            s->startRun(*id);
        bus->postShowInspectorTab(InspectorTab::run);
    });
    add(go, u"Preview"_s, CommandKeys::showPreview(), [bus] { bus->postShowInspectorTab(InspectorTab::preview); });
    go->addSeparator();
    for (int n = 1; n <= 9; ++n) {
        add(go, u"Workspace "_s + QString::number(n), CommandKeys::workspace(n), [s, n] {
            const QList<Workspace> ordered = s->orderedWorkspaces();
            if (ordered.size() >= n)
                s->select(ordered.at(n - 1).id);
        });
    }

    QMenu* help = bar->addMenu(u"&Help"_s);
    QAction* about = help->addAction(u"About Quillmere"_s);
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, bar, [bar] { showAbout(bar->window()); });
}
