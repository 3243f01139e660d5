/*
 * Works out whether an agent is signed in, and builds and opens the terminal commands that
 * install, sign in or connect it. For the state, status() finds the program, prepares an
 * environment, runs the agent's status command and passes the captured result to claudeStatus() or
 * codexStatus(), which do nothing but read it. The terminal actions are split the same way: one
 * function builds the command text, another opens a terminal with it. That text is read by a
 * shell, so program paths and addresses go through shellQuoted(), while the status arguments are a
 * plain list and need no quoting.
 */
#include "core/agents/AgentAuth.h"

#include "core/agents/AgentSettings.h"
#include "core/shell/Shell.h"
#include "shared/cloud/CloudConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace AgentAuth {

const QString claudeSubscriptionMethod = u"claude.ai"_s;
namespace {

// Falls back to the bare name when no program is found, so the terminal still opens and its shell
// looks the name up or prints its own error.
QCoro::Task<QString> programPath(AgentKind agent)
{
    const auto found = co_await AgentSettings::current().executable(agent);
    co_return found.value_or(rawValue(agent));
}

// Unsets the variable for the one command that follows, leaving the terminal's shell as it was.
// The trailing space lets the quoted program be appended directly.
const QString withoutApiKey = u"env -u ANTHROPIC_API_KEY "_s;

} // namespace

QString shellQuoted(const QString& text)
{
    QString quoted = text;
    // The quote is closed, an escaped one is written, and the quote is opened again: it's becomes
    // 'it'\''s'. Empty text becomes '', which still counts as one word.
    quoted.replace(u'\'', u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}

QCoro::Task<AgentStatus> status(AgentKind agent)
{
    // One snapshot serves the program lookup and the API key choice, so a settings change during
    // the awaits cannot mix old and new values.
    const AgentSettings settings = AgentSettings::current();
    const auto program = co_await settings.executable(agent);
    if (!program)
        co_return AgentStatus::notInstalled();

    // The key is removed under the same condition as in AgentSettings::environment(), so the probe
    // sees the credentials that a turn would use.
    Environment env = co_await Shell::loginEnvironment();
    if (agent == AgentKind::claude && !settings.claudeUsesAPIKey)
        env.remove(u"ANTHROPIC_API_KEY"_s);
    const QStringList args = agent == AgentKind::claude
                                 ? QStringList{u"auth"_s, u"status"_s}
                                 : QStringList{u"login"_s, u"status"_s};
    const ShellResult result = co_await Shell::run(*program, args, std::nullopt, env);
    co_return agent == AgentKind::claude ? claudeStatus(result) : codexStatus(result);
}

AgentStatus claudeStatus(const ShellResult& result)
{
    // The exit status says nothing: "auth status" exits 1 whenever nobody is signed in.
    const QJsonDocument doc = QJsonDocument::fromJson(result.stdout.toUtf8());
    // Output that is not JSON gives a null document, whose object() is empty, so the lookup needs
    // no earlier check. The test below then turns it into "not signed in".
    const QJsonObject answer = doc.object();
    const QJsonValue loggedIn = answer.value(u"loggedIn"_s);
    if (!doc.isObject() || !loggedIn.isBool() || !loggedIn.toBool())
        return AgentStatus::notSignedIn();
    const QJsonValue method = answer.value(u"authMethod"_s);
    const QString name = method.isString() ? method.toString() : QString();
    if (name == claudeSubscriptionMethod)
        return AgentStatus::signedInWith(u"Signed in with your Claude plan"_s);
    return AgentStatus::signedInWith(u"Signed in ("_s + name + u')');
}

AgentStatus codexStatus(const ShellResult& result)
{
    // Codex writes its answer to standard error.
    const QString text = QLocale().toLower((result.stdout + result.stderr).trimmed());
    // A key saved with "codex login --with-api-key" reads "API key configured - sk-…",
    // without the words "logged in".
    const bool apiKey = text.contains(u"api key configured"_s);
    // "not logged in" contains "logged in", so the negative form has to be ruled out separately.
    const bool loggedIn = apiKey
        || (text.contains(u"logged in"_s) && !text.contains(u"not logged in"_s));
    // Here the exit status counts, unlike in claudeStatus(): a failed command means not signed in,
    // whatever it printed.
    if (!result.succeeded() || !loggedIn)
        return AgentStatus::notSignedIn();
    if (!apiKey && text.contains(u"chatgpt"_s))
        return AgentStatus::signedInWith(u"Signed in with your ChatGPT plan"_s);
    return AgentStatus::signedInWith(u"Signed in with an API key"_s);
}

QString installCommand(AgentKind agent)
{
    // With -f, curl fails on an HTTP error instead of piping the error page into bash; --proto
    // '=https' also binds the redirects that -L follows.
    static const QString claude =
        u"curl -fsSL --proto '=https' --tlsv1.2 https://claude.ai/install.sh | bash"_s;
    // A global install into the system prefix needs root with the distribution's Node;
    // ~/.local/bin is on the login PATH the app builds.
    static const QString codex = u"npm install -g --prefix ~/.local @openai/codex"_s;
    return agent == AgentKind::claude ? claude : codex;
}

QString installTitle(AgentKind agent) { return u"Install "_s + agentDisplayName(agent); }

QString signInTitle(AgentKind agent) { return u"Sign in to "_s + agentDisplayName(agent); }

QString connectTitle(AgentKind agent)
{
    return u"Connect "_s + agentDisplayName(agent) + u" to Quillmere"_s;
}

// For /opt/claude the result is env -u ANTHROPIC_API_KEY '/opt/claude' auth login; for /opt/codex
// it is '/opt/codex' login.
QString signInCommand(AgentKind agent, const QString& program)
{
    const QString exe = shellQuoted(program);
    if (agent == AgentKind::claude)
        return withoutApiKey + exe + u" auth login"_s;
    return exe + u" login"_s;
}

// Returns a small script of several lines. Newlines rather than && separate the steps, so a later
// step runs even when the one before it failed. The Claude script ends by starting the program
// itself, because its sign-in happens inside the session; Codex has a login command for it.
QString connectCommand(AgentKind agent, const QString& program, const QString& url)
{
    const QString exe = shellQuoted(program);
    const QString address = shellQuoted(url);
    if (agent == AgentKind::claude) {
        return withoutApiKey + exe + u" mcp add --scope user --transport http quillmere "_s
            + address + u"\necho\n"
                        u"echo \"Now run /mcp in Claude Code, pick quillmere and sign in to Quillmere.\"\n"_s
            + withoutApiKey + exe;
    }
    return exe + u" mcp add quillmere --url "_s + address + u'\n' + exe
        + u" mcp login quillmere"_s;
}

void install(AgentKind agent)
{
    Shell::openInTerminal(installCommand(agent), installTitle(agent));
}

QCoro::Task<> signIn(AgentKind agent)
{
    // The terminal opens only after this lookup has finished. `agent` is a value parameter, so it
    // is still valid when the coroutine resumes.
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
