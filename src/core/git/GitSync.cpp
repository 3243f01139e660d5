// A worktree's branch and origin brought together: the work committed and pushed, the
// base branch merged in.
#include "core/git/Git.h"

#include "core/git/GitLog.h"
#include "core/git/GitText.h"
#include "shared/text/Text.h"

using namespace Qt::StringLiterals;

namespace Git {

QCoro::Task<void> commitAllAndPush(QString dir, QString message, QString branch, bool push)
{
    // A status git cannot give is a failure, not a clean tree: nothing may look saved, or
    // be pushed, without the work.
    const QString changes = co_await porcelainStatus(dir);
    if (!changes.isEmpty())
        co_await commitAll(dir, message);
    if (push)
        co_await Git::push(dir, branch);
}

QCoro::Task<BaseMerge> mergeFromOrigin(QString dir, QString base)
{
    // A name beginning with "-" would reach fetch and merge as an option.
    checkRef(base, u"base branch"_s);
    // The runner keeps a remote that asks for credentials from waiting on a prompt nobody
    // sees; without the fetch the merge takes the remote-tracking branch as it is.
    const ShellResult fetched = co_await git(GitText::args("fetch", "--quiet", "origin", base), dir);
    if (!fetched.succeeded())
        qCWarning(lcGit) << "fetching" << base << "failed:" << Text::trimWhitespace(fetched.stderr);

    const bool dirty = co_await hasUncommitted(dir);
    if (dirty)
        co_return BaseMerge{BaseMerge::Result::uncommitted, {}};
    const ShellResult merged = co_await git(GitText::args("merge", "--no-edit", u"origin/"_s + base), dir);
    if (merged.succeeded())
        co_return BaseMerge{BaseMerge::Result::merged, {}};
    const ShellResult unmerged = co_await git(GitText::args("diff", "--name-only", "--diff-filter=U"), dir);
    co_return BaseMerge{BaseMerge::Result::stopped, GitText::outputLines(unmerged.stdout)};
}

} // namespace Git
