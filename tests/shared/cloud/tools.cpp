/*
 * Checks the calls that CloudTools builds, first as JSON and then against a fake service that
 * checks arguments, and checks the readers that take structured replies apart. A fake owned by the
 * class is started once, named to the app through an environment variable, and reset before each
 * test. run() sends a call through an MCPClient and folds success, a CloudError and a timeout into
 * one string, so tests compare plain text. Signing in is left out: the client gets its token from
 * a fixed source.
 */
#include "TestRegistry.h"

#include "EventWait.h"
#include "FakeCloud.h"

#include "shared/cloud/CloudConfig.h"
#include "shared/cloud/CloudError.h"
#include "shared/cloud/CloudTokenSource.h"
#include "shared/cloud/CloudTools.h"
#include "shared/cloud/MCPClient.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class FixedToken : public CloudTokenSource {
public:
    // Completes without suspending and gives the same token each time. Since a rejection is
    // ignored, it is never renewed.
    QCoro::Task<QString> accessToken() override { co_return u"token-1"_s; }
    void tokenRejected(const QString&) override {}
};

// Qt writes an object's members sorted by key, so equal objects give equal bytes. The expected
// texts must list their keys in that order, without spaces.
QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

} // namespace

class CloudToolsTest : public QObject {
    Q_OBJECT

    FakeCloud m_cloud;

