#include "core/agents/AgentAuth.h"

#include "core/agents/AgentSettings.h"
#include "core/shell/Shell.h"
#include "shared/cloud/CloudConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace AgentAuth {
namespace {

QCoro::Task<QString> programPath(AgentKind agent)
{
    const auto found = co_await AgentSettings::current().executable(agent);
    co_return found.value_or(rawValue(agent));
}

const QString withoutApiKey = QStringLiteral("env -u ANTHROPIC_API_KEY ");

} // namespace

QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QCoro::Task<AgentStatus> status(AgentKind agent)
{
    const AgentSettings settings = AgentSettings::current();
    const auto program = co_await settings.executable(agent);
    if (!program)
        co_return AgentStatus::notInstalled();

    Environment env = co_await Shell::loginEnvironment();
    if (agent == AgentKind::claude && !settings.claudeUsesAPIKey)
        env.remove(QStringLiteral("ANTHROPIC_API_KEY"));
    const QStringList args = agent == AgentKind::claude
                                 ? QStringList{QStringLiteral("auth"), QStringLiteral("status")}
                                 : QStringList{QStringLiteral("login"), QStringLiteral("status")};
    const ShellResult result = co_await Shell::run(*program, args, std::nullopt, env);
    co_return agent == AgentKind::claude ? claudeStatus(result) : codexStatus(result);
}

AgentStatus claudeStatus(const ShellResult& result)
{
    // The exit status says nothing: "auth status" exits 1 whenever nobody is signed in.
    const QJsonDocument doc = QJsonDocument::fromJson(result.stdout.toUtf8());
    const QJsonObject answer = doc.object();
    const QJsonValue loggedIn = answer.value(QStringLiteral("loggedIn"));
    if (!doc.isObject() || !loggedIn.isBool() || !loggedIn.toBool())
        return AgentStatus::notSignedIn();
    const QJsonValue method = answer.value(QStringLiteral("authMethod"));
    const QString name = method.isString() ? method.toString() : QString();
    if (name == claudeSubscriptionMethod)
        return AgentStatus::signedInWith(QStringLiteral("Signed in with your Claude plan"));
    return AgentStatus::signedInWith(QStringLiteral("Signed in (") + name + QLatin1Char(')'));
}

AgentStatus codexStatus(const ShellResult& result)
{
    // Codex writes its answer to standard error.
    const QString text = QLocale().toLower((result.stdout + result.stderr).trimmed());
    // A key saved with "codex login --with-api-key" reads "API key configured - sk-…",
    // without the words "logged in".
    const bool apiKey = text.contains(QLatin1String("api key configured"));
    const bool loggedIn = apiKey
        || (text.contains(QLatin1String("logged in")) && !text.contains(QLatin1String("not logged in")));
    if (!result.succeeded() || !loggedIn)
        return AgentStatus::notSignedIn();
    if (!apiKey && text.contains(QLatin1String("chatgpt")))
        return AgentStatus::signedInWith(QStringLiteral("Signed in with your ChatGPT plan"));
    return AgentStatus::signedInWith(QStringLiteral("Signed in with an API key"));
}

QString installCommand(AgentKind agent)
{
    static const QString claude = QStringLiteral(
        "curl -fsSL --proto '=https' --tlsv1.2 https://claude.ai/install.sh | bash");
    // A global install into the system prefix needs root with the distribution's Node;
    // ~/.local/bin is on the login PATH the app builds.
    static const QString codex = QStringLiteral("npm install -g --prefix ~/.local @openai/codex");
    return agent == AgentKind::claude ? claude : codex;
}

QString installTitle(AgentKind agent) { return u"Install "_s + agentDisplayName(agent); }

QString signInTitle(AgentKind agent) { return u"Sign in to "_s + agentDisplayName(agent); }

QString connectTitle(AgentKind agent)
{
    return u"Connect "_s + agentDisplayName(agent) + u" to Quillmere"_s;
}

QString signInCommand(AgentKind agent, const QString& program)
{
    const QString exe = shellQuoted(program);
    if (agent == AgentKind::claude)
        return withoutApiKey + exe + QStringLiteral(" auth login");
    return exe + QStringLiteral(" login");
}

QString connectCommand(AgentKind agent, const QString& program, const QString& url)
{
    const QString exe = shellQuoted(program);
    const QString address = shellQuoted(url);
    if (agent == AgentKind::claude) {
        return withoutApiKey + exe + QStringLiteral(" mcp add --scope user --transport http quillmere ")
            + address + QStringLiteral("\necho\n"
                                       "echo \"Now run /mcp in Claude Code, pick quillmere and sign in to Quillmere.\"\n")
            + withoutApiKey + exe;
    }
    return exe + QStringLiteral(" mcp add quillmere --url ") + address + QLatin1Char('\n') + exe
        + QStringLiteral(" mcp login quillmere");
}

void install(AgentKind agent)
{
    Shell::openInTerminal(installCommand(agent), installTitle(agent));
}

QCoro::Task<> signIn(AgentKind agent)
{
    const QString program = co_await programPath(agent);
    Shell::openInTerminal(signInCommand(agent, program), signInTitle(agent));
}

QCoro::Task<> connectQuillmere(AgentKind agent)
{
    const QString program = co_await programPath(agent);
    Shell::openInTerminal(connectCommand(agent, program, CloudConfig::mcp().toString()),
                          connectTitle(agent));
}

} // namespace AgentAuth
