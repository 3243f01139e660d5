/*
 * Reads the agent choices from the user defaults into a plain value, and derives an agent's model,
 * program and environment from it. The members that return tasks hand copies to coroutines in the
 * anonymous namespace, so a suspended lookup does not depend on the caller's object. Of the two
 * environment() overloads, the asynchronous one only fetches the login environment, and the other
 * makes the changes.
 */
#include "core/agents/AgentSettings.h"

#include "core/agents/AgentsLog.h"
#include "core/agents/WorkspaceEnv.h"
#include "core/shell/Shell.h"
#include "platform/UserDefaults.h"

using namespace Qt::StringLiterals;

// These are the stored names: if one changes, from() no longer finds what was saved under the old
// one.
const QString AgentSettings::accessKey = u"accessMode"_s;
const QString AgentSettings::claudeModelKey = u"claudeModel"_s;
const QString AgentSettings::codexModelKey = u"codexModel"_s;
const QString AgentSettings::claudeUsesAPIKeyKey = u"claudeUsesAPIKey"_s;
const QString AgentSettings::claudePathKey = u"claudePath"_s;
const QString AgentSettings::codexPathKey = u"codexPath"_s;

namespace {

QCoro::Task<std::optional<QString>> findExecutable(AgentSettings settings, AgentKind agent)
{
    // Exactly the configured path: no tilde, no search, and any file the user may execute.
    const QString configured = agent == AgentKind::claude ? settings.claudePath : settings.codexPath;
    if (Environment::isExecutableFile(configured))
        co_return configured;
    // An empty path is the normal case and goes to the PATH lookup silently; only a configured
    // path that cannot be used is worth a warning.
    if (!configured.isEmpty())
        qCWarning(lcAgents) << "The configured" << rawValue(agent) << "program" << configured
                            << "is not an executable file; looking on the PATH instead";
    co_return co_await Shell::which(rawValue(agent));
}

// The parameters are values because they are used after the await, when references to a caller's
// objects might dangle.
QCoro::Task<Environment> agentEnvironment(AgentSettings settings, AgentKind agent, Workspace workspace, Repo repo)
{
    const Environment login = co_await Shell::loginEnvironment();
    co_return settings.environment(agent, workspace, repo, login);
}

} // namespace

AgentSettings AgentSettings::current() { return from(UserDefaults::standard()); }

AgentSettings AgentSettings::from(const UserDefaults& defaults)
{
    AgentSettings s;
    s.access = defaults.stringValue(accessKey) == u"edits"_s ? AccessMode::edits : AccessMode::full;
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

QCoro::Task<Environment> AgentSettings::environment(AgentKind agent, Workspace workspace, Repo repo) const
{
    return agentEnvironment(*this, agent, std::move(workspace), std::move(repo));
}

Environment AgentSettings::environment(AgentKind agent, const Workspace& workspace, const Repo& repo,
                                       const Environment& login) const
{
    // The workspace's variables go in first, so the removals and TERM below have the last word
    // over whatever the login environment brought along.
    Environment env = WorkspaceEnv::variables(workspace, repo, login);
    if (agent == AgentKind::claude && !claudeUsesAPIKey)
        env.remove(u"ANTHROPIC_API_KEY"_s);
    // Set inside a Claude Code session; a Claude Code started with it refuses to run.
    env.remove(u"CLAUDECODE"_s);
    // Programs that heed TERM take "dumb" to mean no colours or cursor movement, which keeps
    // escape sequences out of their output.
    env.insert(u"TERM"_s, u"dumb"_s);
    return env;
}
