#pragma once

#include "core/git/BaseMerge.h"
#include "core/git/FileChange.h"
#include "core/git/GitError.h"
#include "core/shell/Shell.h"
#include "core/shell/ShellResult.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The git command line. Every git command of the application runs through `git` (one
// child process, "git -C <folder> <args…>" in the login environment), so that nothing
// else needs to know how git is started. Coroutine parameters are taken by value.
//
// Values that come from outside (branch names, checkpoint ids) are never passed where git
// could read them as options: a ref beginning with "-" is refused with a GitError.
namespace Git {

// The ref under which each checkpoint commit is kept reachable.
inline constexpr char kCheckpointRefPrefix[] = "refs/quillmere/checkpoints/";
// Author and committer of checkpoint commits.
inline constexpr char kCheckpointName[] = "Quillmere";
inline constexpr char kCheckpointEmail[] = "checkpoints@quillmere.invalid";

// ---- Runner and repository queries ------------------------------------------------------

// Runs git on `dir` with `env` set over the login environment. Never throws.
QCoro::Task<ShellResult> git(QStringList args, QString dir, Environment env = {});

// Runs git and answers its trimmed standard output; a non-zero exit throws GitError with
// the trimmed standard error, or "git <first argument> failed" when that is blank.
QCoro::Task<QString> must(QStringList args, QString dir);

// The message of a failed command: trimmed `stderr`, or "<tool> <subcommand> failed".
QString failureMessage(const QString& stderrText, const QString& fallbackCommand);

// Throws GitError when `ref` could be taken for an option (it begins with "-") or is empty.
void checkRef(const QString& ref, const QString& what);

// Whether a branch name from outside (a link, a pull request, a stored record) holds none
// of ": + * ^ ~ ? [ \", does not begin with "-" and is not empty: such a name can be
// neither an option, nor a refspec (which could force-move another branch), nor a
// revision expression.
bool isPlainBranchName(const QString& name);
// Throws GitError unless `name` is plain and git, asked in `repo`, takes it as a branch
// name unchanged ("check-ref-format --branch": no "..", no "@{-1}", no control characters).
QCoro::Task<void> checkBranchName(QString name, QString repo);

// The queries never throw; they fall back instead.
QCoro::Task<std::optional<QString>> topLevel(QString dir);
QCoro::Task<QString> defaultBranch(QString repo);
QCoro::Task<QStringList> branches(QString repo);
QCoro::Task<bool> hasUncommitted(QString dir);
QCoro::Task<std::optional<QString>> mergeBase(QString dir, QString base);

// The tracked files and the untracked ones that git does not ignore, as worktree-relative
// paths in git's order, exactly as named (no quoting of unusual names; a name may hold a
// line feed). Whatever git printed, whatever its exit status: a folder that is not a
// repository gives the empty list. Never throws.
QCoro::Task<QStringList> listFiles(QString dir);

// "git status --porcelain" of `dir`, trimmed. Unlike hasUncommitted(), it throws GitError
// when git cannot tell (a broken index, say), for callers that must not take that for clean.
QCoro::Task<QString> porcelainStatus(QString dir);

// Clones `address` into the folder `destination` in the login environment; an address that
// begins with "-" is still taken as an address. Throws GitError with git's trimmed words.
QCoro::Task<void> clone(QString address, QString destination);

// ---- Worktrees and whole-tree operations --------------------------------------------------

// Creates `branch` at origin/<base> (after a fetch) or else at the local <base>, checked out
// in a new worktree at `path`; the branch gets no upstream.
QCoro::Task<void> addWorktree(QString repo, QString path, QString branch, QString base);

// Checks the existing `branch` out in a new worktree at `path`. Throws GitError with git's
// words exactly as it wrote them.
QCoro::Task<void> checkoutWorktree(QString repo, QString path, QString branch);

// A pull request's head in a new worktree at `path`, after a fetch from origin whose own
// failure shows only through the worktree step. From a fork, origin's pull/<number>/head is
// fetched into the new local `branch`; otherwise `branch` is the head branch itself: the
// local one as it stands when there is one (the fetch does not move it), else a new one
// tracking origin's. Throws GitError with git's trimmed words.
QCoro::Task<void> addPullRequestWorktree(QString repo, QString path, int number, QString branch, bool fromFork);

// Adds ".context/" to the repository's shared info/exclude once. Never throws.
QCoro::Task<void> excludeContextFolder(QString dir);

// Copies the ignored files named by src's .worktreeinclude (default: .env, .env.*, *.env)
// into dst. Links stay links; modes and times are kept; nothing existing is overwritten.
// Answers the relative paths copied, in git's order. Never throws.
QCoro::Task<QStringList> copyIgnoredFiles(QString src, QString dst);

// The glob patterns of a .worktreeinclude text (the defaults when it names none).
QStringList worktreeIncludePatterns(const std::optional<QString>& fileText);
// Whether `path` (relative, no trailing "/") is named by one of `patterns`.
bool matchesWorktreeInclude(const QString& path, const QStringList& patterns);

// Throws GitError only when the worktree folder survives a failed removal.
QCoro::Task<void> removeWorktree(QString repo, QString path);

QCoro::Task<void> commitAll(QString dir, QString message);
QCoro::Task<void> push(QString dir, QString branch);
QCoro::Task<void> discardAll(QString dir);

// Commits every uncommitted change with `message` (a clean tree: no commit), then, when
// `push`, pushes `branch` to origin with an upstream. A status git cannot give is a
// GitError, so nothing is pushed without the work. Throws GitError from the first failing
// step; the steps before it stay done.
QCoro::Task<void> commitAllAndPush(QString dir, QString message, QString branch, bool push = true);

// Fetches `base` from origin (a failed fetch only leaves a trace) and merges origin/<base>
// into the worktree, unless it has uncommitted changes. A merge that stops is left as git
// left it, for someone to finish. Throws GitError only for an option-like or empty `base`.
QCoro::Task<BaseMerge> mergeFromOrigin(QString dir, QString base);

// ---- Changes and diffs -----------------------------------------------------------------

// Every file changed from the merge base with `base` to the disk, untracked files
// included, sorted by path. Never throws.
QCoro::Task<QList<FileChange>> changes(QString dir, QString base);

// The new path of a numstat rename path ("src/{old => new}/f" → "src/new/f").
QString renamedTarget(const QString& numstatPath);

// The unified diff of one file against the merge base (untracked: against /dev/null).
QCoro::Task<QString> diff(QString dir, QString base, FileChange file);

// Lines as git counts them: line feeds, plus one for a last line without one. Binary
// content (invalid UTF-8 or a NUL byte) counts 0.
qint64 countLines(const QByteArray& content);

// ---- Checkpoints --------------------------------------------------------------------------

// Snapshots the working tree (all that git does not ignore) as a commit whose parent is
// HEAD, without touching HEAD, the branch, the index or the files. None on any failure.
QCoro::Task<std::optional<QString>> checkpoint(QString dir);

// Puts the branch back to the checkpoint's parent and the files to the checkpoint's
// content, left uncommitted. Throws GitError from the first failing step.
QCoro::Task<void> restore(QString dir, QString checkpointId);

// A full commit id: 40 or 64 hexadecimal characters.
bool isCommitId(const QString& id);

} // namespace Git
