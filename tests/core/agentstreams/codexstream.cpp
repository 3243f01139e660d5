/*
 * Feeds single lines of Codex's JSON output to CodexStream::parse and compares the resulting
 * events with expected texts. eventTexts renders the events as strings, so one list comparison
 * covers their kind, order and fields. Input comes from recorded fixtures, a hand-written fixture
 * or literals in the rows, and a separate table checks readable, which digs the message out of
 * error text. parse is called with nothing but the line, so the rows don't depend on one another.
 * What they do share is Qt's default locale: initTestCase sets it before any row runs, and the
 * last test changes it and puts it back.
 */
#include "TestRegistry.h"

#include "EventText.h"
#include "core/agentstreams/CodexStream.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString hand = u"codex/handwritten.jsonl"_s;
// Directory of the hand-written file changes. The expected text of that row holds %1 wherever it
// belongs, and a single arg() call replaces all of them.
const QString R = u"/home/dev/Quillmere/workspaces/app/lima"_s;

// Shorthand for the rows below. Inside parse() the name is hidden by the fetched QString of the
// same name.
QString line(const QString& file, const QString& marker) { return fixtureLine(file, marker); }
} // namespace

// Qt Test runs the private slots as tests, and calls a slot ending in _data first to fill the
// table for the slot it is named after. Because the Q_OBJECT class is defined in a .cpp file, the
// generated .moc has to be included at the end of the file.
class CodexStreamTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots. Token counts are grouped by the default locale, so without
    // this "1,234" would depend on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // An empty expected list means that the line yields no event at all. In the texts, a "-"
    // stands where an event has no detail or no token count.
    void parse_data()
    {
        // The column names and types must match the QFETCH calls in parse(), which look them up at
        // run time, not at compile time.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");

        // Recorded output of the real program.
        const QString failed = u"codex/exec-turn-failed.stdout"_s;
        // Shared by two rows, because the recorded run reports the same failure as a top-level
        // error and again in turn.failed.
        const QString http401 =
            u"unexpected status 401 Unauthorized: Incorrect API key provided: x. You can find your API key at "
            u"https://platform.openai.com/account/api-keys., url: http://127.0.0.1:18765/v1/responses"_s;
        QTest::newRow("recorded thread.started") << line(failed, u"thread.started"_s)
                                                 << QStringList{u"session 01a27e12-1273-7c50-ba5c-098b95230dbf"_s};
        // An error that arrives as an item becomes a notice, unlike the top-level error further
        // down. The markers keep the two apart: the top-level one starts with the opening brace,
        // this one goes on into the message.
        QTest::newRow("recorded error item") << line(failed, u"\"type\":\"error\",\"message\":\"Model metadata"_s)
                                             << QStringList{"notice Model metadata for `gpt-5` not found. Defaulting "
                                                            "to fallback metadata; this can degrade performance and "
                                                            u"cause issues."_s};
        QTest::newRow("recorded turn.started") << line(failed, u"turn.started"_s) << QStringList{};
        QTest::newRow("recorded top-level error") << line(failed, u"{\"type\":\"error\""_s)
                                                  << QStringList{u"error "_s + http401};
        // A failed turn yields two events in a fixed order: first the error, then the end of the
        // turn without a token count.
        QTest::newRow("recorded turn.failed") << line(failed, u"turn.failed"_s)
                                              << QStringList{u"error "_s + http401, u"finished -"_s};
        // A reconnect attempt also comes through as an error event, but no "finished" follows it:
        // the end of a turn is an event of its own.
        QTest::newRow("recorded reconnect")
            << line(u"codex/exec-interrupted.stdout"_s, u"Reconnecting... 2/5"_s)
            << QStringList{"error Reconnecting... 2/5 (stream disconnected before completion: failed to lookup "
                           u"address information: Name does not resolve)"_s};

        // Hand-written lines in the program's shapes, for what needs a model.
        QTest::newRow("reasoning") << line(hand, u"reasoning"_s) << QStringList{};
        // The marker spans the line's type and the item's id, since the started and completed
        // lines of one item share the id.
        QTest::newRow("command started")
            << line(hand, u"item.started\",\"item\":{\"id\":\"item_1\""_s)
            << QStringList{u"tool item_1 [Run] {/bin/bash -lc 'npm test'} command(/bin/bash -lc 'npm test')"_s};
        // Completion sends the tool event again under the same id and then the output, so a
        // completed line is enough by itself to show the command.
        QTest::newRow("command completed with a failure")
            << line(hand, u"item.completed\",\"item\":{\"id\":\"item_1\""_s)
            << QStringList{u"tool item_1 [Run] {/bin/bash -lc 'npm test'} command(/bin/bash -lc 'npm test')"_s,
                           u"output item_1 failed=1 {> vitest --run\n\n 1 failed\n}"_s};
        QTest::newRow("command completed") << line(hand, u"\"id\":\"item_2\""_s)
                                           << QStringList{u"tool item_2 [Run] {/bin/bash -lc ls} command(/bin/bash -lc ls)"_s,
                                                          u"output item_2 failed=0 {README.md\nsrc\n}"_s};
        // Edits are reported on completion only, so the start of the same item gives nothing.
        QTest::newRow("file change started") << line(hand, u"item.started\",\"item\":{\"id\":\"item_3\""_s)
                                             << QStringList{};
        // The text lists kind and path, one change per line, while files() holds the bare paths,
        // including that of the deleted file.
        QTest::newRow("file change completed")
            << line(hand, u"item.completed\",\"item\":{\"id\":\"item_3\""_s)
            << QStringList{u"tool item_3 [Edit] {update %1/src/app.ts\nadd %1/src/new.ts\ndelete "
                           u"%1/old.txt} files(%1/src/app.ts | %1/src/new.ts | %1/old.txt)"_s
                               .arg(R)};
        // Server and tool name are joined with a dot. The completed line repeats the same event
        // and adds no output event.
        QTest::newRow("MCP call started") << line(hand, u"item.started\",\"item\":{\"id\":\"item_4\""_s)
                                          << QStringList{u"tool item_4 [Tool] {quillmere.list_projects} -"_s};
        QTest::newRow("MCP call completed") << line(hand, u"item.completed\",\"item\":{\"id\":\"item_4\""_s)
                                            << QStringList{u"tool item_4 [Tool] {quillmere.list_projects} -"_s};
        // The empty query is still reported, so the search shows at once. The completion then
        // sends the same id with the query filled in.
        QTest::newRow("web search started empty") << line(hand, u"item.started\",\"item\":{\"id\":\"item_5\""_s)
                                                  << QStringList{u"tool item_5 [Search] {} -"_s};
        QTest::newRow("web search completion fills the query in")
            << line(hand, u"item.completed\",\"item\":{\"id\":\"item_5\""_s)
            << QStringList{u"tool item_5 [Search] {vitest run single file} -"_s};
        // The step count covers the whole list, finished steps included: one completed and one
        // pending step make "2 steps".
        QTest::newRow("to-do list started") << line(hand, u"item.started\",\"item\":{\"id\":\"item_6\""_s)
                                            << QStringList{"tool item_6 [TodoWrite] {2 steps} todos(Reproduce the "
                                                           u"failure=completed | Fix the sum=pending)"_s};
        // Updates in between are dropped, so the list's state is reported at its start and at its
        // completion only.
        QTest::newRow("item.updated") << line(hand, u"item.updated"_s) << QStringList{};
        QTest::newRow("to-do list completed") << line(hand, u"item.completed\",\"item\":{\"id\":\"item_6\""_s)
                                              << QStringList{"tool item_6 [TodoWrite] {2 steps} todos(Reproduce the "
                                                             u"failure=completed | Fix the sum=completed)"_s};
        // The trailing newline belongs to the message and must reach the event unchanged.
        QTest::newRow("agent message is not trimmed") << line(hand, u"agent_message"_s)
                                                      << QStringList{u"text Fixed the sum; the tests pass.\n"_s};
        QTest::newRow("turn completed") << line(hand, u"turn.completed"_s) << QStringList{u"finished 1,234 tokens"_s};
        // Here the message is itself JSON text. The event carries the inner message, found by the
        // lookup that the readable rows spell out.
        QTest::newRow("turn failed with a JSON message") << line(hand, u"insufficient_quota"_s)
                                                         << QStringList{u"error You exceeded your current quota."_s,
                                                                        u"finished -"_s};

        // Shapes and types at the edges.
        QTest::newRow("not JSON") << "Reading additional input from stdin..." << QStringList{};
        // Valid JSON, but the top level has to be an object for the line to count.
        QTest::newRow("array") << "[]" << QStringList{};
        // Without an id there is no session event, rather than one with an empty id.
        QTest::newRow("thread without id") << "{\"type\":\"thread.started\"}" << QStringList{};
        QTest::newRow("item not an object") << "{\"type\":\"item.completed\",\"item\":[1]}" << QStringList{};
        QTest::newRow("item without type") << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\"}}" << QStringList{};
        // Item types the parser doesn't know are skipped silently, so a new type in the stream
        // does no harm to the lines around it.
        QTest::newRow("unknown item") << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"collab\"}}"
                                      << QStringList{};
        // Text in a started message is ignored, otherwise it would show up twice once the
        // completed line arrives.
        QTest::newRow("message started / empty message")
            << "{\"type\":\"item.started\",\"item\":{\"id\":\"a\",\"type\":\"agent_message\",\"text\":\"hi\"}}"
            << QStringList{};
        QTest::newRow("empty message completed")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"agent_message\",\"text\":\"\"}}"
            << QStringList{};
        // Only an integer exit code can mark a failure, so 1.5 gives failed=0. The missing command
        // and output become empty strings, and both events are still sent.
        QTest::newRow("exit code null and non-integer count as success")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"command_execution\","
               "\"exit_code\":1.5}}"
            << QStringList{u"tool a [Run] {} command()"_s, u"output a failed=0 {}"_s};
        // failed is a yes-or-no flag, not the exit code: code 2 gives failed=1.
        QTest::newRow("exit code 2")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"command_execution\",\"command\":\"x\","
               "\"exit_code\":2,\"aggregated_output\":\"no\"}}"
            << QStringList{u"tool a [Run] {x} command(x)"_s, u"output a failed=1 {no}"_s};
        // A change without a kind counts as "update". One without a path keeps its line in the
        // text, "add " with nothing after it, but adds no entry to files().
        QTest::newRow("file change without kind, and without changes")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"file_change\",\"changes\":"
               "[{\"path\":\"p\"},{\"kind\":\"add\"}]}}"
            << QStringList{u"tool a [Edit] {update p\nadd } files(p)"_s};
        // An empty object and a number add neither text nor path, yet the edit itself is still
        // reported.
        QTest::newRow("file change with malformed changes")
            << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"file_change\",\"changes\":[{},1]}}"
            << QStringList{u"tool a [Edit] {} files()"_s};
        // With no server there is no leading dot: "t", not ".t".
        QTest::newRow("MCP call with only a tool")
            << "{\"type\":\"item.started\",\"item\":{\"id\":\"a\",\"type\":\"mcp_tool_call\",\"tool\":\"t\"}}"
            << QStringList{u"tool a [Tool] {t} -"_s};
        // Only a real boolean true marks a step as completed, so the string "true" stays pending.
        // The missing text leaves nothing before the equals sign.
        QTest::newRow("single step, entries without text")
            << "{\"type\":\"item.started\",\"item\":{\"id\":\"a\",\"type\":\"todo_list\",\"items\":"
               "[{\"completed\":\"true\"}]}}"
            << QStringList{u"tool a [TodoWrite] {1 steps} todos(=pending)"_s};
        // A list without steps yields no event, whereas the malformed file change above still
        // yields one.
        QTest::newRow("empty to-do list") << "{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":"
                                             "\"todo_list\",\"items\":[]}}"
                                          << QStringList{};
        QTest::newRow("error item started")
            << "{\"type\":\"item.started\",\"item\":{\"id\":\"a\",\"type\":\"error\",\"message\":\"m\"}}"
            << QStringList{};
        // The notice is sent with empty text. A top-level error without a message gets a default
        // text instead.
        QTest::newRow("error item without message")
            << u"{\"type\":\"item.completed\",\"item\":{\"id\":\"a\",\"type\":\"error\"}}"_s << QStringList{u"notice "_s};
        QTest::newRow("turn completed without usage") << u"{\"type\":\"turn.completed\"}"_s << QStringList{u"finished -"_s};
        // A total of zero is shown like a missing usage, not as "0 tokens".
        QTest::newRow("zero tokens") << "{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":0,"
                                        "\"output_tokens\":0}}"
                                     << QStringList{u"finished -"_s};
        // A count given as a string adds nothing: the total is 12,345, not 12,350.
        QTest::newRow("output tokens alone, input as text")
            << "{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":\"5\",\"output_tokens\":12345}}"
            << QStringList{u"finished 12,345 tokens"_s};
        // Each count is 2^63 - 1024, which a double holds exactly. Their sum would overflow a
        // signed 64-bit integer, so the total stops at the largest value, 2^63 - 1.
        QTest::newRow("totals past 64 bits saturate")
            << "{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":9223372036854774784,"
               "\"output_tokens\":9223372036854774784}}"
            << QStringList{u"finished 9,223,372,036,854,775,807 tokens"_s};
        // The default text stands in for the missing message, and the turn is still closed after
        // it.
        QTest::newRow("turn failed without error") << "{\"type\":\"turn.failed\"}"
                                                   << QStringList{u"error The turn failed"_s, u"finished -"_s};
        QTest::newRow("error without message") << "{\"type\":\"error\"}"
                                               << QStringList{u"error Codex reported an error"_s};
        QTest::newRow("error with a JSON message")
            << "{\"type\":\"error\",\"message\":\"{\\\"message\\\":\\\"Rate limit reached\\\"}\"}"
            << QStringList{u"error Rate limit reached"_s};
    }

    void parse()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, expected);
        QCOMPARE(eventTexts(CodexStream::parse(line)), expected);
    }

    // These rows fix the order of the lookup: error.message first, then message, and otherwise the
    // text exactly as it came in.
    void readable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "boom" << "boom";
        QTest::newRow("nested error") << R"({"error":{"message":"inner"},"message":"outer"})" << "inner";
        QTest::newRow("error without message") << R"({"error":{"code":1},"message":"outer"})" << "outer";
        // An "error" that is a string is passed over, even though it holds text, and the outer
        // message is used.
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

    // Runs the lines in order and compares the whole event list, so a missing, extra or misplaced
    // event fails here even if every single line passes above.
    void recordedToolTurn()
    {
        // A whole turn of the real program, its model played by a local stand-in: the
        // search starts with an empty query that only its completion fills in.
        QStringList events;
        for (const QString& l : fixtureLines(u"codex/exec-tools.stdout"_s))
            events += eventTexts(CodexStream::parse(l));
        // Each command appears twice in the list below, once from its started line and once from
        // its completed line. The edit, item_4, appears once.
        const QString ls = u"tool item_2 [Run] {/bin/bash -lc 'ls -1'} command(/bin/bash -lc 'ls -1')"_s;
        const QString cat = u"tool item_3 [Run] {/bin/bash -lc 'cat missing.txt'} command(/bin/bash -lc 'cat missing.txt')"_s;
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments.
        QCOMPARE(events,
                 (QStringList{
                     u"session 01a27e36-2c08-7352-8339-4cbf8aecb1e7"_s,
                     u"notice Model metadata for `gpt-5.3-codex` not found. Defaulting to fallback metadata; this can "
                     u"degrade performance and cause issues."_s,
                     ls, ls, u"output item_2 failed=0 {README.md\n}"_s,
                     cat, cat, u"output item_3 failed=1 {cat: missing.txt: No such file or directory\n}"_s,
                     u"tool item_4 [Edit] {add /tmp/agrec/repo/NOTES.md\nupdate /tmp/agrec/repo/README.md} "
                     u"files(/tmp/agrec/repo/NOTES.md | /tmp/agrec/repo/README.md)"_s,
                     u"tool item_5 [Tool] {docs.search} -"_s,
                     u"tool item_5 [Tool] {docs.search} -"_s,
                     u"tool item_6 [Search] {} -"_s,
                     u"tool item_6 [Search] {codex exec json events} -"_s,
                     u"text Changed the greeting and added notes."_s,
                     u"finished 6,180 tokens"_s,
                 }));
    }

    // An item without an id gets a fresh one on every parse, so two events from separate lines
    // can't be mistaken for the same tool call.
    void itemsWithoutIdAreNotLinked()
    {
        const QString started = u"{\"type\":\"item.started\",\"item\":{\"type\":\"command_execution\",\"command\":\"ls\"}}"_s;
        // auto copies the id, so it stays valid after the temporary event list is gone at the end
        // of the statement.
        const auto a = CodexStream::parse(started).first().get<AgentEvent::Tool>()->id;
        const auto b = CodexStream::parse(started).first().get<AgentEvent::Tool>()->id;
        // The shape of a random (version 4) UUID in upper case without braces; the fixed 4 is the
        // version digit.
        QVERIFY(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[0-9A-F]{4}-[0-9A-F]{12}$"_s).match(a).hasMatch());
        QVERIFY(a != b);
        // The tool and its output of one completed item share the one fresh id.
        const auto done = CodexStream::parse(u"{\"type\":\"item.completed\",\"item\":{\"type\":\"command_execution\"}}"_s);
        // A failed QCOMPARE returns from the test, so the two index accesses below are reached
        // only when both events exist.
        QCOMPARE(done.size(), 2);
        QCOMPARE(done[0].get<AgentEvent::Tool>()->id, done[1].get<AgentEvent::ToolOutput>()->id);
    }

    // Input and output tokens are added up, 1200 + 34 = 1234, and German groups the digits with a
    // dot.
    void tokenCountsFollowTheLocale()
    {
        const QString l = u"{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":1200,\"output_tokens\":34}}"_s;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(eventTexts(CodexStream::parse(l)), QStringList{u"finished 1.234 tokens"_s});
        // The default locale holds for the whole process, and other tests count on US English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

QM_TEST(CodexStreamTest)
#include "codexstream.moc"
