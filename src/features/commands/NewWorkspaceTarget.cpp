/*
 * Picks the repository and agent for a new workspace from the store's selection and, separately,
 * reads the default agent from the user's settings.
 */
#include "features/commands/NewWorkspaceTarget.h"

#include "core/appstore/AppStore.h"
#include "platform/UserDefaults.h"

using namespace Qt::StringLiterals;

std::optional<NewWorkspaceTarget> NewWorkspaceTarget::resolve(const AppStore& store)
{
    const std::optional<Workspace> selected = store.workspace(store.selection());
    std::optional<Repo> repo = selected ? store.repo(selected->repoID) : std::nullopt;
    if (!repo && !store.repos().isEmpty())
        repo = store.repos().first();
    // Still empty only when the store has no repositories, so the dereference below always finds a
    // value.
    if (!repo)
        return std::nullopt;
    return NewWorkspaceTarget{*repo, selected ? selected->agent : AgentKind::claude};
}

AgentKind NewWorkspaceTarget::defaultAgent()
{
    return UserDefaults::standard().stringValue(u"defaultAgent"_s) == u"codex"_s ? AgentKind::codex
                                                                                 : AgentKind::claude;
}
