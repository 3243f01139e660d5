#pragma once

#include "shared/models/AgentKind.h"

#include <QStringList>

// The model names the composer's model menu offers for an agent.
namespace ModelPresets {

// The presets ("opus", "sonnet", "haiku" for Claude Code; none for Codex), preceded by
// the name stored in the settings ("claudeModel" / "codexModel") when that is set and
// not already one of them (compared exactly). The settings are read at each call.
QStringList models(AgentKind agent);

} // namespace ModelPresets
