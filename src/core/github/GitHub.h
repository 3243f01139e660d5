#pragma once

#include "core/github/Check.h"
#include "core/github/ListItem.h"
#include "core/github/PullRequest.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// GitHub through the user's own `gh` program, always run in a repository or worktree folder
// so that gh works on that folder's repository. Every failure is a GitError whose message
// is ready to show: gh's trimmed standard error, or a sentence of our own.
namespace GitHub {

// Runs gh with the arguments in the folder and gives its standard output unchanged.
QCoro::Task<QString> run(QStringList arguments, QString folder);

// Whether gh is on the login search path, answered at once: an action that needs it says
// so before it starts anything.
bool isInstalled();

// Up to 40 open pull requests. Unreadable output gives an empty list; one whose head or
// base branch begins with "-" is left out, as git would read such a name as an option.
QCoro::Task<QList<ListItem>> openPullRequests(QString folder);

// Up to 40 open issues; unreadable output gives an empty list.
QCoro::Task<QList<ListItem>> openIssues(QString folder);

// The pull request of a branch, or none when the branch has none.
QCoro::Task<std::optional<PullRequest>> pullRequest(QString branch, QString folder);

// Reads the object that `gh pr view --json …` prints; never fails.
PullRequest parsePR(const QJsonObject& object);

// Merges with "merge", "squash" or "rebase"; any other method is refused before gh runs.
QCoro::Task<> merge(int number, QString method, QString folder);

// Marks a draft ready for review.
QCoro::Task<> markReady(int number, QString folder);

// Runs the failed jobs of a GitHub Actions run again.
QCoro::Task<> rerunFailed(QString runID, QString folder);

// The log of a GitHub Actions run's failed jobs, as gh prints it.
QCoro::Task<QString> failedRunLog(QString runID, QString folder);

// Commits whatever is uncommitted in the worktree `folder` with `commitMessage`, pushes
// `head` to origin and opens its pull request into `base` ("gh pr create --fill"). Answers
// the address gh printed (see PullRequestOutput), also that of a pull request that already
// existed; gh's exit status is not consulted. Throws GitError from the commit or the push,
// or with gh's standard error (else "gh pr create failed") when it printed no address.
QCoro::Task<QString> createPullRequest(QString folder, QString base, QString head, QString commitMessage);

// The pull request's reviews, conversation comments and inline comments as one text for
// the agent; empty when there are none. Only a failure of the first gh command is raised.
QCoro::Task<QString> reviewFeedback(int number, QString folder);

} // namespace GitHub
