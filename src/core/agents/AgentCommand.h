#pragma once

#include "core/agents/AgentSettings.h"
#include "shared/models/AgentKind.h"

#include <QString>
#include <QStringList>

#include <optional>

// The argument list of one agent turn. The arguments are passed to the program directly,
// never through a shell, so nothing in them needs quoting; the session id and the prompt
// come last, after "--", so that neither can be read as an option.
namespace AgentCommand {

// Appended to Claude Code's own system prompt on every turn.
extern const QString systemPrompt;

// Put in front of a Codex prompt in plan mode; Claude Code has a permission mode for it.
extern const QString planPreface;

// The arguments, without the program. `session` resumes that conversation; `model` is the
// chat's own choice and wins over the settings' model of the agent.
QStringList arguments(AgentKind agent, const QString& prompt, const std::optional<QString>& session,
                      const AgentSettings& settings, bool plan, const std::optional<QString>& model);

} // namespace AgentCommand
