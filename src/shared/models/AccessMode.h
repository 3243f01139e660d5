#pragma once

#include "shared/models/RawEnum.h"

// How much the agents may do without asking: edit files only, or everything.
enum class AccessMode { edits, full };

template <>
struct RawEnumTable<AccessMode> {
    static constexpr std::array<std::pair<AccessMode, const char*>, 2> cases{{
        {AccessMode::edits, "edits"},
        {AccessMode::full, "full"},
    }};
};
