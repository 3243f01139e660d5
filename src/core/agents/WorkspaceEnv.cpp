#include "core/agents/WorkspaceEnv.h"

namespace WorkspaceEnv {

QCoro::Task<Shell::Environment> variables(Workspace workspace, Repo repo)
{
    Shell::Environment login = co_await Shell::loginEnvironment();
    co_return variables(workspace, repo, std::move(login));
}

Shell::Environment variables(const Workspace& workspace, const Repo& repo, Shell::Environment base)
{
    base.insert(QStringLiteral("QUILLMERE_WORKSPACE_NAME"), workspace.name);
    base.insert(QStringLiteral("QUILLMERE_WORKSPACE_PATH"), workspace.path);
    base.insert(QStringLiteral("QUILLMERE_ROOT_PATH"), repo.path);
    base.insert(QStringLiteral("QUILLMERE_DEFAULT_BRANCH"), workspace.baseBranch);
    base.insert(QStringLiteral("QUILLMERE_IS_LOCAL"), QStringLiteral("1"));
    if (workspace.port) {
        const QString port = QString::number(*workspace.port);
        base.insert(QStringLiteral("QUILLMERE_PORT"), port);
        if (!base.contains(QStringLiteral("PORT")))
            base.insert(QStringLiteral("PORT"), port);
    }
    return base;
}

} // namespace WorkspaceEnv
