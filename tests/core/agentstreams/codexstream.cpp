#include "TestRegistry.h"

#include "EventText.h"
#include "core/agentstreams/CodexStream.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString hand = QStringLiteral("codex/handwritten.jsonl");
const QString R = QStringLiteral("/home/dev/Quillmere/workspaces/app/lima");

QString line(const QString& file, const QString& marker) { return fixtureLine(file, marker); }
} // namespace

class CodexStreamTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void parse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");

        // Recorded output of the real program.
        const QString failed = QStringLiteral("codex/exec-turn-failed.stdout");
        const QString http401 = QStringLiteral(
            "unexpected status 401 Unauthorized: Incorrect API key provided: x. You can find your API key at "
            "https://platform.openai.com/account/api-keys., url: http://127.0.0.1:18765/v1/responses");
        QTest::newRow("recorded thread.started") << line(failed, "thread.started")
                                                 << QStringList{"session 01a27e12-1273-7c50-ba5c-098b95230dbf"};
        QTest::newRow("recorded error item") << line(failed, "\"type\":\"error\",\"message\":\"Model metadata")
                                             << QStringList{"notice Model metadata for `gpt-5` not found. Defaulting "
                                                            "to fallback metadata; this can degrade performance and "
                                                            "cause issues."};
        QTest::newRow("recorded turn.started") << line(failed, "turn.started") << QStringList{};
        QTest::newRow("recorded top-level error") << line(failed, "{\"type\":\"error\"")
                                                  << QStringList{"error " + http401};
        QTest::newRow("recorded turn.failed") << line(failed, "turn.failed")
                                              << QStringList{"error " + http401, "finished -"};
        QTest::newRow("recorded reconnect")
            << line("codex/exec-interrupted.stdout", "Reconnecting... 2/5")
            << QStringList{"error Reconnecting... 2/5 (stream disconnected before completion: failed to lookup "
                           "address information: Name does not resolve)"};

        // Hand-written lines in the program's shapes, for what needs a model.
        QTest::newRow("reasoning") << line(hand, "reasoning") << QStringList{};
        QTest::newRow("command started")
            << line(hand, "item.started\",\"item\":{\"id\":\"item_1\"")
            << QStringList{"tool item_1 [Run] {/bin/bash -lc 'npm test'} command(/bin/bash -lc 'npm test')"};
        QTest::newRow("command completed with a failure")
            << line(hand, "item.completed\",\"item\":{\"id\":\"item_1\"")
            << QStringList{"tool item_1 [Run] {/bin/bash -lc 'npm test'} command(/bin/bash -lc 'npm test')",
                           "output item_1 failed=1 {> vitest --run\n\n 1 failed\n}"};
        QTest::newRow("command completed") << line(hand, "\"id\":\"item_2\"")
                                           << QStringList{"tool item_2 [Run] {/bin/bash -lc ls} command(/bin/bash -lc ls)",
                                                          "output item_2 failed=0 {README.md\nsrc\n}"};
        QTest::newRow("file change started") << line(hand, "item.started\",\"item\":{\"id\":\"item_3\"")
                                             << QStringList{};
        QTest::newRow("file change completed")
            << line(hand, "item.completed\",\"item\":{\"id\":\"item_3\"")
            << QStringList{QStringLiteral("tool item_3 [Edit] {update %1/src/app.ts\nadd %1/src/new.ts\ndelete "
                                          "%1/old.txt} files(%1/src/app.ts | %1/src/new.ts | %1/old.txt)")
                               .arg(R)};
        QTest::newRow("MCP call started") << line(hand, "item.started\",\"item\":{\"id\":\"item_4\"")
                                          << QStringList{"tool item_4 [Tool] {quillmere.list_projects} -"};
        QTest::newRow("MCP call completed") << line(hand, "item.completed\",\"item\":{\"id\":\"item_4\"")
                                            << QStringList{"tool item_4 [Tool] {quillmere.list_projects} -"};
        QTest::newRow("web search started empty") << line(hand, "item.started\",\"item\":{\"id\":\"item_5\"")
                                                  << QStringList{"tool item_5 [Search] {} -"};
        QTest::newRow("web search completion fills the query in")
            << line(hand, "item.completed\",\"item\":{\"id\":\"item_5\"")
            << QStringList{"tool item_5 [Search] {vitest run single file} -"};
        QTest::newRow("to-do list started") << line(hand, "item.started\",\"item\":{\"id\":\"item_6\"")
                                            << QStringList{"tool item_6 [TodoWrite] {2 steps} todos(Reproduce the "
                                                           "failure=completed | Fix the sum=pending)"};
        QTest::newRow("item.updated") << line(hand, "item.updated") << QStringList{};
        QTest::newRow("to-do list completed") << line(hand, "item.completed\",\"item\":{\"id\":\"item_6\"")
                                              << QStringList{"tool item_6 [TodoWrite] {2 steps} todos(Reproduce the "
                                                             "failure=completed | Fix the sum=completed)"};
        QTest::newRow("agent message is not trimmed") << line(hand, "agent_message")
                                                      << QStringList{"text Fixed the sum; the tests pass.\n"};
        QTest::newRow("turn completed") << line(hand, "turn.completed") << QStringList{"finished 1,234 tokens"};
        QTest::newRow("turn failed with a JSON message") << line(hand, "insufficient_quota")
                                                         << QStringList{"error You exceeded your current quota.",
                                                                        "finished -"};

        // Shapes and types at the edges.
        QTest::newRow("not JSON") << "Reading additional input from stdin..." << QStringList{};
        QTest::newRow("array") << "[]" << QStringList{};
        QTest::newRow("thread without id") << "{\"type\":\"thread.started\"}" << QStringList{};
        QTest::newRow("item not an object") << "{\"type\":\"item.completed\",\"item\":[1]}" << QStringList{};
        QTest::newRow("item without type") << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\"}}" << QStringList{};
        QTest::newRow("unknown item") << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"collab\"}}"
                                      << QStringList{};
        QTest::newRow("message started / empty message")
            << "{\"type\":\"item.started\",\"item\":{\"id\":\"a\",\"type\":\"agent_message\",\"text\":\"hi\"}}"
            << QStringList{};
        QTest::newRow("empty message completed")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"agent_message\",\"text\":\"\"}}"
            << QStringList{};
        QTest::newRow("exit code null and non-integer count as success")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"command_execution\","
               "\"exit_code\":1.5}}"
            << QStringList{"tool a [Run] {} command()", "output a failed=0 {}"};
        QTest::newRow("exit code 2")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"command_execution\",\"command\":\"x\","
               "\"exit_code\":2,\"aggregated_output\":\"no\"}}"
            << QStringList{"tool a [Run] {x} command(x)", "output a failed=1 {no}"};
        QTest::newRow("file change without kind, and without changes")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"file_change\",\"changes\":"
               "[{\"path\":\"p\"},{\"kind\":\"add\"}]}}"
            << QStringList{"tool a [Edit] {update p\nadd } files(p)"};
        QTest::newRow("file change with malformed changes")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"file_change\",\"changes\":[{},1]}}"
            << QStringList{"tool a [Edit] {} files()"};
        QTest::newRow("MCP call with only a tool")
            << "{\"type\":\"item.started\",\"item\":{\"id\":\"a\",\"type\":\"mcp_tool_call\",\"tool\":\"t\"}}"
            << QStringList{"tool a [Tool] {t} -"};
        QTest::newRow("single step, entries without text")
            << "{\"type\":\"item.started\",\"item\":{\"id\":\"a\",\"type\":\"todo_list\",\"items\":"
               "[{\"completed\":\"true\"}]}}"
            << QStringList{"tool a [TodoWrite] {1 steps} todos(=pending)"};
        QTest::newRow("empty to-do list") << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":"
                                             "\"todo_list\",\"items\":[]}}"
                                          << QStringList{};
        QTest::newRow("error item started")
            << "{\"type\":\"item.started\",\"item\":{\"id\":\"a\",\"type\":\"error\",\"message\":\"m\"}}"
            << QStringList{};
        QTest::newRow("error item without message")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"error\"}}" << QStringList{"notice "};
        QTest::newRow("turn completed without usage") << "{\"type\":\"turn.completed\"}" << QStringList{"finished -"};
        QTest::newRow("zero tokens") << "{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":0,"
                                        "\"output_tokens\":0}}"
                                     << QStringList{"finished -"};
        QTest::newRow("output tokens alone, input as text")
            << "{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":\"5\",\"output_tokens\":12345}}"
            << QStringList{"finished 12,345 tokens"};
        QTest::newRow("totals past 64 bits saturate")
            << "{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":9223372036854774784,"
               "\"output_tokens\":9223372036854774784}}"
            << QStringList{"finished 9,223,372,036,854,775,807 tokens"};
        QTest::newRow("turn failed without error") << "{\"type\":\"turn.failed\"}"
                                                   << QStringList{"error The turn failed", "finished -"};
        QTest::newRow("error without message") << "{\"type\":\"error\"}"
                                               << QStringList{"error Codex reported an error"};
        QTest::newRow("error with a JSON message")
            << "{\"type\":\"error\",\"message\":\"{\\\"message\\\":\\\"Rate limit reached\\\"}\"}"
            << QStringList{"error Rate limit reached"};
    }

    void parse()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, expected);
        QCOMPARE(eventTexts(CodexStream::parse(line)), expected);
    }

    void readable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "boom" << "boom";
        QTest::newRow("nested error") << R"({"error":{"message":"inner"},"message":"outer"})" << "inner";
        QTest::newRow("error without message") << R"({"error":{"code":1},"message":"outer"})" << "outer";
        QTest::newRow("error as text") << R"({"error":"x","message":"outer"})" << "outer";
        QTest::newRow("no message") << R"({"detail":"d"})" << R"({"detail":"d"})";
        QTest::newRow("array") << R"(["message"])" << R"(["message"])";
    }

    void readable()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CodexStream::readable(text), expected);
    }

    void recordedToolTurn()
    {
        // A whole turn of the real program, its model played by a local stand-in: the
        // search starts with an empty query that only its completion fills in.
        QStringList events;
        for (const QString& l : fixtureLines("codex/exec-tools.stdout"))
            events += eventTexts(CodexStream::parse(l));
        const QString ls = "tool item_2 [Run] {/bin/bash -lc 'ls -1'} command(/bin/bash -lc 'ls -1')";
        const QString cat = "tool item_3 [Run] {/bin/bash -lc 'cat missing.txt'} command(/bin/bash -lc 'cat missing.txt')";
        QCOMPARE(events,
                 (QStringList{
                     "session 01a27e36-2c08-7352-8339-4cbf8aecb1e7",
                     "notice Model metadata for `gpt-5.3-codex` not found. Defaulting to fallback metadata; this can "
                     "degrade performance and cause issues.",
                     ls, ls, "output item_2 failed=0 {README.md\n}",
                     cat, cat, "output item_3 failed=1 {cat: missing.txt: No such file or directory\n}",
                     "tool item_4 [Edit] {add /tmp/agrec/repo/NOTES.md\nupdate /tmp/agrec/repo/README.md} "
                     "files(/tmp/agrec/repo/NOTES.md | /tmp/agrec/repo/README.md)",
                     "tool item_5 [Tool] {docs.search} -",
                     "tool item_5 [Tool] {docs.search} -",
                     "tool item_6 [Search] {} -",
                     "tool item_6 [Search] {codex exec json events} -",
                     "text Changed the greeting and added notes.",
                     "finished 6,180 tokens",
                 }));
    }

    void itemsWithoutIdAreNotLinked()
    {
        const QString started = "{\"type\":\"item.started\",\"item\":{\"type\":\"command_execution\",\"command\":\"ls\"}}";
        const auto a = CodexStream::parse(started).first().get<AgentEvent::Tool>()->id;
        const auto b = CodexStream::parse(started).first().get<AgentEvent::Tool>()->id;
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[0-9A-F]{4}-[0-9A-F]{12}$").match(a).hasMatch());
        QVERIFY(a != b);
        // The tool and its output of one completed item share the one fresh id.
        const auto done = CodexStream::parse("{\"type\":\"item.completed\",\"item\":{\"type\":\"command_execution\"}}");
        QCOMPARE(done.size(), 2);
        QCOMPARE(done[0].get<AgentEvent::Tool>()->id, done[1].get<AgentEvent::ToolOutput>()->id);
    }

    void tokenCountsFollowTheLocale()
    {
        const QString l = "{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":1200,\"output_tokens\":34}}";
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(eventTexts(CodexStream::parse(l)), QStringList{"finished 1.234 tokens"});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

QM_TEST(CodexStreamTest)
#include "codexstream.moc"
