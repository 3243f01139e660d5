#pragma once

#include "features/commands/CommandTable.h"

class AppStore;
class QMenuBar;

// The menu bar, made from the command table: File, Edit (undo to select all, on the
// focused text), View, Workspace, Agent, Go and Help (about). The table's keys are bound
// here. An entry is greyed while its command does not apply (the Edit commands while they
// do not apply to the focused widget); the Go menu lists as many workspaces as there are.
namespace AppCommands {

using Actions = CommandTable::Hooks;

void install(QMenuBar* bar, AppStore& store, Actions actions);

} // namespace AppCommands
