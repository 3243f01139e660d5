#pragma once

#include "shared/models/AgentKind.h"
#include "shared/models/Repo.h"

#include <optional>

class AppStore;

// Where the "New Workspace" command (palette and File menu) makes its workspace: in the
// selected workspace's repository with that workspace's agent; without a selection (or
// when its repository is gone) in the first repository, with Claude Code unless a
// workspace is selected. It deliberately ignores the "defaultAgent" setting, which only
// the sidebar's row and the new-workspace sheet follow.
struct NewWorkspaceTarget {
    Repo repo;
    AgentKind agent = AgentKind::claude;

    // None when there is no repository at all.
    static std::optional<NewWorkspaceTarget> resolve(const AppStore& store);

    // The agent that the "defaultAgent" setting names: exactly "codex" gives Codex,
    // anything else, or nothing, Claude Code.
    static AgentKind defaultAgent();
};
