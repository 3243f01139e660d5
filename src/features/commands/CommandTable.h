#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppStore;

// Every command of the window in one table: the menu bar, the command palette and the
// keys are all made from it, so that a command reads, binds, applies and acts the same
// wherever it is reached. The table is built afresh whenever it is read: what applies,
// and titles that name the shown workspace, follow the store and the shown detail.
namespace CommandTable {

enum class Menu { none, file, view, agent, workspace, go };

struct Command {
    // Stable: the palette row's id and the menu action's object name.
    QString id;
    // The menu entry's title, written as shown (a "&" is a character, not a mnemonic).
    QString title;
    Menu menu = Menu::none;
    // The place in its menu: the tens are the group (groups are divided), the rest the order.
    int slot = 0;
    // The submenu of `menu` it is an entry of; empty for none.
    QString submenu;
    // The palette row's title; empty when the command is not in the palette.
    QString paletteTitle;
    // The palette row's second text; empty for the key's hint.
    QString paletteSubtitle;
    QString symbol;
    QKeySequence key;
    // Whether it applies now; one that does not is greyed in menus, left out of the
    // palette, and does nothing when run.
    bool enabled = true;
    // Whether it is offered at all now (the Go menu has as many workspaces as there are).
    bool listed = true;
    // A show-or-hide command's current state; none for a plain command.
    std::optional<bool> checked;
    std::function<void()> run;
};

// What the table cannot reach on its own: the settings window, quitting, the sidebar.
struct Hooks {
    std::function<void()> openSettings;
    std::function<void()> quit;
    std::function<bool()> sidebarShown;
};

// The commands, in the palette's order. `withEditors` looks the editors up on the login
// PATH for the "Open In" entries; without it they are left out.
QList<Command> build(AppStore& store, const Hooks& hooks, bool withEditors = true);

// Runs the command of that id as the table has it now, if it applies.
bool run(AppStore& store, const Hooks& hooks, const QString& id);

// The palette's subtitle for a command: its own, else its key's hint.
QString paletteSubtitle(const Command& command);

// The menus' titles, with their mnemonics.
QString menuTitle(Menu menu);

} // namespace CommandTable
