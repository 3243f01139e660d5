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
