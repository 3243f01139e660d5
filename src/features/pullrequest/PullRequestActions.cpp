/*
 * Carries out the panel's actions as coroutines that follow one pattern: set the busy text, await
 * git or GitHub, report a failure on the panel, then clear the busy text. Results go two ways: the
 * panel gets errors and fresh readings, while the store gets prompts for the agent, change bumps
 * and the final status. Panel and store are held by QPointer and tested after each wait, since
 * either may be gone by then. Actions that change the pull request itself finish by reloading it.
 */
#include "features/pullrequest/PullRequestActions.h"

#include "core/appstore/AppStore.h"
#include "core/failure/Failure.h"
#include "core/git/Git.h"
#include "core/github/GitHub.h"
#include "features/pullrequest/MergeMethod.h"
#include "features/pullrequest/PullRequestPrompts.h"
#include "shared/components/UiLog.h"

using namespace Qt::StringLiterals;

namespace PullRequestActions {

namespace {

// An empty optional clears the busy text. Each task does this as its last step on the panel, after
// failures as well.
void setBusy(const QPointer<PullRequestPanel>& panel, std::optional<QString> text)
{
    if (panel)
        panel->setBusy(std::move(text));
}

// `heading` says what failed, above a message that may be gh's own words; a sentence of
// ours stands alone.
void setError(const QPointer<PullRequestPanel>& panel, const QString& text, const QString& heading = QString())
{
    if (panel)
        panel->setError(text, heading);
}

// Called in a catch block: what the panel shows for the failure being handled.
QString failed() { return Failure::sentence(std::current_exception(), lcUi(), u"The action failed."_s); }

} // namespace

Target target(const Workspace& workspace) { return {workspace.id, workspace.path, workspace.branch, workspace.baseBranch}; }

QCoro::Task<PullRequestPanel::Reply> reload(QPointer<PullRequestPanel> panel, Target target)
{
    // The number from beginLoad() goes back with the reply, so the panel can tell which load the
    // reply belongs to. The 0 is never applied: a panel that is gone here is still gone below.
    const quint64 load = panel ? panel->beginLoad() : 0;
    PullRequestPanel::Reply reply = co_await PullRequestPanel::read(target.branch, target.path);
    if (panel)
        panel->apply(load, reply);
    co_return reply;
}

QCoro::Task<> fixChecks(QPointer<PullRequestPanel> panel, QPointer<AppStore> store, Target target,
                        QList<GitHub::Check> failed)
{
    setBusy(panel, u"Reading CI logs…"_s);
    QStringList names;
    QStringList runs;
    // Names and runs are gathered separately. Three failed checks with run ids 7, 7 and none give
    // three names but a single log to fetch.
    for (const GitHub::Check& check : std::as_const(failed)) {
        names.append(check.name);
        // Several failed jobs of one workflow run share its log.
        if (const auto id = check.runID(); id && !runs.contains(*id))
            runs.append(*id);
    }
    QStringList excerpts;
    for (const QString& run : std::as_const(runs)) {
        // The try sits inside the loop, so one unreadable log costs only its own excerpt. The
        // prompt goes out with the names even if no log could be read.
        try {
            const QString log = co_await GitHub::failedRunLog(run, target.path);
            excerpts.append(PullRequestPrompts::logExcerpt(log));
        } catch (...) {
            Failure::log(std::current_exception(), lcUi(), u"the log of run "_s + run + u" was left out"_s);
        }
    }
    if (store)
        store->send(PullRequestPrompts::ci(names, PullRequestPrompts::logText(excerpts)), target.id, false);
    setBusy(panel, std::nullopt);
}

QCoro::Task<> rerun(QPointer<PullRequestPanel> panel, Target target, QString runID)
{
    setBusy(panel, u"Re-running…"_s);
    // The flag moves the reload out of the try block, so the heading below speaks for the re-run
    // alone. A handler could not hold the reload either, as co_await is not allowed in a catch
    // block.
    bool done = false;
    try {
        co_await GitHub::rerunFailed(runID, target.path);
        done = true;
    } catch (...) {
        setError(panel, failed(), u"Couldn't re-run the checks."_s);
    }
    if (done)
        co_await reload(panel, target);
    setBusy(panel, std::nullopt);
}

// Needs no panel and no task because nothing is awaited. Its prompt is the only one here sent with
// true as the last argument.
void aiReview(AppStore& store, const Target& target)
{
    store.send(PullRequestPrompts::review(target.base), target.id, true);
}

QCoro::Task<> addressComments(QPointer<PullRequestPanel> panel, QPointer<AppStore> store, Target target, int number)
{
    setBusy(panel, u"Reading comments…"_s);
    try {
        const QString feedback = co_await GitHub::reviewFeedback(number, target.path);
        // No feedback is not a failure of the command, so the sentence appears without a heading
        // and no prompt is sent.
        if (feedback.isEmpty())
            setError(panel, PullRequestPrompts::noComments());
        else if (store)
            store->send(PullRequestPrompts::feedback(number, feedback), target.id, false);
    } catch (...) {
        setError(panel, failed(), u"Couldn't read the review comments."_s);
    }
    setBusy(panel, std::nullopt);
}

QCoro::Task<> pullBase(QPointer<PullRequestPanel> panel, QPointer<AppStore> store, Target target)
{
    const QString base = target.base;
    setBusy(panel, u"Merging "_s + base + u"…"_s);
    // Stays empty when the merge throws, which skips all three steps below.
    std::optional<BaseMerge> merge;
    try {
        merge = co_await Git::mergeFromOrigin(target.path, base);
    } catch (...) {
        setError(panel, failed(), u"Couldn't merge the base branch."_s);
    }
    if (merge && merge->result == BaseMerge::Result::uncommitted)
        setError(panel, PullRequestPrompts::uncommitted(base));
    // Any result but uncommitted bumps the change counter, including a merge stopped by conflicts.
    // A stopped one also sends the conflicting paths to the agent, one per line.
    if (merge && merge->result != BaseMerge::Result::uncommitted && store)
        store->bumpChanges(target.id);
    if (merge && merge->result == BaseMerge::Result::stopped && store)
        store->send(PullRequestPrompts::conflicts(base, merge->conflicts.join(u'\n')), target.id, false);
    setBusy(panel, std::nullopt);
}

QCoro::Task<> markReady(QPointer<PullRequestPanel> panel, Target target, int number)
{
    setBusy(panel, u"Marking ready…"_s);
    bool done = false;
    try {
        co_await GitHub::markReady(number, target.path);
        done = true;
    } catch (...) {
        setError(panel, failed(), u"Couldn't mark the pull request ready."_s);
    }
    if (done)
        co_await reload(panel, target);
    setBusy(panel, std::nullopt);
}

QCoro::Task<> merge(QPointer<PullRequestPanel> panel, QPointer<AppStore> store, Target target, int number)
{
    if (!panel)
        co_return;
    // Kept in a local, so the function being run does not depend on the panel staying alive while
    // the question is open.
    const PullRequestPanel::ConfirmMerge confirm = panel->confirmMerge();
    const bool confirmed = confirm && confirm(panel, PullRequestPrompts::mergeQuestion(number, target.base),
                                               PullRequestPrompts::mergeDetail(MergeMethod::current()));
    // The question waits in an event loop of its own: the tab may have closed meanwhile.
    if (!confirmed || !panel)
        co_return;
    setBusy(panel, u"Merging…"_s);
    // The method as stored now, after the question.
    const QString method = MergeMethod::current();
    std::optional<PullRequestPanel::Reply> after;
    try {
        co_await GitHub::merge(number, method, target.path);
        after = co_await reload(panel, target);
    } catch (...) {
        setError(panel, failed(), u"Couldn't merge the pull request."_s);
    }
    setBusy(panel, std::nullopt);

    // Decided by what the merge's own reload read; without a reading, by what the panel shows.
    std::optional<GitHub::PullRequest> now;
    // A merge that threw leaves `after` empty, so the panel's last reading decides. If the panel
    // is gone too, `now` stays empty and the status is left alone.
    if (after && !after->error)
        now = after->pr;
    else if (panel)
        now = panel->pr();
    // The command succeeding is not enough: the workspace is done only once the pull request reads
    // as merged.
    if (store && now && now->state == u"MERGED"_s)
        store->setStatus(target.id, WorkspaceStatus::done);
}

} // namespace PullRequestActions
