#pragma once

#include <QByteArray>
#include <QString>

// What a worktree's changes against its base were computed from, read from the files git
// keeps and the worktree's own entries without running git: HEAD and the refs it and the
// base branch point at, the index's identity, and the latest status change (ctime) of any
// entry outside the git folder with the number of entries. Any edit, creation, removal or
// rename of a file moves the last two: a ctime cannot be set back by touching a file.
// Empty when the folder is not a worktree that can be read, or changed in the last seconds
// (a later change could carry the same ctime): such a stamp never matches.
// A walk of the whole worktree: call it off the GUI thread.
namespace WorktreeStamp {

QByteArray of(const QString& dir, const QString& base);

} // namespace WorktreeStamp
