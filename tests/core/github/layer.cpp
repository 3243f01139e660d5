#include "TestRegistry.h"

#include "FakeGh.h"
#include "core/github/GitHub.h"

#include <QJsonDocument>
#include <QTest>

using GitHub::Check;
using GitHub::ListItem;
using GitHub::PullRequest;

Q_DECLARE_METATYPE(GitHub::Check)
Q_DECLARE_METATYPE(GitHub::ListItem)
Q_DECLARE_METATYPE(GitHub::PullRequest)

namespace GitHub {
char* toString(const Check& c)
{
    return QTest::toString(QStringLiteral("{%1, %2, %3, %4}")
                               .arg(c.name, c.workflow.value_or("-"), c.outcome, c.url.value_or("-")));
}
char* toString(const ListItem& i)
{
    return QTest::toString(QStringLiteral("{%1, %2, %3, %4, %5, %6, %7, %8}")
                               .arg(QString::number(i.number), i.title, i.detail, i.head.value_or("-"),
                                    i.base.value_or("-"), i.body.value_or("-"), i.url, i.crossRepo ? "fork" : "same"));
}
} // namespace GitHub

namespace {

Check check(QString name, std::optional<QString> workflow, QString outcome, std::optional<QString> url)
{
    return Check{std::move(name), std::move(workflow), std::move(outcome), std::move(url)};
}

} // namespace

class GitHubLayerTest : public QObject {
    Q_OBJECT
    FakeGh& gh = FakeGh::instance();

private slots:
    void init() { gh.reset(); }

    void runGivesOutputUnchangedFromTheFolder()
    {
        gh.reply(QStringLiteral("pr-checks"), QStringLiteral("  two\nlines \n\n"));
        const auto got = outcome(GitHub::run({QStringLiteral("pr"), QStringLiteral("checks"), QStringLiteral("a b")},
                                             gh.folder()));
        QCOMPARE(got.error, std::nullopt);
        QCOMPARE(*got.value, QStringLiteral("  two\nlines \n\n"));
        QCOMPARE(gh.calls(), QList<QStringList>({{gh.folder(), "pr", "checks", "a b"}}));
    }

