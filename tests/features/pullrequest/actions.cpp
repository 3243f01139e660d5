/*
 * Presses the pull request panel's action buttons and checks which gh commands ran, what prompt
 * the agent got, and what busy text, error and workspace status came of it. Most tests build a
 * Shown, which stages the reply to the first view, creates the panel and waits for that load;
 * replies staged afterwards answer the action and the reload behind it. Actions finish
 * asynchronously, so tests wait for the agent's turn, for the second busyChanged or for a store
 * status before they compare. Where nothing should happen, they wait a short fixed time and then
 * count calls.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "PullRequestFixture.h"

#include "features/pullrequest/MergeMethod.h"
#include "features/pullrequest/PullRequestContent.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace PullRequestFixture;

namespace {

// Two failed checks share this run in the log test, which shows that a run's log is fetched once
// and not once per check.
const QString kRunA = u"8912345678"_s;
// The re-run rows expect this id while using the recorded view unchanged, so it has to stay equal
// to the run of the failed check in that recording.
const QString kRunB = u"8912349999"_s;

// A check run of the recorded shape that failed.
QJsonObject failedRun(const QString& name, const QString& run, const QString& job)
{
    // The run id appears nowhere but in detailsUrl, between "/runs/" and "/job/", so a test that
    // expects it in a gh command relies on the address being taken apart.
    return QJsonObject{{u"__typename"_s, u"CheckRun"_s},
                       {u"completedAt"_s, u"2024-05-02T09:20:11Z"_s},
                       {u"conclusion"_s, u"FAILURE"_s},
                       {u"detailsUrl"_s, u"https://github.com/acme/widgets/actions/runs/"_s + run + u"/job/"_s + job},
                       {u"name"_s, name},
                       {u"startedAt"_s, u"2024-05-02T09:15:40Z"_s},
                       {u"status"_s, u"COMPLETED"_s},
                       {u"workflowName"_s, u"CI"_s}};
}

// Both ends are included and each line ends with a line feed: lines(752, 1000) gives 249 lines.
QByteArray lines(int from, int to)
{
    QByteArray out;
    for (int i = from; i <= to; ++i)
        out += "line " + QByteArray::number(i) + '\n';
    return out;
}

// What the core layer makes of the recorded feedback: reviews, comments, then inline comments.
const QString kFeedback =
    u"Review (changes_requested) by hubot:\nThe cache never expires.\r\nAdd a limit."
    "\n\n"
    "Review (commented) by reviewer:\nWhy not use QCache?"
    "\n\n"
    "Comment by octocat:\nPlease also update the changelog."
    "\n\n"
    "Comment by someone:\nSame crash on Fedora."
    "\n\n"
    "On src/cache/WidgetCache.cpp:12:\nUse `reserve` here."
    "\n\n"
    "On src/cache/WidgetCache.h:\nThis line moved; is the comment still right?"
    "\n\n"
    "On docs/cache.md:\nThe whole file needs a section on limits."_s;

// A panel on screen with its first load done. The panel is a raw pointer so that a test can delete
// it early; such a test must set it to null, or the destructor would delete it a second time.
struct Shown {
    Setup s;
    PullRequestPanel* panel;
    explicit Shown(Setup setup, const QByteArray& pr = view())
        : s(std::move(setup))
    {
        // Staged before the panel exists, because constructing the panel already starts the first
        // load.
        s.gh->reply(u"pr-view"_s, pr);
        panel = new PullRequestPanel(*s.store, s.id());
        panel->resize(480, 640);
        panel->show();
        // A timeout only prints this warning, and the test body runs all the same.
        if (!loaded(*panel))
            qWarning("the panel did not load");
    }
    // The destructor's body runs before the members are destroyed, so the panel goes while the
    // store it was given still exists.
    ~Shown() { delete panel; }
    PullRequestContent* content() const { return panel->content(); }
};

} // namespace

class PullRequestActionsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and each data row, so a merge method stored by
    // one row does not reach the next.
    void init() { UserDefaults::standard().remove(MergeMethod::settingKey()); }

    // One `gh run view` per run, the last 250 pieces of its log (the final line feed
    // leaves an empty one), "---" between runs; a check without a run is named all the same.
    void fixWithAgentSendsTheLogs()
    {
        // Four failures but only two runs: build and test belong to kRunA, lint to kRunB, and the
        // commit status has no run at all. The prompt names all four while gh is asked for two
        // logs.
        QJsonArray rollup{failedRun(u"build"_s, kRunA, u"1"_s), failedRun(u"test"_s, kRunA, u"2"_s),
                          failedRun(u"lint"_s, kRunB, u"3"_s),
                          QJsonObject{{u"__typename"_s, u"StatusContext"_s},
                                      {u"context"_s, u"codecov/patch"_s},
                                      {u"state"_s, u"ERROR"_s},
                                      {u"targetUrl"_s, u"https://app.codecov.io/gh/acme/widgets/pull/42"_s}}};
        Shown shown(make(), view({{u"statusCheckRollup"_s, rollup}}));
        Setup& s = shown.s;
        s.gh->reply(u"run-view-"_s + kRunA, lines(1, 1000));
        s.gh->reply(u"run-view-"_s + kRunB, "lint: 2 problems\n", 0, {}, 0.3);
        QSignalSpy busy(shown.panel, &PullRequestPanel::busyChanged);
        shown.content()->fixButton()->click();
        // No event loop has run since the click, so the busy text has to be set within the click
        // itself, before gh can answer.
        QCOMPARE(shown.panel->busy(), u"Reading CI logs…"_s);
        QVERIFY(s.agentCalled());
        QCOMPARE(shown.panel->busy(), std::nullopt);
        // The calls come in the order in which the runs first appear among the checks.
        QCOMPARE(s.gh->calls({u"run"_s}), (QList<QStringList>{{u"run"_s, u"view"_s, kRunA, u"--log-failed"_s},
                                                              {u"run"_s, u"view"_s, kRunB, u"--log-failed"_s}}));
        // Each log keeps its final line feed, which is why an empty line stands before the closing
        // fence and one more than the separator's own before "---".
        QCOMPARE(s.prompt(), u"CI is failing on this pull request (build, test, lint, codecov/patch). Find the cause "
                             "and fix it, then summarise what you changed.\n\nFailing log output:\n```\n"_s
                                 + QString::fromUtf8(lines(752, 1000)) + u"\n\n---\n\nlint: 2 problems\n\n```"_s);
        // Fixing has to change files, so the agent must not be started in the plan mode that the
        // review asks for.
        QVERIFY(!s.agent->args(1).contains(u"plan"_s));
        // The action itself reloads nothing: the one reload after the first load is the
        // turn's end moving the change counter, and its gh call may start after the turn
        // is over, so it is waited for rather than raced.
        QTRY_COMPARE_WITH_TIMEOUT(s.gh->views(), 2, EventWait::defaultTimeoutMs);
        // Reaching two views is not enough: the extra half second would let a third one show up.
        QTest::qWait(500);
        QCOMPARE(s.gh->views(), 2);
    }

    void fixWithAgentWithoutAnyLog()
    {
        QJsonArray rollup{failedRun(u"build"_s, kRunA, u"1"_s)};
        Shown shown(make(), view({{u"statusCheckRollup"_s, rollup}}));
        Setup& s = shown.s;
        // A log that cannot be read does not stop the action. The agent still starts, a fixed
        // sentence takes the place of the log, and gh's error stays out of the panel's own error.
        s.gh->reply(u"run-view"_s, {}, 1, "HTTP 404: Not Found\n");
        shown.content()->fixButton()->click();
        QVERIFY(s.agentCalled());
        QCOMPARE(s.prompt(), u"CI is failing on this pull request (build). Find the cause and fix it, then summarise "
                             "what you changed.\n\nFailing log output:\n```\n(Couldn't read the logs; check the "
                             "workflow configuration and recent changes.)\n```"_s);
        QCOMPARE(shown.panel->error(), std::nullopt);
    }

    void aiReviewAsksForAPlan()
    {
        Shown shown(make());
        Setup& s = shown.s;
        QSignalSpy busy(shown.panel, &PullRequestPanel::busyChanged);
        shown.content()->aiReviewButton()->click();
        QVERIFY(s.agentCalled());
        // With nothing to fetch first, the review goes straight to the agent and sets no busy
        // text, unlike the two actions that read from GitHub.
        QCOMPARE(busy.size(), 0);
        QVERIFY(s.agent->args(1).contains(u"plan"_s));
        // Compared with contains, so other text may stand around these instructions; the branch
        // name main is the workspace's base branch.
        QVERIFY(s.prompt().contains(
            u"Review the changes on this branch compared with main (git diff main...HEAD plus uncommitted work) like "
            "a careful senior engineer: correctness bugs first, then risky edge cases, security, and missing tests. "
            "Cite file:line. Don't change any files."_s));
        // The review reads nothing from GitHub: every gh call is the panel's own view, the
        // first load and the reload that the turn's end may start by now.
        QCOMPARE(s.gh->calls().size(), s.gh->views());
    }

    // The feedback view answers for #42; the panel's own view stays the branch's.
    void addressComments()
    {
        Shown shown(make());
        Setup& s = shown.s;
        s.gh->reply(u"pr-view-42"_s, fixture("pr-feedback.json"));
        s.gh->reply(u"api"_s, fixture("pr-comments-2-pages.json"));
        shown.content()->addressButton()->click();
        QCOMPARE(shown.panel->busy(), u"Reading comments…"_s);
        QVERIFY(s.agentCalled());
        QCOMPARE(shown.panel->busy(), std::nullopt);
        // The whole prompt is compared, so a change in the order of the feedback, its separators
        // or its line endings shows here.
        QCOMPARE(s.prompt(), u"Address this review feedback on PR #42. Make the changes, then summarise what you did "
                             "for each point.\n\n"_s + kFeedback);
        QVERIFY(!s.agent->args(1).contains(u"plan"_s));
    }

    // Both rows must end without starting the agent: one because there is nothing to say to it,
    // the other because gh could not be read.
    void addressCommentsWithNothingToAddress_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("error");
        // gh's words come under a heading that says what failed; a sentence of ours stands alone.
        QTest::addColumn<QString>("heading");
        QTest::newRow("no text") << 0 << QByteArray() << u"There are no review comments to address."_s << QString();
        QTest::newRow("gh fails") << 1 << QByteArray("HTTP 401: Bad credentials\n") << u"HTTP 401: Bad credentials"_s
                                  << u"Couldn't read the review comments."_s;
    }
    void addressCommentsWithNothingToAddress()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(QString, error);
        QFETCH(QString, heading);
        Shown shown(make());
        Setup& s = shown.s;
        // The only comment's body is blank, a space and a line feed, so in the row with status 0
        // it counts as no feedback. With status 1 the error comes from the error output, without
        // its line feed.
        s.gh->reply(u"pr-view-42"_s, R"({"comments":[{"author":{"login":"octocat"},"body":" \n"}],"reviews":[]})",
                    status, err);
        s.gh->reply(u"api"_s, "[]\n");
        QSignalSpy busy(shown.panel, &PullRequestPanel::busyChanged);
        shown.content()->addressButton()->click();
        // The first change sets the busy text and the second clears it. No turn starts here, so
        // this is the sign that the action is over.
        QTRY_COMPARE_WITH_TIMEOUT(busy.size(), 2, EventWait::defaultTimeoutMs);
        QCOMPARE(shown.panel->error(), error);
        QVERIFY(shown.content()->errorLabel()->isVisible());
        QCOMPARE(shown.content()->errorLabel()->text(), error);
        QCOMPARE(shown.content()->errorHeading()->text(), heading);
        QCOMPARE(shown.content()->errorHeading()->isVisible(), !heading.isEmpty());
        // Leaves time for a wrongly started agent to be counted.
        QTest::qWait(200);
        QCOMPARE(s.agent->calls(), 0);
    }

    // Re-run and Ready reload when gh succeeds and show its error when it fails.
    void rerunAndReady_data()
    {
        // Each action has a row where gh succeeds and one where it exits with 1; the command is
        // the same, and only what follows differs.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("busyText");
        QTest::newRow("rerun") << u"rerun"_s << 0 << QStringList{u"run"_s, u"rerun"_s, kRunB, u"--failed"_s}
                               << u"Re-running…"_s;
        QTest::newRow("rerun fails") << u"rerun"_s << 1 << QStringList{u"run"_s, u"rerun"_s, kRunB, u"--failed"_s}
                                     << u"Re-running…"_s;
        QTest::newRow("ready") << u"ready"_s << 0 << QStringList{u"pr"_s, u"ready"_s, u"42"_s} << u"Marking ready…"_s;
        QTest::newRow("ready fails") << u"ready"_s << 1 << QStringList{u"pr"_s, u"ready"_s, u"42"_s}
                                     << u"Marking ready…"_s;
    }
    void rerunAndReady()
    {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QStringList, command);
        QFETCH(QString, busyText);
        Shown shown(make());
        Setup& s = shown.s;
        // The reply's name is made of the command's first two words, such as "run-rerun" or
        // "pr-ready".
        s.gh->reply(command[0] + u'-' + command[1], "✓ Done\n", status, status ? "could not do it\n" : "", 0.2);
        // The final 2 limits this reply to the second view. The first load still shows the
        // recorded draft, so a changed flag proves that a reload took place.
        s.gh->reply(u"pr-view"_s, view({{u"isDraft"_s, false}}), 0, {}, 0, 2);
        QSignalSpy busy(shown.panel, &PullRequestPanel::busyChanged);
        if (action == u"rerun"_s)
            row(shown)->rerun->click();
        else
            shown.content()->readyButton()->click();
        QCOMPARE(shown.panel->busy(), busyText);
        // The views and the draft flag are read right after this wait, so the reload must be
        // finished before the busy text is cleared.
        QTRY_COMPARE_WITH_TIMEOUT(busy.size(), 2, EventWait::defaultTimeoutMs);
        QCOMPARE(shown.panel->busy(), std::nullopt);
        QCOMPARE(s.gh->calls({command[0], command[1]}), QList<QStringList>{command});
        QCOMPARE(s.gh->views(), status ? 1 : 2);
        QCOMPARE(shown.panel->error(), status ? std::optional(u"could not do it"_s) : std::nullopt);
        // After a failure there is no second view, and the pull request on screen is still the
        // draft.
        QCOMPARE(shown.panel->pr()->isDraft, status != 0);
    }

    void merge_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("done");
        const QStringList none;
        // A refused confirmation leaves no trace: no command, no error, no busy text and no second
        // view.
        QTest::newRow("cancelled") << u"squash"_s << false << u"OPEN"_s << u"Uses a squash merge on GitHub."_s << none
                                   << QString() << false;
        QTest::newRow("merged") << u"merge"_s << true << u"MERGED"_s << u"Uses a merge commit on GitHub."_s
                                << QStringList{u"pr"_s, u"merge"_s, u"42"_s, u"--merge"_s} << QString() << true;
        // gh reports success here but the next view still says OPEN, so the workspace is not
        // marked done. The status follows the state GitHub reports, not gh's exit code.
        QTest::newRow("not merged yet") << u"rebase"_s << true << u"OPEN"_s << u"Uses a rebase on GitHub."_s
                                        << QStringList{u"pr"_s, u"merge"_s, u"42"_s, u"--rebase"_s} << QString()
                                        << false;
        // gh would take "--admin" for the flag that bypasses branch protection.
        QTest::newRow("unknown method")
            << u"admin"_s << true << u"MERGED"_s << u"Uses a rebase on GitHub."_s << none
            << u"“admin” is not a merge method: use merge, squash or rebase."_s << false;
    }
    void merge()
    {
        QFETCH(QString, method);
        QFETCH(bool, confirm);
        QFETCH(QString, after);
        QFETCH(QString, detail);
        QFETCH(QStringList, command);
        QFETCH(QString, error);
        QFETCH(bool, done);
        UserDefaults::standard().setValue(MergeMethod::settingKey(), method);
        // The merge button is disabled for a draft, as the recorded pull request is, so the click
        // would do nothing without this change.
        Shown shown(make(), view({{u"isDraft"_s, false}}));
        Setup& s = shown.s;
        s.gh->reply(u"pr-merge"_s, "✓ Merged pull request #42\n");
        s.gh->reply(u"pr-view"_s, view({{u"isDraft"_s, false}, {u"state"_s, after}}), 0, {}, 0, 2);
        QStringList asked;
        // Stands in for the dialog and notes what it was asked. A null parent counts as a refusal,
        // so the confirmed rows also prove that a parent widget was passed.
        shown.panel->setConfirmMerge([&](QWidget* parent, const QString& question, const QString& text) {
            asked << question << text;
            return parent && confirm;
        });
        QSignalSpy busy(shown.panel, &PullRequestPanel::busyChanged);
        shown.content()->mergeButton()->click();
        QCOMPARE(asked, (QStringList{u"Merge #42 into main?"_s, detail}));
        if (confirm) {
            // The unknown method is refused before gh starts, so its busy text may be gone by the
            // time the click returns; for that row only the two changes are checked.
            if (!command.isEmpty())
                QCOMPARE(shown.panel->busy(), u"Merging…"_s);
            QTRY_COMPARE_WITH_TIMEOUT(busy.size(), 2, EventWait::defaultTimeoutMs);
        } else {
            // A cancelled merge emits nothing that could be waited for.
            QTest::qWait(200);
            QCOMPARE(busy.size(), 0);
        }
        QCOMPARE(s.gh->calls({u"pr"_s, u"merge"_s}), command.isEmpty() ? QList<QStringList>() : QList<QStringList>{command});
        QCOMPARE(shown.panel->error().value_or(QString()), error);
        QCOMPARE(s.store->workspace(s.id())->status,
                 done ? std::optional(WorkspaceStatus::done) : std::optional<WorkspaceStatus>());
        // The second view belongs to a merge that gh carried out; without a command there is no
        // reload.
        QCOMPARE(s.gh->views(), command.isEmpty() ? 1 : 2);
    }

    // The tab closes while an action waits: nothing crashes, and what the action does to
    // the store still happens.
    void thePanelClosesWhileAnActionWaits()
    {
        Shown shown(make(), view({{u"isDraft"_s, false}}));
        Setup& s = shown.s;
        // This delay and the one on the feedback view keep both actions waiting for gh when the
        // panel is deleted.
        s.gh->reply(u"pr-merge"_s, "✓ Merged\n", 0, {}, 0.5);
        s.gh->reply(u"pr-view"_s, view({{u"isDraft"_s, false}, {u"state"_s, u"MERGED"_s}}), 0, {}, 0, 2);
        s.gh->reply(u"pr-view-42"_s, fixture("pr-feedback.json"), 0, {}, 0.5);
        s.gh->reply(u"api"_s, fixture("pr-comments-2-pages.json"));
        shown.panel->setConfirmMerge([](QWidget*, const QString&, const QString&) { return true; });
        shown.content()->mergeButton()->click();
        shown.content()->addressButton()->click();
        // Deleted before the event loop runs again, so everything the two actions do after their
        // first wait happens without a panel.
        delete shown.panel;
        shown.panel = nullptr;
        QVERIFY(s.agentCalled());
        QVERIFY(s.prompt().startsWith(u"Address this review feedback on PR #42."_s));
        // The merge and the agent's turn run side by side and may end in either order, so the
        // status is waited for as well.
        QTRY_COMPARE_WITH_TIMEOUT(s.store->workspace(s.id())->status, std::optional(WorkspaceStatus::done),
                                  EventWait::defaultTimeoutMs);
    }

    // The confirmation runs an event loop of its own: the tab may close before it returns.
    void thePanelClosesDuringTheConfirmation()
    {
        Shown shown(make(), view({{u"isDraft"_s, false}}));
        Setup& s = shown.s;
        s.gh->reply(u"pr-merge"_s, "✓ Merged\n");
        // Closes the panel from inside the confirmation and then answers yes; that answer must no
        // longer lead to a merge.
        shown.panel->setConfirmMerge([&shown](QWidget*, const QString&, const QString&) {
            delete shown.panel;
            shown.panel = nullptr;
            return true;
        });
        // Calling merge() directly gives a task that can be waited for to its end, which a click
        // on the button would not.
        QCoro::waitFor(shown.panel->merge(*shown.panel->pr()));
        QTest::qWait(200);
        QCOMPARE(s.gh->calls({u"pr"_s, u"merge"_s}).size(), 0);
    }

private:
    // Finds the first check that offers a re-run, or null when none does.
    static const PullRequestContent::CheckRow* row(const Shown& shown)
    {
        for (const PullRequestContent::CheckRow& r : shown.content()->checkRows()) {
            if (r.rerun)
                return &r;
        }
        return nullptr;
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below
// it.
QM_TEST(PullRequestActionsTest)
#include "actions.moc"
