/*
 * Checks the layer that runs gh and turns its JSON into list items, pull requests and checks. Most
 * tests script a reply, wait through outcome() and compare both the parsed value and the exact
 * command line, whose field list has to fit what the parser reads. The rollup, run id, default
 * value and hash tests skip gh and call the value types directly. Many rows pin down what happens
 * to absent or wrongly typed fields, where the choice is between a default, a dropped element and
 * a dropped list.
 */
#include "TestRegistry.h"

#include "FakeGh.h"
#include "Outcome.h"
#include "core/github/GitHub.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

using GitHub::Check;
using GitHub::ListItem;
using GitHub::PullRequest;

// QtTest stores data columns by meta type, which lets the rows below carry these values whole. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(GitHub::Check)
Q_DECLARE_METATYPE(GitHub::ListItem)
Q_DECLARE_METATYPE(GitHub::PullRequest)

namespace GitHub {
// It lives in the namespace of Check so that QCOMPARE finds it by argument lookup when it prints a
// mismatch. The returned buffer is allocated by QTest::toString and freed by QtTest. An absent
// field prints as "-" and an empty one as nothing, so the two can be told apart.
char* toString(const Check& c)
{
    return QTest::toString(u"{%1, %2, %3, %4}"_s
                               .arg(c.name, c.workflow.value_or(u"-"_s), c.outcome, c.url.value_or(u"-"_s)));
}
// All eight values go into one arg() call, which fills the places in a single pass; with chained
// calls a "%2" inside a title would be replaced as well.
char* toString(const ListItem& i)
{
    return QTest::toString(u"{%1, %2, %3, %4, %5, %6, %7, %8}"_s
                               .arg(QString::number(i.number), i.title, i.detail, i.head.value_or(u"-"_s),
                                    i.base.value_or(u"-"_s), i.body.value_or(u"-"_s), i.url, i.crossRepo ? u"fork"_s : u"same"_s));
}
} // namespace GitHub

namespace {

// The arguments follow the order of the fields in Check. Workflow and url are optional because an
// absent one differs from an empty one in comparisons.
Check check(QString name, std::optional<QString> workflow, QString outcome, std::optional<QString> url)
{
    return Check{std::move(name), std::move(workflow), std::move(outcome), std::move(url)};
}

} // namespace

class GitHubLayerTest : public QObject {
    Q_OBJECT
    FakeGh gh{FakeGhOptions().withoutGit()};

private slots:
    void init() { gh.reset(); }

    // Output comes back with its leading blanks and final line breaks, so any trimming is up to
    // the caller. "a b" arrives as one argument, which shows that no shell splits the command.
    void runGivesOutputUnchangedFromTheFolder()
    {
        gh.replyFile(u"pr-checks"_s, u"  two\nlines \n\n"_s);
        const auto got = outcome(GitHub::run({u"pr"_s, u"checks"_s, u"a b"_s},
                                             gh.folder()));
        QCOMPARE(got.error, std::nullopt);
        QCOMPARE(*got.value, u"  two\nlines \n\n"_s);
        QCOMPARE(gh.callsWithFolder(), QList<QStringList>({{gh.folder(), u"pr"_s, u"checks"_s, u"a b"_s}}));
    }

