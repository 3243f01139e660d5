#include "core/agents/AgentSettings.h"

#include "core/agents/WorkspaceEnv.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>

namespace {

QCoro::Task<std::optional<QString>> findExecutable(AgentSettings settings, AgentKind agent)
{
    const QString configured = agent == AgentKind::claude ? settings.claudePath : settings.codexPath;
    if (!configured.isEmpty()) {
        const QFileInfo info(configured);
        if (info.isFile() && info.isExecutable())
            co_return configured;
    }
    co_return co_await Shell::which(rawValue(agent));
}

QCoro::Task<Shell::Environment> agentEnvironment(AgentSettings settings, AgentKind agent,
                                                 Workspace workspace, Repo repo)
{
    const Shell::Environment login = co_await Shell::loginEnvironment();
    co_return settings.environment(agent, workspace, repo, login);
}

} // namespace

AgentSettings AgentSettings::current() { return from(UserDefaults::standard()); }

AgentSettings AgentSettings::from(const UserDefaults& defaults)
{
    AgentSettings s;
    s.access = defaults.stringValue(accessKey) == QLatin1String("edits") ? AccessMode::edits
                                                                         : AccessMode::full;
    s.claudeModel = defaults.stringValue(claudeModelKey);
    s.codexModel = defaults.stringValue(codexModelKey);
    s.claudeUsesAPIKey = defaults.boolValue(claudeUsesAPIKeyKey, false);
    s.claudePath = defaults.stringValue(claudePathKey);
    s.codexPath = defaults.stringValue(codexPathKey);
    return s;
}

QString AgentSettings::model(AgentKind agent) const
{
    return agent == AgentKind::claude ? claudeModel : codexModel;
}

QCoro::Task<std::optional<QString>> AgentSettings::executable(AgentKind agent) const
{
    // The coroutine gets its own copy: a caller may ask a temporary.
    return findExecutable(*this, agent);
}

QCoro::Task<Shell::Environment> AgentSettings::environment(AgentKind agent, Workspace workspace,
                                                          Repo repo) const
{
    return agentEnvironment(*this, agent, std::move(workspace), std::move(repo));
}

Shell::Environment AgentSettings::environment(AgentKind agent, const Workspace& workspace,
                                              const Repo& repo, const Shell::Environment& login) const
{
    Shell::Environment env = WorkspaceEnv::variables(workspace, repo, login);
    if (agent == AgentKind::claude && !claudeUsesAPIKey)
        env.remove(QStringLiteral("ANTHROPIC_API_KEY"));
    // Set inside a Claude Code session; a Claude Code started with it refuses to run.
    env.remove(QStringLiteral("CLAUDECODE"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    return env;
}
