#pragma once

#include "platform/Environment.h"
#include "shared/models/Repo.h"
#include "shared/models/Workspace.h"

#include <QCoroTask>

// The environment of everything started inside a workspace: agents, setup, archive and
// run scripts, and the inspector's terminal.
namespace WorkspaceEnv {

// The login environment with the QUILLMERE_* variables of the workspace, and PORT when
// the workspace has a port and the login environment defines none.
QCoro::Task<Environment> variables(Workspace workspace, Repo repo);
// The same, built on a given base environment.
Environment variables(const Workspace& workspace, const Repo& repo, Environment base);

} // namespace WorkspaceEnv
