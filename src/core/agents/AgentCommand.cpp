#include "core/agents/AgentCommand.h"

namespace AgentCommand {
namespace {

std::optional<QString> effectiveModel(AgentKind agent, const AgentSettings& settings,
                                      const std::optional<QString>& model)
{
    if (model)
        return model;
    const QString fromSettings = settings.model(agent);
    if (!fromSettings.isEmpty())
        return fromSettings;
    return std::nullopt;
}

QStringList claudeArguments(const QString& prompt, const std::optional<QString>& session,
                            const AgentSettings& settings, bool plan, const std::optional<QString>& model)
{
    QStringList args{QStringLiteral("-p"),
                     QStringLiteral("--output-format"), QStringLiteral("stream-json"),
                     QStringLiteral("--verbose"),
                     QStringLiteral("--append-system-prompt"), systemPrompt,
                     QStringLiteral("--permission-mode")};
    if (plan)
        args << QStringLiteral("plan");
    else if (settings.access == AccessMode::full)
        args << QStringLiteral("bypassPermissions");
    else
        args << QStringLiteral("acceptEdits");
    if (session)
        args << QStringLiteral("--resume") << *session;
    if (model)
        args << QStringLiteral("--model") << *model;
    // After "--", a prompt that begins with "-" (a Markdown list, say) is not taken for an
    // option, nor can a prompt's text switch options on.
    args << QStringLiteral("--") << prompt;
    return args;
}

QStringList codexArguments(const QString& prompt, const std::optional<QString>& session,
                           const AgentSettings& settings, bool plan, const std::optional<QString>& model)
{
    QStringList args{QStringLiteral("exec")};
    if (session)
        args << QStringLiteral("resume");
    args << QStringLiteral("--json") << QStringLiteral("--skip-git-repo-check");
    // No shell sees these, so the quotes around the mode are Codex's own TOML syntax.
    if (plan)
        args << QStringLiteral("-c") << QStringLiteral("sandbox_mode=\"read-only\"");
    else if (settings.access == AccessMode::full)
        args << QStringLiteral("--dangerously-bypass-approvals-and-sandbox");
    else
        args << QStringLiteral("-c") << QStringLiteral("sandbox_mode=\"workspace-write\"");
    if (model)
        args << QStringLiteral("-m") << *model;
    args << QStringLiteral("--");
    if (session)
        args << *session;
    args << (plan ? planPreface + prompt : prompt);
    return args;
}

} // namespace

QStringList arguments(AgentKind agent, const QString& prompt, const std::optional<QString>& session,
                      const AgentSettings& settings, bool plan, const std::optional<QString>& model)
{
    const auto chosen = effectiveModel(agent, settings, model);
    return agent == AgentKind::claude ? claudeArguments(prompt, session, settings, plan, chosen)
                                      : codexArguments(prompt, session, settings, plan, chosen);
}

} // namespace AgentCommand