    void runFailures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("message");
        QTest::newRow("stderr trimmed") << QStringList{"pr", "checks"} << 1
                                        << QByteArray("\n  HTTP 401: Bad credentials (https://api.github.com/graphql)\r\n")
                                        << "HTTP 401: Bad credentials (https://api.github.com/graphql)";
        QTest::newRow("empty stderr") << QStringList{"pr", "checks", "12"} << 1 << QByteArray()
                                      << "gh pr checks failed";
        QTest::newRow("blank stderr") << QStringList{"pr", "checks"} << 4 << QByteArray(" \n\t\n")
                                      << "gh pr checks failed";
        QTest::newRow("one argument") << QStringList{"pr"} << 2 << QByteArray() << "gh pr failed";
    }
    void runFailures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(QString, message);
        gh.reply(arguments.size() > 1 ? arguments[0] + "-" + arguments[1] : arguments[0] + "-", QString(), status, err);
        const auto got = outcome(GitHub::run(arguments, gh.folder()));
        QCOMPARE(got.value, std::nullopt);
        QCOMPARE(got.error, message);
    }

    void missingGhAsksForTheInstall()
    {
        gh.uninstall();
        const auto got = outcome(GitHub::openPullRequests(gh.folder()));
        gh.install();
        QCOMPARE(got.error, QStringLiteral("This needs the GitHub CLI. Install it with `sudo apt install gh`, "
                                           "then run `gh auth login`."));
        QVERIFY(gh.calls().isEmpty());
    }

    void openPullRequestsFromRealOutput()
    {
        gh.reply(QStringLiteral("pr-list"), QStringLiteral("pr-list.json"));
        const auto got = outcome(GitHub::openPullRequests(gh.folder()));
        QCOMPARE(got.error, std::nullopt);
        const QList<ListItem> expected{
            {7, "Fix: crash on start", "fix-crash · octocat", "fix-crash", "main", std::nullopt,
             "https://github.com/acme/widgets/pull/7", false},
            {9, "Übersetzung & Tippfehler", "main · forker", "main", "release/2.x", std::nullopt,
             "https://github.com/acme/widgets/pull/9", true},
            {11, "Work from a deleted account", "old-work · ", "old-work", "main", std::nullopt,
             "https://github.com/acme/widgets/pull/11", false},
            {12, "Bump lodash from 4.17.20 to 4.17.21",
             "dependabot/npm_and_yarn/lodash-4.17.21 · app/dependabot", "dependabot/npm_and_yarn/lodash-4.17.21",
             "main", std::nullopt, "https://github.com/acme/widgets/pull/12", false},
        };
        QCOMPARE(*got.value, expected);
        QCOMPARE(gh.calls(), QList<QStringList>({{gh.folder(), "pr", "list", "--state", "open", "--limit", "40",
                                                  "--json",
                                                  "number,title,headRefName,baseRefName,author,url,isCrossRepository"}}));
    }

    void pullRequestListEdges_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QList<ListItem>>("expected");
        const QList<ListItem> none;
        QTest::newRow("no open pull requests") << "[]\n" << none;
        QTest::newRow("not JSON") << "Welcome to GitHub CLI!\n" << none;
        QTest::newRow("an object") << "{\"number\":1}" << none;
        QTest::newRow("one element not an object") << "[{\"number\":1},2]" << none;
        QTest::newRow("fields missing or mistyped")
            << "[{\"number\":\"3\",\"title\":null,\"author\":{\"name\":\"x\"},\"isCrossRepository\":\"yes\"}]"
            << QList<ListItem>{{0, "", " · ", std::nullopt, std::nullopt, std::nullopt, "", false}};
        QTest::newRow("branches named like options are left out")
            << "[{\"number\":1,\"headRefName\":\"--upload-pack=touch /tmp/x\",\"baseRefName\":\"main\"},"
               "{\"number\":2,\"headRefName\":\"ok\",\"baseRefName\":\"-b\"},"
               "{\"number\":3,\"headRefName\":\"a-b\",\"baseRefName\":\"main\"}]"
            << QList<ListItem>{{3, "", "a-b · ", "a-b", "main", std::nullopt, "", false}};
    }
    void pullRequestListEdges()
    {
        QFETCH(QString, output);
        QFETCH(QList<ListItem>, expected);
        gh.reply(QStringLiteral("pr-list"), output);
        QCOMPARE(*outcome(GitHub::openPullRequests(gh.folder())).value, expected);
    }

    void openIssuesFromRealOutput()
    {
        gh.reply(QStringLiteral("issue-list"), QStringLiteral("issue-list.json"));
        const auto got = outcome(GitHub::openIssues(gh.folder()));
        const QList<ListItem> expected{
            {12, "Login fails", "bug, good first issue", std::nullopt, std::nullopt,
             QStringLiteral("Steps:\r\n1. Open the app\r\n2. Sign in\r\n\r\nIt says \"invalid token\"."),
             "https://github.com/acme/widgets/issues/12", false},
            {13, "Document the settings", "", std::nullopt, std::nullopt, QString(""),
             "https://github.com/acme/widgets/issues/13", false},
        };
        QCOMPARE(*got.value, expected);
        QCOMPARE(gh.calls(), QList<QStringList>({{gh.folder(), "issue", "list", "--state", "open", "--limit", "40",
                                                  "--json", "number,title,body,url,labels"}}));
    }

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
        gh.reply(QStringLiteral("issue-list"), "[{\"number\":5,\"labels\":" + labels + "}]");
        const auto items = *outcome(GitHub::openIssues(gh.folder())).value;
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].detail, detail);
        QCOMPARE(items[0].body, std::nullopt);
    }

    void pullRequestFromRealOutput()
    {
        gh.reply(QStringLiteral("pr-view"), QStringLiteral("pr-view.json"));
        const auto got = outcome(GitHub::pullRequest(QStringLiteral("quillmere/cache"), gh.folder()));
        QCOMPARE(got.error, std::nullopt);
        QVERIFY(*got.value);
        const PullRequest& pr = **got.value;
        PullRequest expected;
        expected.number = 42;
        expected.url = "https://github.com/acme/widgets/pull/42";
        expected.title = "Add the widget cache";
        expected.state = "OPEN";
        expected.isDraft = true;
        expected.mergeable = "MERGEABLE";
        expected.reviewDecision = "CHANGES_REQUESTED";
        expected.commentCount = 3;
        expected.checks = {
            check("build (ubuntu-latest)", "CI", "success",
                  "https://github.com/acme/widgets/actions/runs/8912345678/job/24481234567"),
            check("test (ubuntu-latest)", "CI", "pending",
                  "https://github.com/acme/widgets/actions/runs/8912345678/job/24481234599"),
            check("lint", "Lint", "failure", "https://github.com/acme/widgets/actions/runs/8912349999/job/24481230000"),
            check("deploy-preview", "Lint", "skipped",
                  "https://github.com/acme/widgets/actions/runs/8912349999/job/24481230001"),
            check("ci/circleci: test", std::nullopt, "success", "https://circleci.com/gh/acme/widgets/1234"),
            check("license/cla", std::nullopt, "pending", ""),
            check("codecov/patch", std::nullopt, "failure", "https://app.codecov.io/gh/acme/widgets/pull/42"),
        };
        QCOMPARE(pr.checks, expected.checks);
        QCOMPARE(pr, expected);
        QCOMPARE(pr.checks[2].runID(), QStringLiteral("8912349999"));
        QCOMPARE(gh.calls(),
                 QList<QStringList>({{gh.folder(), "pr", "view", "quillmere/cache", "--json",
                                      "number,url,title,state,isDraft,mergeable,reviewDecision,statusCheckRollup,"
                                      "comments"}}));
    }

    void pullRequestWithoutChecks()
    {
        gh.reply(QStringLiteral("pr-view"), QStringLiteral("pr-view-no-checks.json"));
        const PullRequest pr = **outcome(GitHub::pullRequest(QStringLiteral("quillmere/tidy"), gh.folder())).value;
        QCOMPARE(pr.number, 43);
        QVERIFY(pr.checks.isEmpty());
        QCOMPARE(pr.reviewDecision, QString());
        QCOMPARE(pr.mergeable, QStringLiteral("UNKNOWN"));
        QCOMPARE(pr.commentCount, 0);
    }

    void pullRequestAbsentOrFailing_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<QString>>("error"); // none: the answer is "no pull request"
        QFile noPr(QStringLiteral(QUILLMERE_FIXTURES "/gh/no-pr.err"));
        QVERIFY(noPr.open(QIODevice::ReadOnly));
        QTest::newRow("no pull requests found") << "" << noPr.readAll() << 1 << std::optional<QString>();
        QTest::newRow("no open pull requests")
            << "" << QByteArray("no open pull requests found in acme/widgets\n") << 1 << std::optional<QString>();
        QTest::newRow("output not JSON") << "oops" << QByteArray() << 0 << std::optional<QString>();
        QTest::newRow("output an array") << "[]" << QByteArray() << 0 << std::optional<QString>();
        QTest::newRow("other failure")
            << "" << QByteArray("GraphQL: Could not resolve to a Repository with the name 'acme/widgets'. (repository)\n")
            << 1
            << std::optional<QString>("GraphQL: Could not resolve to a Repository with the name 'acme/widgets'. "
                                      "(repository)");
        QTest::newRow("silent failure") << "" << QByteArray() << 1 << std::optional<QString>("gh pr view failed");
    }
    void pullRequestAbsentOrFailing()
    {
        QFETCH(QString, output);
        QFETCH(QByteArray, err);
        QFETCH(int, status);
        QFETCH(std::optional<QString>, error);
        gh.reply(QStringLiteral("pr-view"), output, status, err);
        const auto got = outcome(GitHub::pullRequest(QStringLiteral("quillmere/tidy"), gh.folder()));
        QCOMPARE(got.error, error);
        if (!error)
            QCOMPARE(*got.value, std::nullopt);
    }

    void branchNamedLikeAnOptionIsRefused()
    {
        const auto got = outcome(GitHub::pullRequest(QStringLiteral("--repo=evil/x"), gh.folder()));
        QVERIFY(got.error);
        QVERIFY(gh.calls().isEmpty());
    }

    void rollup_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<Check>("expected");
        const std::optional<QString> none;
        // Check runs.
        QTest::newRow("run success") << R"({"__typename":"CheckRun","name":"b","workflowName":"CI","status":"COMPLETED","conclusion":"SUCCESS","detailsUrl":"u"})"
                                     << check("b", "CI", "success", "u");
        QTest::newRow("run failure") << R"({"__typename":"CheckRun","name":"b","status":"COMPLETED","conclusion":"FAILURE"})"
                                     << check("b", none, "failure", none);
        QTest::newRow("run cancelled") << R"({"name":"b","status":"COMPLETED","conclusion":"CANCELLED"})"
                                       << check("b", none, "failure", none);
        QTest::newRow("run timed out") << R"({"name":"b","status":"COMPLETED","conclusion":"TIMED_OUT"})"
                                       << check("b", none, "failure", none);
        QTest::newRow("run action required") << R"({"name":"b","status":"COMPLETED","conclusion":"ACTION_REQUIRED"})"
                                             << check("b", none, "failure", none);
        QTest::newRow("run stale") << R"({"name":"b","status":"COMPLETED","conclusion":"STALE"})"
                                   << check("b", none, "failure", none);
        QTest::newRow("run skipped") << R"({"name":"b","status":"COMPLETED","conclusion":"SKIPPED"})"
                                     << check("b", none, "skipped", none);
        QTest::newRow("run neutral") << R"({"name":"b","status":"COMPLETED","conclusion":"NEUTRAL"})"
                                     << check("b", none, "neutral", none);
        QTest::newRow("run lower case") << R"({"name":"b","status":"completed","conclusion":"success"})"
                                        << check("b", none, "success", none);
        QTest::newRow("run completed, no conclusion") << R"({"name":"b","status":"COMPLETED","conclusion":""})"
                                                      << check("b", none, "failure", none);
        QTest::newRow("run in progress") << R"({"name":"b","status":"IN_PROGRESS","conclusion":""})"
                                         << check("b", none, "pending", none);
        QTest::newRow("run queued though concluded") << R"({"name":"b","status":"QUEUED","conclusion":"SUCCESS"})"
                                                     << check("b", none, "pending", none);
        QTest::newRow("run waiting") << R"({"name":"b","status":"WAITING"})" << check("b", none, "pending", none);
        QTest::newRow("run without status") << R"({"name":"b","conclusion":"SUCCESS"})"
                                            << check("b", none, "pending", none);
        QTest::newRow("run without name or typename") << R"({"status":"COMPLETED","conclusion":"SUCCESS"})"
                                                      << check("Check", none, "success", none);
        QTest::newRow("unknown typename is a run")
            << R"({"__typename":"Whatever","name":"b","context":"c","state":"SUCCESS","status":"COMPLETED","conclusion":"NEUTRAL"})"
            << check("b", none, "neutral", none);
        QTest::newRow("typename not text is a run") << R"({"__typename":7,"context":"c","state":"SUCCESS"})"
                                                    << check("Check", none, "pending", none);
        // Commit statuses.
        QTest::newRow("status success") << R"({"__typename":"StatusContext","context":"ci","state":"SUCCESS","targetUrl":"t","workflowName":"w"})"
                                        << check("ci", none, "success", "t");
        QTest::newRow("status pending") << R"({"__typename":"StatusContext","context":"ci","state":"PENDING"})"
                                        << check("ci", none, "pending", none);
        QTest::newRow("status expected") << R"({"__typename":"StatusContext","context":"ci","state":"EXPECTED"})"
                                         << check("ci", none, "pending", none);
        QTest::newRow("status error") << R"({"__typename":"StatusContext","context":"ci","state":"ERROR"})"
                                      << check("ci", none, "failure", none);
        QTest::newRow("status failure") << R"({"__typename":"StatusContext","context":"ci","state":"FAILURE"})"
                                        << check("ci", none, "failure", none);
        QTest::newRow("status lower case") << R"({"__typename":"StatusContext","context":"ci","state":"success"})"
                                           << check("ci", none, "success", none);
        QTest::newRow("status without state or context") << R"({"__typename":"StatusContext","targetUrl":null})"
                                                         << check("Status", none, "failure", none);
    }
    void rollup()
    {
        QFETCH(QString, element);
        QFETCH(Check, expected);
        const QJsonDocument doc = QJsonDocument::fromJson(element.toUtf8());
        QVERIFY(doc.isObject());
        QCOMPARE(Check::fromRollup(doc.object()), expected);
    }

    void runIDs_data()
    {
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<std::optional<QString>>("runID");
        using O = std::optional<QString>;
        QTest::newRow("job page") << O("https://github.com/acme/widgets/actions/runs/8912345678/job/24481234567")
                                  << O("8912345678");
        QTest::newRow("run page") << O("https://github.com/acme/widgets/actions/runs/77") << O("77");
        QTest::newRow("first match") << O("https://x/actions/runs/1/actions/runs/2") << O("1");
        QTest::newRow("no digits") << O("https://github.com/acme/widgets/actions/runs/latest") << O();
        QTest::newRow("another site") << O("https://circleci.com/gh/acme/widgets/1234") << O();
        QTest::newRow("no url") << O() << O();
    }
    void runIDs()
    {
        QFETCH(std::optional<QString>, url);
        QFETCH(std::optional<QString>, runID);
        QCOMPARE(check("c", std::nullopt, "success", url).runID(), runID);
    }

    void checkIdentity()
    {
        QCOMPARE(check("lint", "CI", "success", "https://x/1").id(), QStringLiteral("linthttps://x/1"));
        QCOMPARE(check("lint", "CI", "success", std::nullopt).id(), QStringLiteral("lint"));
    }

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
        QTest::newRow("fractional number") << R"({"number":4.5})" << PullRequest();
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

    void valuesHashAsTheyCompare()
    {
        const ListItem a{1, "t", "d", std::nullopt, QString(), std::nullopt, "u", false};
        ListItem b = a;
        QCOMPARE(qHash(a), qHash(b));
        b.head = QString();
        b.base = std::nullopt;
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
        QCOMPARE(qHash(check("a", "w", "success", "u")), qHash(check("a", "w", "success", "u")));
        QSet<Check> checks{check("a", "w", "success", "u"), check("a", "w", "success", "u")};
        QCOMPARE(checks.size(), 1);
    }
};

QM_TEST(GitHubLayerTest)
#include "layer.moc"
