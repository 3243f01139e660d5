/*
 * Defines four workspace states and the table pairing each with its string; a new state needs an
 * enumerator, a row and a larger array size.
 */
#pragma once

#include "shared/models/RawEnum.h"

// The board state a user gives a workspace.
enum class WorkspaceStatus { backlog, inProgress, inReview, done };

template <>
struct RawEnumTable<WorkspaceStatus> {
    static constexpr std::array<std::pair<WorkspaceStatus, const char*>, 4> cases{{
        {WorkspaceStatus::backlog, "backlog"},
        {WorkspaceStatus::inProgress, "inProgress"},
        {WorkspaceStatus::inReview, "inReview"},
        {WorkspaceStatus::done, "done"},
    }};
};
