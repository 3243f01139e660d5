/*
 * Runs merge, ready, rerun, failed-log and review-feedback operations against a scripted gh and
 * checks both what they give back and which commands they started. A test first stores replies,
 * then waits for the operation through outcome(), which turns a GitError into text, and last reads
 * the call log. One fake serves the whole class, so its replies and log are shared state that
 * init() has to clear. The rows for merge, ready and rerun hold the action as text, and perform()
 * turns that text into the real call.
 */
#include "TestRegistry.h"

#include "FakeGh.h"
#include "Outcome.h"
#include "core/github/GitHub.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// These two are names of reply files, not JSON. The expected texts below are written out by hand
// from them, so a change in either file needs the matching change there.
const char* const feedbackView = "pr-feedback.json";
const char* const twoPages = "pr-comments-2-pages.json";

// Reviews come before comments, the state is in lower case and a blank line parts the blocks. The
// \r\n inside the first review has to survive, as line ends within a body are not normalized.
const QString reviewsAndComments =
    u"Review (changes_requested) by hubot:\nThe cache never expires.\r\nAdd a limit."
    u"\n\n"
    u"Review (commented) by reviewer:\nWhy not use QCache?"
    u"\n\n"
    u"Comment by octocat:\nPlease also update the changelog."
    u"\n\n"
    u"Comment by someone:\nSame crash on Fedora."_s;

// The heading carries the line number when there is one, as in "WidgetCache.cpp:12", and otherwise
// ends after the path.
const QString inlineComments =
    u"On src/cache/WidgetCache.cpp:12:\nUse `reserve` here."
    u"\n\n"
    u"On src/cache/WidgetCache.h:\nThis line moved; is the comment still right?"
    u"\n\n"
    u"On docs/cache.md:\nThe whole file needs a section on limits."_s;

} // namespace

class GitHubActionsTest : public QObject {
    Q_OBJECT
    FakeGh gh{FakeGhOptions().withoutGit()};

private slots:
    // QtTest calls this before every data row, not just once per function. Without it the tests
    // that compare the whole call log would also see the calls of earlier rows.
    void init() { gh.reset(); }

