/*
 * Builds the argument list of one agent turn without running anything. arguments() settles the
 * model first, then one of two builders translates the same session, access mode, plan flag and
 * model into that agent's own options. Both test the plan flag before the access mode, so full
 * access does not override a plan turn.
 */
#include "core/agents/AgentCommand.h"

using namespace Qt::StringLiterals;

namespace AgentCommand {

// Adjacent literals are joined without a separator, so each piece but the last ends in a space.
const QString systemPrompt =
    u"You are working in a Quillmere workspace: a git worktree on its own branch. Stay on this "
    u"branch and in this directory. Don't push, open pull requests or merge unless asked; the "
    u"user does that from Quillmere."_s;
// The blank line at the end keeps this instruction apart from the user's prompt.
const QString planPreface =
    u"Plan only: investigate and propose a step-by-step plan. Don't change any files.\n\n"_s;
namespace {

std::optional<QString> effectiveModel(AgentKind agent, const AgentSettings& settings,
                                      const std::optional<QString>& model)
{
    if (model)
        return model;
    // An empty setting becomes nullopt, so that the builders leave the model option out instead of
    // passing an empty name.
    const QString fromSettings = settings.model(agent);
    if (!fromSettings.isEmpty())
        return fromSettings;
    return std::nullopt;
}

QStringList claudeArguments(const QString& prompt, const std::optional<QString>& session,
                            const AgentSettings& settings, bool plan, const std::optional<QString>& model)
{
    // The list ends with an option that still lacks its value, so exactly one mode must be
    // appended next, before anything else.
    QStringList args{u"-p"_s,
                     u"--output-format"_s, u"stream-json"_s,
                     u"--verbose"_s,
                     u"--append-system-prompt"_s, systemPrompt,
                     u"--permission-mode"_s};
    if (plan)
        args << u"plan"_s;
    else if (settings.access == AccessMode::full)
        args << u"bypassPermissions"_s;
    else
        args << u"acceptEdits"_s;
    // The session is an option's value here and goes before the "--"; in codexArguments() it is a
    // positional argument after it.
    if (session)
        args << u"--resume"_s << *session;
    if (model)
        args << u"--model"_s << *model;
    // After "--", a prompt that begins with "-" (a Markdown list, say) is not taken for an
    // option, nor can a prompt's text switch options on.
    args << u"--"_s << prompt;
    return args;
}

QStringList codexArguments(const QString& prompt, const std::optional<QString>& session,
                           const AgentSettings& settings, bool plan, const std::optional<QString>& model)
{
    // "resume" is a subcommand of "exec" and has to precede the options. With session abc, edits
    // access, no model and the prompt hi, the list is: exec resume --json --skip-git-repo-check -c
    // sandbox_mode="workspace-write" -- abc hi.
    QStringList args{u"exec"_s};
    if (session)
        args << u"resume"_s;
    args << u"--json"_s << u"--skip-git-repo-check"_s;
    // No shell sees these, so the quotes around the mode are Codex's own TOML syntax.
    if (plan)
        args << u"-c"_s << u"sandbox_mode=\"read-only\""_s;
    else if (settings.access == AccessMode::full)
        args << u"--dangerously-bypass-approvals-and-sandbox"_s;
    else
        args << u"-c"_s << u"sandbox_mode=\"workspace-write\""_s;
    if (model)
        args << u"-m"_s << *model;
    args << u"--"_s;
    if (session)
        args << *session;
    // The read-only sandbox only blocks writes; the preface is what asks for a plan.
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
