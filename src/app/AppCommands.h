#pragma once

#include <functional>

class AppStore;
class QMenuBar;

// The menu bar's commands and their shortcuts: File (new workspace, add repository,
// settings, quit), Edit (undo to select all, on the focused text), View (show or fold the
// sidebar), Agent (stop, refresh
// changes), Go (palette, chat tab, inspector tabs, the first nine workspaces) and Help
// (about). Only the Edit commands are ever disabled, while they do not apply to the focused
// widget; the ones that act on the selected workspace do nothing without one.
namespace AppCommands {

struct Actions {
    std::function<void()> openSettings;
    std::function<void()> quit;
    std::function<bool()> sidebarShown;
};

void install(QMenuBar* bar, AppStore& store, Actions actions);

// Creates a workspace where the "New Workspace" command does, without waiting; nothing
// happens when there is no repository.
void newWorkspace(AppStore& store);

} // namespace AppCommands
