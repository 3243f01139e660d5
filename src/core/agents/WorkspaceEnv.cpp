/*
 * Adds a workspace's variables to an environment; the coroutine only fetches the login environment
 * and leaves the insertions to the synchronous overload.
 */
#include "core/agents/WorkspaceEnv.h"

#include "core/shell/Shell.h"

using namespace Qt::StringLiterals;

namespace WorkspaceEnv {

QCoro::Task<Environment> variables(Workspace workspace, Repo repo)
{
    Environment login = co_await Shell::loginEnvironment();
    co_return variables(workspace, repo, std::move(login));
}

Environment variables(const Workspace& workspace, const Repo& repo, Environment base)
{
    base.insert(u"QUILLMERE_WORKSPACE_NAME"_s, workspace.name);
    base.insert(u"QUILLMERE_WORKSPACE_PATH"_s, workspace.path);
    base.insert(u"QUILLMERE_ROOT_PATH"_s, repo.path);
    base.insert(u"QUILLMERE_DEFAULT_BRANCH"_s, workspace.baseBranch);
    base.insert(u"QUILLMERE_IS_LOCAL"_s, u"1"_s);
    if (workspace.port) {
        const QString port = QString::number(*workspace.port);
        base.insert(u"QUILLMERE_PORT"_s, port);
        // With port 4000, QUILLMERE_PORT becomes 4000 in any case, but a PORT already in the base
        // environment, say 3000, stays.
        if (!base.contains(u"PORT"_s))
            base.insert(u"PORT"_s, port);
    }
    return base;
}

} // namespace WorkspaceEnv