    // The pull request number 42 and the run id in these arguments are not part of the action
    // text. They are fixed in perform() and must be changed in both places.
    void actionsRunTheirCommand_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("merge squash") << u"merge squash"_s << QStringList{u"pr"_s, u"merge"_s, u"42"_s, u"--squash"_s};
        QTest::newRow("merge merge") << u"merge merge"_s << QStringList{u"pr"_s, u"merge"_s, u"42"_s, u"--merge"_s};
        QTest::newRow("merge rebase") << u"merge rebase"_s << QStringList{u"pr"_s, u"merge"_s, u"42"_s, u"--rebase"_s};
        QTest::newRow("ready") << u"ready"_s << QStringList{u"pr"_s, u"ready"_s, u"42"_s};
        QTest::newRow("rerun") << u"rerun"_s << QStringList{u"run"_s, u"rerun"_s, u"8912345678"_s, u"--failed"_s};
    }
    // The reply key is the first two arguments joined by a hyphen, so "pr", "merge", "42" is
    // answered by "pr-merge".
    void actionsRunTheirCommand()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, arguments);
        // Whatever the commands print is not used.
        gh.replyFile(arguments[0] + u"-"_s + arguments[1], u"✓ Done\n"_s);
        const auto got = outcome(perform(action));
        QCOMPARE(got.error, std::nullopt);
        // Comparing the whole list checks the folder and the argument order, and also that gh ran
        // exactly once.
        QCOMPARE(gh.callsWithFolder(), QList<QStringList>({QStringList{gh.folder()} + arguments}));
    }

    // The message is gh's standard error without its final line break. When nothing is left after
    // trimming, it is built from the first two arguments instead.
    void actionFailuresCarryGhText_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("message");
        QTest::newRow("merge refused")
            << "merge squash"
            << QByteArray("X Pull request acme/widgets#42 is not mergeable: the merge commit cannot be cleanly created.\n")
            << "X Pull request acme/widgets#42 is not mergeable: the merge commit cannot be cleanly created.";
        QTest::newRow("merge silent") << "merge squash" << QByteArray() << "gh pr merge failed";
        // A lone line break counts as silence, so the message is the built one and not an empty
        // string.
        QTest::newRow("ready silent") << "ready" << QByteArray("\n") << "gh pr ready failed";
        QTest::newRow("rerun") << "rerun" << QByteArray("run 8912345678 cannot be rerun; its workflow file may be broken\n")
                               << "run 8912345678 cannot be rerun; its workflow file may be broken";
    }
    void actionFailuresCarryGhText()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, err);
        QFETCH(QString, message);
        // All three commands fail alike, so a row need not say which of them its action runs.
        for (const char* key : {"pr-merge", "pr-ready", "run-rerun"})
            gh.replyFile(QString::fromLatin1(key), QString(), 1, err);
        QCOMPARE(outcome(perform(action)).error, message);
    }

    // perform() cuts six characters off the text and passes on the rest: "merge --squash" tries
    // the method "--squash", "merge " an empty one and "rerun -R" the run id "-R". Each must be
    // refused, since gh could take such a value for an option of its own.
    void refusedBeforeGhRuns_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("unknown method") << "merge admin";
        QTest::newRow("method with an option") << "merge squash --admin";
        QTest::newRow("method already an option") << "merge --squash";
        QTest::newRow("no method") << "merge ";
        QTest::newRow("upper case method") << "merge SQUASH";
        QTest::newRow("run id like an option") << "rerun -R";
    }
    void refusedBeforeGhRuns()
    {
        QFETCH(QString, action);
        // Both commands are scripted to succeed, so an error can only come from the check made
        // before gh is started.
        gh.replyFile(u"pr-merge"_s, QString());
        gh.replyFile(u"run-rerun"_s, QString());
        QVERIFY(outcome(perform(action)).error);
        QVERIFY(gh.callsWithFolder().isEmpty());
    }

    // Each row sets either log or error and leaves the other empty. A refused id expects zero
    // calls.
    void failedRunLog_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<std::optional<QString>>("log");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<int>("calls");
        // The final line break belongs to the expected value: the log is handed on untrimmed,
        // while error text is trimmed.
        const QString log = u"build\tRun make\t2024-05-01T10:00:00Z make: *** [all] Error 2\n"_s;
        QTest::newRow("the log as printed") << u"8912345678"_s << 0 << QByteArray() << std::optional(log)
                                            << std::optional<QString>() << 1;
        QTest::newRow("gh's words") << u"8912345678"_s << 1 << QByteArray("HTTP 410: logs expired\n")
                                    << std::optional<QString>() << std::optional(u"HTTP 410: logs expired"_s) << 1;
        QTest::newRow("id like an option") << u"-R"_s << 0 << QByteArray() << std::optional<QString>()
                                           << std::optional(u"“-R” is not a valid run id."_s) << 0;
    }
    void failedRunLog()
    {
        QFETCH(QString, run);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(std::optional<QString>, log);
        QFETCH(std::optional<QString>, error);
        QFETCH(int, calls);
        // The expected log doubles as the scripted output, and a row without one prints nothing.
        gh.reply(u"run-view"_s, log.value_or(QString()).toUtf8(), status, err);
        const auto got = outcome(GitHub::failedRunLog(run, gh.folder()));
        QCOMPARE(got.value, log);
        QCOMPARE(got.error, error);
        QCOMPARE(gh.callsWithFolder().size(), calls);
        // A refused id leaves the call log empty, so there is no first entry to look at.
        if (calls)
            QCOMPARE(gh.callsWithFolder().first(),
                     (QStringList{gh.folder(), u"run"_s, u"view"_s, run, u"--log-failed"_s}));
    }

    // The feedback takes two commands, the view first and the inline comments second, and their
    // texts are joined by a blank line. The braces in the api path are expected literally, because
    // gh fills in owner and repository itself.
    void feedbackByteForByte()
    {
        gh.replyFile(u"pr-view"_s, QString::fromLatin1(feedbackView));
        gh.replyFile(u"api"_s, QString::fromLatin1(twoPages));
        const auto got = outcome(GitHub::reviewFeedback(42, gh.folder()));
        // Checked before the value is read: an Outcome holds a value only when it has no error.
        QCOMPARE(got.error, std::nullopt);
        QCOMPARE(*got.value, reviewsAndComments + u"\n\n"_s + inlineComments);
        QCOMPARE(gh.callsWithFolder(),
                 QList<QStringList>({{gh.folder(), u"pr"_s, u"view"_s, u"42"_s, u"--json"_s, u"comments,reviews"_s},
                                     {gh.folder(), u"api"_s, u"repos/{owner}/{repo}/pulls/42/comments"_s, u"--paginate"_s}}));
    }

    // Trouble with the inline comments never fails the operation; the reviews and comments still
    // come back. The last two rows differ from the function's name, as they do expect inline
    // comments.
    void feedbackWithoutInlineComments_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no API access") << "" << 1
                                       << QByteArray("gh: Resource not accessible by integration (HTTP 403)\n")
                                       << reviewsAndComments;
        QTest::newRow("not JSON") << "<html>rate limited</html>" << 0 << QByteArray() << reviewsAndComments;
        QTest::newRow("an object") << "{\"message\":\"Not Found\"}" << 0 << QByteArray() << reviewsAndComments;
        // One bad page drops the comments of the good page too, so "x" is missing from the
        // expected text.
        QTest::newRow("a bad second page") << "[{\"path\":\"a\",\"body\":\"x\"}]{\"message\":\"oops\"}" << 0
                                           << QByteArray() << reviewsAndComments;
        QTest::newRow("an element not an object") << "[{\"path\":\"a\",\"body\":\"x\"}][1]" << 0 << QByteArray()
                                                  << reviewsAndComments;
        QTest::newRow("no inline comments") << "[]" << 0 << QByteArray() << reviewsAndComments;
        // The first comment gives "On a:3:". The second has no path and a line that is not a whole
        // number, so its heading is "On a file:".
        QTest::newRow("one merged page") << u"[{\"path\":\"a\",\"line\":3,\"body\":\"x\"},{\"body\":\"y\",\"line\":2.5}]\n"_s
                                         << 0 << QByteArray()
                                         << reviewsAndComments + u"\n\nOn a:3:\nx\n\nOn a file:\ny"_s;
        // White space between pages is skipped, the empty page adds nothing, and a null line
        // leaves the heading at "On b:".
        QTest::newRow("pages with white space between")
            << u" [{\"path\":\"a\",\"line\":3,\"body\":\"x\"}]\n\n[]\n[{\"path\":\"b\",\"line\":null,\"body\":\"y\"}]\n"_s
            << 0 << QByteArray() << reviewsAndComments + u"\n\nOn a:3:\nx\n\nOn b:\ny"_s;
    }
    void feedbackWithoutInlineComments()
    {
        QFETCH(QString, out);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(QString, expected);
        gh.replyFile(u"pr-view"_s, QString::fromLatin1(feedbackView));
        gh.replyFile(u"api"_s, out, status, err);
        QCOMPARE(*outcome(GitHub::reviewFeedback(42, gh.folder())).value, expected);
    }

    // The count tells how far the operation got. A view that is not a JSON object ends it after
    // one call, while a readable one without content still leads to the second.
    void feedbackEmpty_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("calls");
        QTest::newRow("no reviews or comments") << "{\"comments\":[],\"reviews\":[]}\n" << 2;
        // A body that is blank after trimming yields no block at all, not even a heading, so an
        // approval without words disappears.
        QTest::newRow("only empty bodies")
            << R"({"comments":[{"author":{"login":"a"},"body":"\n"}],"reviews":[{"author":{"login":"b"},"body":"","state":"APPROVED"}]})"
            << 2;
        QTest::newRow("view output not JSON") << "Nothing here" << 1;
        QTest::newRow("view output an array") << "[]" << 1;
    }
    void feedbackEmpty()
    {
        QFETCH(QString, view);
        QFETCH(int, calls);
        gh.replyFile(u"pr-view"_s, view);
        gh.replyFile(u"api"_s, u"[]"_s);
        const auto got = outcome(GitHub::reviewFeedback(7, gh.folder()));
        QCOMPARE(got.error, std::nullopt);
        QCOMPARE(*got.value, QString());
        QCOMPARE(gh.callsWithFolder().size(), calls);
    }

    // Unlike a failing api command, a failing view is an error. The api reply is scripted all the
    // same, so the single call shows that the second command was not tried.
    void feedbackFailsWhenTheViewFails()
    {
        gh.replyFile(u"pr-view"_s, QString(), 1,
                 QByteArray("To get started with GitHub CLI, please run:  gh auth login\n"));
        gh.replyFile(u"api"_s, QString::fromLatin1(twoPages));
        QCOMPARE(outcome(GitHub::reviewFeedback(42, gh.folder())).error,
                 u"To get started with GitHub CLI, please run:  gh auth login"_s);
        QCOMPARE(gh.callsWithFolder().size(), 1);
    }

    // Wrong types fall back field by field: a null author or a numeric login becomes "reviewer", a
    // null state leaves empty brackets, a comment without author is by "someone", and a body of 5
    // drops its comment. " Fine " shows that bodies are trimmed.
    void feedbackFieldsOfOtherTypes()
    {
        gh.replyFile(u"pr-view"_s,
                 uR"({"reviews":[{"body":" Fine ","author":null},{"body":"Nit","state":null,"author":{"login":7}}],
                     "comments":[{"body":"Hi"},{"body":5}]})"_s);
        gh.replyFile(u"api"_s, uR"([{"body":"Typo","path":null,"line":"4"}])"_s);
        QCOMPARE(*outcome(GitHub::reviewFeedback(3, gh.folder())).value,
                 u"Review () by reviewer:\nFine\n\nReview () by reviewer:\nNit\n\n"
                 u"Comment by someone:\nHi\n\nOn a file:\nTypo"_s);
    }

private:
    // This is a plain function and not a coroutine: it returns the operation's own task, which
    // outcome() then awaits.
    QCoro::Task<> perform(QString action)
    {
        const QString folder = gh.folder();
        if (action.startsWith(u"merge "_s))
            return GitHub::merge(42, action.mid(6), folder);
        if (action == u"ready"_s)
            return GitHub::markReady(42, folder);
        // The bare word stands for the usual run id, and anything longer supplies its own after
        // "rerun ".
        if (action.startsWith(u"rerun"_s))
            return GitHub::rerunFailed(action == u"rerun"_s ? u"8912345678"_s : action.mid(6),
                                       folder);
        // A misspelt action in a row ends the test program, so it cannot pass for an expected
        // GitError.
        qFatal("unknown action");
    }
};

QM_TEST(GitHubActionsTest)
#include "actions.moc"