    // Any exit status other than zero is a failure; 1, 2 and 4 are treated alike. The text is the
    // trimmed standard error or, when that is blank, "gh", at most two arguments and "failed", so
    // the "12" of the second row does not appear.
    void runFailures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("message");
        QTest::newRow("stderr trimmed") << QStringList{u"pr"_s, u"checks"_s} << 1
                                        << QByteArray("\n  HTTP 401: Bad credentials (https://api.github.com/graphql)\r\n")
                                        << "HTTP 401: Bad credentials (https://api.github.com/graphql)";
        QTest::newRow("empty stderr") << QStringList{u"pr"_s, u"checks"_s, u"12"_s} << 1 << QByteArray()
                                      << "gh pr checks failed";
        QTest::newRow("blank stderr") << QStringList{u"pr"_s, u"checks"_s} << 4 << QByteArray(" \n\t\n")
                                      << "gh pr checks failed";
        QTest::newRow("one argument") << QStringList{u"pr"_s} << 2 << QByteArray() << u"gh pr failed"_s;
    }
    void runFailures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(QString, message);
        // The fake's key keeps its hyphen when there is no second argument: "pr" alone is answered
        // by "pr-". The size is tested first because arguments[1] does not exist then.
        gh.replyFile(arguments.size() > 1 ? arguments[0] + u"-"_s + arguments[1] : arguments[0] + u"-"_s, QString(), status, err);
        const auto got = outcome(GitHub::run(arguments, gh.folder()));
        QCOMPARE(got.value, std::nullopt);
        QCOMPARE(got.error, message);
    }

    // With the link removed, the search finds no gh at all, which must give advice on installing
    // it and not a plain start failure.
    void missingGhAsksForTheInstall()
    {
        gh.uninstall();
        const auto got = outcome(GitHub::openPullRequests(gh.folder()));
        // Put back before the first comparison, because a failing QCOMPARE leaves the function at
        // once and the tests after it would run without gh.
        gh.install();
        QCOMPARE(got.error, u"This needs the GitHub CLI. Install it with `sudo apt install gh`, "
                            u"then run `gh auth login`."_s);
        QVERIFY(gh.callsWithFolder().isEmpty());
    }

    // The detail line is the head branch and the author's login joined by a dot, or the branch
    // alone when the author is gone, as for number 11. Body stays absent because the command does
    // not ask for it. Number 9 comes from a fork and has "main" as its head, so the branch name
    // alone does not tell whose branch it is.
    void openPullRequestsFromRealOutput()
    {
        gh.replyFile(u"pr-list"_s, u"pr-list.json"_s);
        const auto got = outcome(GitHub::openPullRequests(gh.folder()));
        QCOMPARE(got.error, std::nullopt);
        const QList<ListItem> expected{
            {7, u"Fix: crash on start"_s, u"fix-crash · octocat"_s, u"fix-crash"_s, u"main"_s, std::nullopt,
             u"https://github.com/acme/widgets/pull/7"_s, false},
            {9, u"Übersetzung & Tippfehler"_s, u"main · forker"_s, u"main"_s, u"release/2.x"_s, std::nullopt,
             u"https://github.com/acme/widgets/pull/9"_s, true},
            {11, u"Work from a deleted account"_s, u"old-work"_s, u"old-work"_s, u"main"_s, std::nullopt,
             u"https://github.com/acme/widgets/pull/11"_s, false},
            {12, u"Bump lodash from 4.17.20 to 4.17.21"_s,
             u"dependabot/npm_and_yarn/lodash-4.17.21 · app/dependabot"_s, u"dependabot/npm_and_yarn/lodash-4.17.21"_s,
             u"main"_s, std::nullopt, u"https://github.com/acme/widgets/pull/12"_s, false},
        };
        QCOMPARE(*got.value, expected);
        // The fields are requested by name, so a field added to the parser must be added to this
        // list as well, or gh will not print it.
        QCOMPARE(gh.callsWithFolder(), QList<QStringList>({{gh.folder(), u"pr"_s, u"list"_s, u"--state"_s, u"open"_s, u"--limit"_s, u"40"_s,
                                                  u"--json"_s,
                                                  u"number,title,headRefName,baseRefName,author,url,isCrossRepository"_s}}));
    }

    // Output that is not an array of objects gives an empty list and no error. Within a good array
    // each element is judged by itself.
    void pullRequestListEdges_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QList<ListItem>>("expected");
        const QList<ListItem> none;
        QTest::newRow("no open pull requests") << "[]\n" << none;
        QTest::newRow("not JSON") << "Welcome to GitHub CLI!\n" << none;
        QTest::newRow("an object") << "{\"number\":1}" << none;
        // A single element of another type costs the whole list, the well-formed first one
        // included.
        QTest::newRow("one element not an object") << "[{\"number\":1},2]" << none;
        // The element is kept with defaults: the text "3" is not converted and gives 0, a null
        // title becomes empty, "yes" is not true, and absent branches stay absent instead of
        // becoming empty.
        QTest::newRow("fields missing or mistyped")
            << u"[{\"number\":\"3\",\"title\":null,\"author\":{\"name\":\"x\"},\"isCrossRepository\":\"yes\"}]"_s
            << QList<ListItem>{{0, u""_s, u""_s, std::nullopt, std::nullopt, std::nullopt, u""_s, false}};
        // Only a leading hyphen counts. The first element fails by its head and the second by its
        // base, while "a-b" has its hyphen inside and stays. A name with a leading hyphen, passed
        // on to a command, could be taken for an option.
        QTest::newRow("branches named like options are left out")
            << u"[{\"number\":1,\"headRefName\":\"--upload-pack=touch /tmp/x\",\"baseRefName\":\"main\"},"
               u"{\"number\":2,\"headRefName\":\"ok\",\"baseRefName\":\"-b\"},"
               u"{\"number\":3,\"headRefName\":\"a-b\",\"baseRefName\":\"main\"}]"_s
            << QList<ListItem>{{3, u""_s, u"a-b"_s, u"a-b"_s, u"main"_s, std::nullopt, u""_s, false}};
    }
    void pullRequestListEdges()
    {
        QFETCH(QString, output);
        QFETCH(QList<ListItem>, expected);
        gh.replyFile(u"pr-list"_s, output);
        QCOMPARE(*outcome(GitHub::openPullRequests(gh.folder())).value, expected);
    }

    // For issues the detail line holds the label names joined by commas, and no branch is set. The
    // body keeps its \r\n line ends, and an empty body is an empty string and not an absent one.
    void openIssuesFromRealOutput()
    {
        gh.replyFile(u"issue-list"_s, u"issue-list.json"_s);
        const auto got = outcome(GitHub::openIssues(gh.folder()));
        const QList<ListItem> expected{
            {12, u"Login fails"_s, u"bug, good first issue"_s, std::nullopt, std::nullopt,
             u"Steps:\r\n1. Open the app\r\n2. Sign in\r\n\r\nIt says \"invalid token\"."_s,
             u"https://github.com/acme/widgets/issues/12"_s, false},
            {13, u"Document the settings"_s, u""_s, std::nullopt, std::nullopt, u""_s,
             u"https://github.com/acme/widgets/issues/13"_s, false},
        };
        QCOMPARE(*got.value, expected);
        QCOMPARE(gh.callsWithFolder(), QList<QStringList>({{gh.folder(), u"issue"_s, u"list"_s, u"--state"_s, u"open"_s, u"--limit"_s, u"40"_s,
                                                  u"--json"_s, u"number,title,body,url,labels"_s}}));
    }

    // Two kinds of bad label are told apart: an object without a usable name is skipped, but an
    // element that is not an object empties the whole detail line.
    void issueLabels_data()
    {
        QTest::addColumn<QString>("labels");
        QTest::addColumn<QString>("detail");
        QTest::newRow("names in order") << "[{\"name\":\"b\"},{\"name\":\"a\"}]" << "b, a";
        QTest::newRow("a label without a name is skipped") << "[{\"name\":\"b\"},{\"color\":\"fff\"},{\"name\":7}]"
                                                           << "b";
        QTest::newRow("one label not an object spoils all") << "[{\"name\":\"b\"},\"a\"]" << "";
        QTest::newRow("null") << "null" << "";
    }
    void issueLabels()
    {
        QFETCH(QString, labels);
        QFETCH(QString, detail);
        // The labels are spliced into an issue that has nothing else but a number. A broken labels
        // value must not cost the issue itself, hence the size check below.
        gh.replyFile(u"issue-list"_s, u"[{\"number\":5,\"labels\":"_s + labels + u"}]"_s);
        const auto items = *outcome(GitHub::openIssues(gh.folder())).value;
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].detail, detail);
        // Here the key is missing altogether, so the body is absent; openIssuesFromRealOutput()
        // expects an empty string for an issue whose body is empty.
        QCOMPARE(items[0].body, std::nullopt);
    }

    // The result is an optional inside an optional: the outer one says that no error occurred, the
    // inner one that the branch has a pull request. This is why the value is dereferenced twice.
    void pullRequestFromRealOutput()
    {
        gh.replyFile(u"pr-view"_s, u"pr-view.json"_s);
        const auto got = outcome(GitHub::pullRequest(u"quillmere/cache"_s, gh.folder()));
        QCOMPARE(got.error, std::nullopt);
        QVERIFY(*got.value);
        // A reference into got, which therefore has to live until the end of the test.
        const PullRequest& pr = **got.value;
        PullRequest expected;
        expected.number = 42;
        expected.url = u"https://github.com/acme/widgets/pull/42"_s;
        expected.title = u"Add the widget cache"_s;
        expected.state = u"OPEN"_s;
        expected.isDraft = true;
        expected.mergeable = u"MERGEABLE"_s;
        expected.reviewDecision = u"CHANGES_REQUESTED"_s;
        expected.commentCount = 3;
        // Order matters, as the list is compared element by element. The last three have no
        // workflow, and "license/cla" has an empty url where others could have none; the
        // comparison treats these as different.
        expected.checks = {
            check(u"build (ubuntu-latest)"_s, u"CI"_s, u"success"_s,
                  u"https://github.com/acme/widgets/actions/runs/8912345678/job/24481234567"_s),
            check(u"test (ubuntu-latest)"_s, u"CI"_s, u"pending"_s,
                  u"https://github.com/acme/widgets/actions/runs/8912345678/job/24481234599"_s),
            check(u"lint"_s, u"Lint"_s, u"failure"_s, u"https://github.com/acme/widgets/actions/runs/8912349999/job/24481230000"_s),
            check(u"deploy-preview"_s, u"Lint"_s, u"skipped"_s,
                  u"https://github.com/acme/widgets/actions/runs/8912349999/job/24481230001"_s),
            check(u"ci/circleci: test"_s, std::nullopt, u"success"_s, u"https://circleci.com/gh/acme/widgets/1234"_s),
            check(u"license/cla"_s, std::nullopt, u"pending"_s, u""_s),
            check(u"codecov/patch"_s, std::nullopt, u"failure"_s, u"https://app.codecov.io/gh/acme/widgets/pull/42"_s),
        };
        // Compared on its own first, since a differing Check can be printed by the toString()
        // above, which has no counterpart for PullRequest there.
        QCOMPARE(pr.checks, expected.checks);
        QCOMPARE(pr, expected);
        // Index 2 is "lint", and the id is the number after "actions/runs/" in its url, not the
        // job number that follows.
        QCOMPARE(pr.checks[2].runID(), u"8912349999"_s);
        QCOMPARE(gh.callsWithFolder(),
                 QList<QStringList>({{gh.folder(), u"pr"_s, u"view"_s, u"quillmere/cache"_s, u"--json"_s,
                                      u"number,url,title,state,isDraft,mergeable,reviewDecision,statusCheckRollup,"
                                      u"comments"_s}}));
    }

    // A pull request without a review decision has an empty string there, not an absent value, and
    // "UNKNOWN" is passed on as gh gives it.
    void pullRequestWithoutChecks()
    {
        gh.replyFile(u"pr-view"_s, u"pr-view-no-checks.json"_s);
        const PullRequest pr = **outcome(GitHub::pullRequest(u"quillmere/tidy"_s, gh.folder())).value;
        QCOMPARE(pr.number, 43);
        QVERIFY(pr.checks.isEmpty());
        QCOMPARE(pr.reviewDecision, QString());
        QCOMPARE(pr.mergeable, u"UNKNOWN"_s);
        QCOMPARE(pr.commentCount, 0);
    }

    // gh exits with 1 both when the branch has no pull request and when something went wrong, so
    // the two are told apart by the text on standard error. Rows without an error expect the first
    // meaning.
    void pullRequestAbsentOrFailing_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<QString>>("error"); // none: the answer is "no pull request"
        QFile noPr(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/gh/no-pr.err"_s);
        QVERIFY(noPr.open(QIODevice::ReadOnly));
        QTest::newRow("no pull requests found") << "" << noPr.readAll() << 1 << std::optional<QString>();
        // The other wording of the same answer, with "open" in it, must be recognized too.
        QTest::newRow("no open pull requests")
            << "" << QByteArray("no open pull requests found in acme/widgets\n") << 1 << std::optional<QString>();
        // A successful exit with output that is not an object also counts as "no pull request" and
        // not as an error.
        QTest::newRow("output not JSON") << "oops" << QByteArray() << 0 << std::optional<QString>();
        QTest::newRow("output an array") << "[]" << QByteArray() << 0 << std::optional<QString>();
        QTest::newRow("other failure")
            << u""_s << QByteArray("GraphQL: Could not resolve to a Repository with the name 'acme/widgets'. (repository)\n")
            << 1
            << std::optional<QString>(u"GraphQL: Could not resolve to a Repository with the name 'acme/widgets'. "
                                      u"(repository)"_s);
        QTest::newRow("silent failure") << u""_s << QByteArray() << 1 << std::optional<QString>(u"gh pr view failed"_s);
    }
    void pullRequestAbsentOrFailing()
    {
        QFETCH(QString, output);
        QFETCH(QByteArray, err);
        QFETCH(int, status);
        QFETCH(std::optional<QString>, error);
        gh.replyFile(u"pr-view"_s, output, status, err);
        const auto got = outcome(GitHub::pullRequest(u"quillmere/tidy"_s, gh.folder()));
        QCOMPARE(got.error, error);
        // Only without an error is there a value to look into, and it must then hold the empty
        // inner optional.
        if (!error)
            QCOMPARE(*got.value, std::nullopt);
    }

    // A branch name is a plain argument of gh pr view, where a leading "--repo=" would be read as
    // an option naming another repository. The empty call log shows that the refusal comes before
    // gh starts.
    void branchNamedLikeAnOptionIsRefused()
    {
        const auto got = outcome(GitHub::pullRequest(u"--repo=evil/x"_s, gh.folder()));
        QVERIFY(got.error);
        QVERIFY(gh.callsWithFolder().isEmpty());
    }

    // An element is read in one of two ways, as a commit status or as a check run. For a run the
    // status is looked at first: anything but completed is pending. Then success, skipped and
    // neutral keep their names, and every other conclusion in these rows becomes failure.
    void rollup_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<Check>("expected");
        // Stands for a key that is missing from the element, which must not turn into an empty
        // string.
        const std::optional<QString> none;
        // Check runs.
        QTest::newRow("run success") << R"({"__typename":"CheckRun","name":"b","workflowName":"CI","status":"COMPLETED","conclusion":"SUCCESS","detailsUrl":"u"})"
                                     << check(u"b"_s, u"CI"_s, u"success"_s, u"u"_s);
        QTest::newRow("run failure") << R"({"__typename":"CheckRun","name":"b","status":"COMPLETED","conclusion":"FAILURE"})"
                                     << check(u"b"_s, none, u"failure"_s, none);
        QTest::newRow("run cancelled") << R"({"name":"b","status":"COMPLETED","conclusion":"CANCELLED"})"
                                       << check(u"b"_s, none, u"failure"_s, none);
        QTest::newRow("run timed out") << R"({"name":"b","status":"COMPLETED","conclusion":"TIMED_OUT"})"
                                       << check(u"b"_s, none, u"failure"_s, none);
        QTest::newRow("run action required") << R"({"name":"b","status":"COMPLETED","conclusion":"ACTION_REQUIRED"})"
                                             << check(u"b"_s, none, u"failure"_s, none);
        QTest::newRow("run stale") << R"({"name":"b","status":"COMPLETED","conclusion":"STALE"})"
                                   << check(u"b"_s, none, u"failure"_s, none);
        QTest::newRow("run skipped") << R"({"name":"b","status":"COMPLETED","conclusion":"SKIPPED"})"
                                     << check(u"b"_s, none, u"skipped"_s, none);
        QTest::newRow("run neutral") << R"({"name":"b","status":"COMPLETED","conclusion":"NEUTRAL"})"
                                     << check(u"b"_s, none, u"neutral"_s, none);
        // Letter case does not matter, neither in the status nor in the conclusion.
        QTest::newRow("run lower case") << R"({"name":"b","status":"completed","conclusion":"success"})"
                                        << check(u"b"_s, none, u"success"_s, none);
        // The same empty conclusion means failure here and pending in the next row; the status
        // makes the difference.
        QTest::newRow("run completed, no conclusion") << R"({"name":"b","status":"COMPLETED","conclusion":""})"
                                                      << check(u"b"_s, none, u"failure"_s, none);
        QTest::newRow("run in progress") << R"({"name":"b","status":"IN_PROGRESS","conclusion":""})"
                                         << check(u"b"_s, none, u"pending"_s, none);
        // A conclusion beside an unfinished status is ignored, so a queued run does not show as
        // passed.
        QTest::newRow("run queued though concluded") << R"({"name":"b","status":"QUEUED","conclusion":"SUCCESS"})"
                                                     << check(u"b"_s, none, u"pending"_s, none);
        QTest::newRow("run waiting") << R"({"name":"b","status":"WAITING"})" << check(u"b"_s, none, u"pending"_s, none);
        // A missing status counts as unfinished, even with a conclusion of SUCCESS.
        QTest::newRow("run without status") << R"({"name":"b","conclusion":"SUCCESS"})"
                                            << check(u"b"_s, none, u"pending"_s, none);
        QTest::newRow("run without name or typename") << R"({"status":"COMPLETED","conclusion":"SUCCESS"})"
                                                      << check(u"Check"_s, none, u"success"_s, none);
        // The element has the fields of both kinds. The name "b" and the outcome "neutral" show
        // that context and state were left alone.
        QTest::newRow("unknown typename is a run")
            << R"({"__typename":"Whatever","name":"b","context":"c","state":"SUCCESS","status":"COMPLETED","conclusion":"NEUTRAL"})"
            << check(u"b"_s, none, u"neutral"_s, none);
        // Read as a run, it has neither name nor status, so it gets the default name "Check" and
        // is pending in spite of its state.
        QTest::newRow("typename not text is a run") << R"({"__typename":7,"context":"c","state":"SUCCESS"})"
                                                    << check(u"Check"_s, none, u"pending"_s, none);
        // Commit statuses.
        QTest::newRow("status success") << R"({"__typename":"StatusContext","context":"ci","state":"SUCCESS","targetUrl":"t","workflowName":"w"})"
                                        << check(u"ci"_s, none, u"success"_s, u"t"_s);
        QTest::newRow("status pending") << R"({"__typename":"StatusContext","context":"ci","state":"PENDING"})"
                                        << check(u"ci"_s, none, u"pending"_s, none);
        // EXPECTED is the one state besides PENDING that these rows treat as pending.
        QTest::newRow("status expected") << R"({"__typename":"StatusContext","context":"ci","state":"EXPECTED"})"
                                         << check(u"ci"_s, none, u"pending"_s, none);
        QTest::newRow("status error") << R"({"__typename":"StatusContext","context":"ci","state":"ERROR"})"
                                      << check(u"ci"_s, none, u"failure"_s, none);
        QTest::newRow("status failure") << R"({"__typename":"StatusContext","context":"ci","state":"FAILURE"})"
                                        << check(u"ci"_s, none, u"failure"_s, none);
        QTest::newRow("status lower case") << R"({"__typename":"StatusContext","context":"ci","state":"success"})"
                                           << check(u"ci"_s, none, u"success"_s, none);
        // A status without a state is a failure, whereas a run without a status is pending. The
        // default name is "Status", and a null address is the same as none.
        QTest::newRow("status without state or context") << R"({"__typename":"StatusContext","targetUrl":null})"
                                                         << check(u"Status"_s, none, u"failure"_s, none);
    }
    void rollup()
    {
        QFETCH(QString, element);
        QFETCH(Check, expected);
        const QJsonDocument doc = QJsonDocument::fromJson(element.toUtf8());
        // Catches a slip in the JSON of a row, which would otherwise be tested as an empty object.
        QVERIFY(doc.isObject());
        QCOMPARE(Check::fromRollup(doc.object()), expected);
    }

    // The id is the run of digits that follows "actions/runs/", with or without a job after it.
    // Where the pattern occurs twice the first one counts, and "latest" or another site's address
    // gives none.
    void runIDs_data()
    {
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<std::optional<QString>>("runID");
        using O = std::optional<QString>;
        QTest::newRow("job page") << O(u"https://github.com/acme/widgets/actions/runs/8912345678/job/24481234567"_s)
                                  << O(u"8912345678"_s);
        QTest::newRow("run page") << O(u"https://github.com/acme/widgets/actions/runs/77"_s) << O(u"77"_s);
        QTest::newRow("first match") << O(u"https://x/actions/runs/1/actions/runs/2"_s) << O(u"1"_s);
        QTest::newRow("no digits") << O(u"https://github.com/acme/widgets/actions/runs/latest"_s) << O();
        QTest::newRow("another site") << O(u"https://circleci.com/gh/acme/widgets/1234"_s) << O();
        QTest::newRow("no url") << O() << O();
    }
    void runIDs()
    {
        QFETCH(std::optional<QString>, url);
        QFETCH(std::optional<QString>, runID);
        QCOMPARE(check(u"c"_s, std::nullopt, u"success"_s, url).runID(), runID);
    }

    // The id is the name directly followed by the url, with no separator. Workflow and outcome are
    // left out, so a check keeps its id when it goes from pending to success.
    void checkIdentity()
    {
        QCOMPARE(check(u"lint"_s, u"CI"_s, u"success"_s, u"https://x/1"_s).id(), u"linthttps://x/1"_s);
        QCOMPARE(check(u"lint"_s, u"CI"_s, u"success"_s, std::nullopt).id(), u"lint"_s);
    }

    // A field of the wrong type must behave like a missing one, so the first three rows all expect
    // a PullRequest as its constructor leaves it.
    void parsePRDefaultsAndTypes_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<PullRequest>("expected");
        QTest::newRow("empty object") << "{}" << PullRequest();
        PullRequest mistyped;
        QTest::newRow("every field of another type")
            << R"({"number":"42","url":1,"title":null,"state":[],"isDraft":"true","mergeable":null,
                  "reviewDecision":null,"statusCheckRollup":{"name":"x"},"comments":{"a":1}})"
            << mistyped;
        // 4.5 is not cut down to 4; a number that is not whole is no number here.
        QTest::newRow("fractional number") << R"({"number":4.5})" << PullRequest();
        // The null in the rollup discards the check "a" next to it. The comments are only counted
        // and not read, so 1, "two" and {} make 3.
        PullRequest spoiled;
        spoiled.commentCount = 3;
        QTest::newRow("rollup with a non-object; comments of any values")
            << R"({"statusCheckRollup":[{"name":"a"},null],"comments":[1,"two",{}]})" << spoiled;
    }
    void parsePRDefaultsAndTypes()
    {
        QFETCH(QString, json);
        QFETCH(PullRequest, expected);
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
        QVERIFY(doc.isObject());
        QCOMPARE(GitHub::parsePR(doc.object()), expected);
    }

    // Equal values must have equal hashes, or sets would hold duplicates. The reverse is not
    // guaranteed for hashes in general, but this test asks for it in one pair that is easy to
    // confuse.
    void valuesHashAsTheyCompare()
    {
        const ListItem a{1, u"t"_s, u"d"_s, std::nullopt, QString(), std::nullopt, u"u"_s, false};
        ListItem b = a;
        QCOMPARE(qHash(a), qHash(b));
        // a has no head and an empty base, and b has it the other way round. A hash that took
        // absent for empty would give both the same result.
        b.head = QString();
        b.base = std::nullopt;
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
        QCOMPARE(qHash(check(u"a"_s, u"w"_s, u"success"_s, u"u"_s)), qHash(check(u"a"_s, u"w"_s, u"success"_s, u"u"_s)));
        // Two equal checks go in and one remains, which needs the hash and the comparison to
        // agree.
        QSet<Check> checks{check(u"a"_s, u"w"_s, u"success"_s, u"u"_s), check(u"a"_s, u"w"_s, u"success"_s, u"u"_s)};
        QCOMPARE(checks.size(), 1);
    }
};

QM_TEST(GitHubLayerTest)
#include "layer.moc"
