#pragma once

#include <QStringList>

// What merging origin's copy of the base branch into a worktree came to.
struct BaseMerge {
    enum class Result {
        merged,      // the merge went through, or there was nothing to merge
        uncommitted, // not tried: the worktree has uncommitted changes
        stopped,     // git stopped: conflicts, or a base that origin does not have
    };
    Result result = Result::merged;
    // The paths git left unmerged when it stopped, as it lists them.
    QStringList conflicts;
};
