#include "TestRegistry.h"

#include "FakeGh.h"
#include "core/github/GitHub.h"

#include <QTest>

namespace {

const char* const feedbackView = "pr-feedback.json";
const char* const twoPages = "pr-comments-2-pages.json";

const QString reviewsAndComments = QStringLiteral(
    "Review (changes_requested) by hubot:\nThe cache never expires.\r\nAdd a limit."
    "\n\n"
    "Review (commented) by reviewer:\nWhy not use QCache?"
    "\n\n"
    "Comment by octocat:\nPlease also update the changelog."
    "\n\n"
    "Comment by someone:\nSame crash on Fedora.");

const QString inlineComments = QStringLiteral(
    "On src/cache/WidgetCache.cpp:12:\nUse `reserve` here."
    "\n\n"
    "On src/cache/WidgetCache.h:\nThis line moved; is the comment still right?"
    "\n\n"
    "On docs/cache.md:\nThe whole file needs a section on limits.");

} // namespace

class GitHubActionsTest : public QObject {
    Q_OBJECT
    FakeGh& gh = FakeGh::instance();

private slots:
    void init() { gh.reset(); }

    void actionsRunTheirCommand_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("merge squash") << "merge squash" << QStringList{"pr", "merge", "42", "--squash"};
        QTest::newRow("merge merge") << "merge merge" << QStringList{"pr", "merge", "42", "--merge"};
        QTest::newRow("merge rebase") << "merge rebase" << QStringList{"pr", "merge", "42", "--rebase"};
        QTest::newRow("ready") << "ready" << QStringList{"pr", "ready", "42"};
        QTest::newRow("rerun") << "rerun" << QStringList{"run", "rerun", "8912345678", "--failed"};
    }
    void actionsRunTheirCommand()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, arguments);
        // Whatever the commands print is not used.
        gh.reply(arguments[0] + "-" + arguments[1], QStringLiteral("✓ Done\n"));
        const auto got = outcome(perform(action));
        QCOMPARE(got.error, std::nullopt);
        QCOMPARE(gh.calls(), QList<QStringList>({QStringList{gh.folder()} + arguments}));
    }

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
        QTest::newRow("ready silent") << "ready" << QByteArray("\n") << "gh pr ready failed";
        QTest::newRow("rerun") << "rerun" << QByteArray("run 8912345678 cannot be rerun; its workflow file may be broken\n")
                               << "run 8912345678 cannot be rerun; its workflow file may be broken";
    }
    void actionFailuresCarryGhText()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, err);
        QFETCH(QString, message);
        for (const char* key : {"pr-merge", "pr-ready", "run-rerun"})
            gh.reply(QString::fromLatin1(key), QString(), 1, err);
        QCOMPARE(outcome(perform(action)).error, message);
    }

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
        gh.reply(QStringLiteral("pr-merge"), QString());
        gh.reply(QStringLiteral("run-rerun"), QString());
        QVERIFY(outcome(perform(action)).error);
        QVERIFY(gh.calls().isEmpty());
    }

    void feedbackByteForByte()
    {
        gh.reply(QStringLiteral("pr-view"), QString::fromLatin1(feedbackView));
        gh.reply(QStringLiteral("api"), QString::fromLatin1(twoPages));
        const auto got = outcome(GitHub::reviewFeedback(42, gh.folder()));
        QCOMPARE(got.error, std::nullopt);
        QCOMPARE(*got.value, reviewsAndComments + "\n\n" + inlineComments);
        QCOMPARE(gh.calls(),
                 QList<QStringList>({{gh.folder(), "pr", "view", "42", "--json", "comments,reviews"},
                                     {gh.folder(), "api", "repos/{owner}/{repo}/pulls/42/comments", "--paginate"}}));
    }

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
        QTest::newRow("a bad second page") << "[{\"path\":\"a\",\"body\":\"x\"}]{\"message\":\"oops\"}" << 0
                                           << QByteArray() << reviewsAndComments;
        QTest::newRow("an element not an object") << "[{\"path\":\"a\",\"body\":\"x\"}][1]" << 0 << QByteArray()
                                                  << reviewsAndComments;
        QTest::newRow("no inline comments") << "[]" << 0 << QByteArray() << reviewsAndComments;
        QTest::newRow("one merged page") << "[{\"path\":\"a\",\"line\":3,\"body\":\"x\"},{\"body\":\"y\",\"line\":2.5}]\n"
                                         << 0 << QByteArray()
                                         << reviewsAndComments + "\n\nOn a:3:\nx\n\nOn a file:\ny";
        QTest::newRow("pages with white space between")
            << " [{\"path\":\"a\",\"line\":3,\"body\":\"x\"}]\n\n[]\n[{\"path\":\"b\",\"line\":null,\"body\":\"y\"}]\n"
            << 0 << QByteArray() << reviewsAndComments + "\n\nOn a:3:\nx\n\nOn b:\ny";
    }
    void feedbackWithoutInlineComments()
    {
        QFETCH(QString, out);
        QFETCH(int, status);
        QFETCH(QByteArray, err);
        QFETCH(QString, expected);
        gh.reply(QStringLiteral("pr-view"), QString::fromLatin1(feedbackView));
        gh.reply(QStringLiteral("api"), out, status, err);
        QCOMPARE(*outcome(GitHub::reviewFeedback(42, gh.folder())).value, expected);
    }

    void feedbackEmpty_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("calls");
        QTest::newRow("no reviews or comments") << "{\"comments\":[],\"reviews\":[]}\n" << 2;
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
        gh.reply(QStringLiteral("pr-view"), view);
        gh.reply(QStringLiteral("api"), QStringLiteral("[]"));
        const auto got = outcome(GitHub::reviewFeedback(7, gh.folder()));
        QCOMPARE(got.error, std::nullopt);
        QCOMPARE(*got.value, QString());
        QCOMPARE(gh.calls().size(), calls);
    }

    void feedbackFailsWhenTheViewFails()
    {
        gh.reply(QStringLiteral("pr-view"), QString(), 1,
                 QByteArray("To get started with GitHub CLI, please run:  gh auth login\n"));
        gh.reply(QStringLiteral("api"), QString::fromLatin1(twoPages));
        QCOMPARE(outcome(GitHub::reviewFeedback(42, gh.folder())).error,
                 QStringLiteral("To get started with GitHub CLI, please run:  gh auth login"));
        QCOMPARE(gh.calls().size(), 1);
    }

    void feedbackFieldsOfOtherTypes()
    {
        gh.reply(QStringLiteral("pr-view"),
                 R"({"reviews":[{"body":" Fine ","author":null},{"body":"Nit","state":null,"author":{"login":7}}],
                     "comments":[{"body":"Hi"},{"body":5}]})");
        gh.reply(QStringLiteral("api"), R"([{"body":"Typo","path":null,"line":"4"}])");
        QCOMPARE(*outcome(GitHub::reviewFeedback(3, gh.folder())).value,
                 QStringLiteral("Review () by reviewer:\nFine\n\nReview () by reviewer:\nNit\n\n"
                                "Comment by someone:\nHi\n\nOn a file:\nTypo"));
    }

private:
    QCoro::Task<> perform(QString action)
    {
        const QString folder = gh.folder();
        if (action.startsWith(QLatin1String("merge ")))
            return GitHub::merge(42, action.mid(6), folder);
        if (action == QLatin1String("ready"))
            return GitHub::markReady(42, folder);
        if (action.startsWith(QLatin1String("rerun")))
            return GitHub::rerunFailed(action == QLatin1String("rerun") ? QStringLiteral("8912345678") : action.mid(6),
                                       folder);
        qFatal("unknown action");
    }
};

QM_TEST(GitHubActionsTest)
#include "actions.moc"
