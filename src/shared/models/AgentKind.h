#pragma once

#include "shared/models/RawEnum.h"

// The agent program a chat talks to.
enum class AgentKind { claude, codex };

template <>
struct RawEnumTable<AgentKind> {
    static constexpr std::array<std::pair<AgentKind, const char*>, 2> cases{{
        {AgentKind::claude, "claude"},
        {AgentKind::codex, "codex"},
    }};
};

// The agent's name as the user reads it.
inline QString agentDisplayName(AgentKind agent)
{
    using namespace Qt::StringLiterals;
    return agent == AgentKind::codex ? u"Codex"_s : u"Claude Code"_s;
}