    // The text of the call's result, or "error: " and the message.
    QString run(MCPClient& client, const ToolCall& call, QJsonObject* structured = nullptr)
    {
        // Stays empty until the coroutine has an outcome. An exception other than CloudError
        // leaves it empty too, so it shows up as "(no answer)".
        std::optional<QString> out;
        // The coroutine uses the lambda's captures after it has been suspended, so the lambda
        // needs a name that lives until the wait is over; a temporary called on the spot would be
        // gone.
        auto task = [&]() -> QCoro::Task<> {
            try {
                const ToolResult result = co_await client.call(call.tool, call.arguments);
                // Filled before `out`, because setting `out` ends the wait. On an error the
                // caller's object keeps its old content.
                if (structured)
                    *structured = result.structured;
                out = result.text;
            } catch (const CloudError& error) {
                out = u"error: "_s + error.message();
            }
        };
        task();
        if (!QTest::qWaitFor([&] { return out.has_value(); }, EventWait::defaultTimeoutMs))
            return u"(no answer)"_s;
        return *out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_cloud.start());
        // The variable takes the whole encoded origin, and is set after start() so that it names
        // the running fake.
        qputenv("QUILLMERE_CLOUD_HOST", m_cloud.origin().toEncoded());
        QCOMPARE(CloudConfig::origin(), m_cloud.origin());
    }

    void init() { m_cloud.reset(); }

    // Numbers and Booleans go out as JSON numbers and Booleans; optional members only when given.
    void builders_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("expectedTool");
        QTest::addColumn<QByteArray>("expected");

        // Comparing the serialized form makes types visible: the number 100 and the text "100"
        // would look different here.
        const auto row = [](const char* name, const ToolCall& call, const QString& tool, const QByteArray& json) {
            QTest::newRow(name) << call.tool << compact(call.arguments) << tool << json;
        };
        row("list_projects", CloudTools::listProjects(), u"list_projects"_s, R"({"limit":100})");
        row("get_credit_balance", CloudTools::getCreditBalance(), u"get_credit_balance"_s, R"({"days":30})");
        // Without a version the member is absent, not null or 0; the next row shows it as the
        // number 2.
        row("history, no version", CloudTools::getFileHistory(u"p"_s, u"a"_s), u"get_file_history"_s,
            R"({"path":"a","project_id":"p"})");
        row("history, version", CloudTools::getFileHistory(u"p"_s, u"a"_s, 2), u"get_file_history"_s,
            R"({"path":"a","project_id":"p","version":2})");
        row("comments, no path", CloudTools::listFileComments(u"p"_s, false), u"list_file_comments"_s,
            R"({"include_resolved":false,"project_id":"p"})");
        row("comments, path", CloudTools::listFileComments(u"p"_s, true, u"a"_s), u"list_file_comments"_s,
            R"({"include_resolved":true,"path":"a","project_id":"p"})");
        row("add comment", CloudTools::addFileComment(u"p"_s, u"a"_s, 12, u"b"_s), u"add_file_comment"_s,
            R"({"body":"b","line":12,"path":"a","project_id":"p"})");
        row("resolve", CloudTools::resolveFileComment(u"p"_s, u"c"_s, true), u"resolve_file_comment"_s,
            R"({"comment_id":"c","project_id":"p","resolved":true})");
        row("set variable", CloudTools::setEnvVar(u"p"_s, u"K"_s, u"V"_s, u"staging"_s, false), u"set_env_var"_s,
            R"({"environment":"staging","is_secret":false,"key":"K","project_id":"p","value":"V"})");
        // An empty description is sent as "", which differs from leaving it out, as the archive
        // row does with the same tool.
        row("rename", CloudTools::updateProject(u"p"_s, u"N"_s, u""_s), u"update_project"_s,
            R"({"description":"","name":"N","project_id":"p"})");
        row("archive", CloudTools::setProjectArchived(u"p"_s, true), u"update_project"_s,
            R"({"archived":true,"project_id":"p"})");
        row("delete", CloudTools::deleteProject(u"p"_s, u"Demo"_s), u"delete_project"_s,
            R"({"confirm_name":"Demo","project_id":"p"})");
    }

    void builders()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, expectedTool);
        QFETCH(QByteArray, expected);
        QCOMPARE(tool, expectedTool);
        QCOMPARE(arguments, expected);
    }

    // Every tool as the app calls it passes the service's argument checks and does its work.
    void everyToolAgainstTheService()
    {
        FixedToken token;
        MCPClient client(token);
        const QString p = u"p1"_s;
        // The order matters, since the calls share one service state: TOKEN is set before it is
        // deleted, and the project goes last because earlier calls use it. updateProject changes
        // the description and keeps the name Demo, which deleteProject has to confirm.
        const QList<ToolCall> calls{
            CloudTools::listProjects(),
            CloudTools::createProject(u"New"_s),
            CloudTools::listProjectFiles(p),
            CloudTools::readProjectFile(p, u"app.js"_s),
            CloudTools::writeFile(p, u"app.js"_s, u"// v2\n"_s),
            CloudTools::deployProject(p),
            CloudTools::runAgent(p, u"Add a footer"_s),
            CloudTools::checkVulnerabilities(p),
            CloudTools::createCheckpoint(p, u"Before"_s),
            CloudTools::listCheckpoints(p),
            CloudTools::restoreCheckpoint(p, u"cp102"_s),
            CloudTools::getFileHistory(p, u"app.js"_s),
            CloudTools::getFileHistory(p, u"app.js"_s, 1),
            CloudTools::listFileComments(p, true, u"app.js"_s),
            CloudTools::addFileComment(p, u"app.js"_s, 1, u"Why?"_s),
            CloudTools::resolveFileComment(p, u"c1"_s, true),
            CloudTools::searchFiles(p, u"hello"_s),
            CloudTools::listEnvVars(p, u"production"_s),
            CloudTools::setEnvVar(p, u"TOKEN"_s, u"x"_s, u"development"_s, true),
            CloudTools::deleteEnvVar(p, u"TOKEN"_s, u"development"_s),
            CloudTools::listDeployments(p),
            CloudTools::updateProject(p, u"Demo"_s, u"Renamed"_s),
            CloudTools::setProjectArchived(u"p2"_s, true),
            CloudTools::getCreditBalance(),
            CloudTools::deleteProject(p, u"Demo"_s),
        };
        QSet<QString> tools;
        for (const ToolCall& call : calls) {
            const QString text = run(client, call);
            QVERIFY2(!text.startsWith(u"error: "_s) && text != u"(no answer)"_s,
                     qPrintable(call.tool + u": "_s + text));
            tools.insert(call.tool);
        }
        // 25 calls give 23 names, since get_file_history and update_project occur twice.
        QCOMPARE(tools.size(), 23);
        // The same read succeeded in the loop; its failure now shows that the project was deleted.
        QCOMPARE(run(client, CloudTools::readProjectFile(p, u"app.js"_s)), u"error: Project not found: p1"_s);
        QCOMPARE(run(client, CloudTools::getFileHistory(u"p2"_s, u"README.md"_s, 1)), u"# Team\n"_s);
    }

    void theServiceRefusesMistypedArguments()
    {
        FixedToken token;
        MCPClient client(token);
        // The calls are written by hand to get types the builders do not send. The refusals show
        // that the fake does check types, which gives everyToolAgainstTheService() its weight.
        QJsonObject limit;
        limit.insert(u"limit"_s, u"100"_s);
        QCOMPARE(run(client, {u"list_projects"_s, limit}), u"error: Invalid argument: limit must be an integer"_s);
        QJsonObject resolved;
        resolved.insert(u"project_id"_s, u"p1"_s);
        resolved.insert(u"comment_id"_s, u"c1"_s);
        resolved.insert(u"resolved"_s, 1);
        QCOMPARE(run(client, {u"resolve_file_comment"_s, resolved}),
                 u"error: Invalid argument: resolved must be a boolean"_s);
    }

    void looseReaders()
    {
        const QJsonObject structured = QJsonDocument::fromJson(R"({
            "projects": [{"id": "a", "shared": true, "line": 3.0}, 7, "x", {"id": 5, "shared": "yes", "line": 3.5}],
            "truncated": "no",
            "project": {"id": "z"},
            "files": {"path": "a"}
        })").object();

        const QList<QJsonObject> projects = CloudTools::objects(structured, u"projects"_s);
        // The 7 and the "x" are skipped, so index 1 is the object with the id 5.
        QCOMPARE(projects.size(), 2);
        QCOMPARE(CloudTools::string(projects[0], u"id"_s), u"a"_s);
        QCOMPARE(CloudTools::string(projects[1], u"id"_s, u"?"_s), u"?"_s);
        QCOMPARE(CloudTools::boolean(projects[0], u"shared"_s), true);
        QCOMPARE(CloudTools::boolean(projects[1], u"shared"_s, false), false);
        // 3.0 is a whole number and reads as 3; 3.5 is neither rounded nor cut but gives the
        // fallback, -1.
        QCOMPARE(CloudTools::integer(projects[0], u"line"_s), 3);
        QCOMPARE(CloudTools::integer(projects[1], u"line"_s, -1), -1);
        QCOMPARE(CloudTools::integer(projects[0], u"missing"_s, 9), 9);
        QCOMPARE(CloudTools::boolean(structured, u"truncated"_s), false);
        QVERIFY(CloudTools::objects(structured, u"files"_s).isEmpty());
        QVERIFY(CloudTools::objects(structured, u"missing"_s).isEmpty());
        QCOMPARE(CloudTools::string(*CloudTools::object(structured, u"project"_s), u"id"_s), u"z"_s);
        QCOMPARE(CloudTools::object(structured, u"projects"_s), std::nullopt);
    }

    void structuredResultsReadBack()
    {
        FixedToken token;
        MCPClient client(token);
        QJsonObject structured;
        QCOMPARE(run(client, CloudTools::listProjects(), &structured), u"3 projects"_s);
        const QList<QJsonObject> projects = CloudTools::objects(structured, u"projects"_s);
        QCOMPARE(projects.size(), 3);
        QCOMPARE(CloudTools::boolean(projects[1], u"shared"_s), true);
        QCOMPARE(CloudTools::string(projects[2], u"status"_s), u"archived"_s);
        QCOMPARE(CloudTools::string(projects[1], u"github_repo_url"_s), QString());

        // The reply text is ignored, but a failed call would still be caught: `structured` would
        // keep the project list, which has no matches.
        run(client, CloudTools::searchFiles(u"p1"_s, u"hello"_s), &structured);
        const QList<QJsonObject> matches = CloudTools::objects(structured, u"matches"_s);
        QCOMPARE(matches.size(), 2);
        QCOMPARE(CloudTools::integer(matches[0], u"line"_s), 1);
        // The fallback is the opposite of the expected value, so only a real false in the reply
        // passes.
        QCOMPARE(CloudTools::boolean(structured, u"truncated"_s, true), false);
    }
};

QM_TEST(CloudToolsTest)
#include "tools.moc"
