#include "TestRegistry.h"

#include "EventText.h"
#include "core/agentstreams/ClaudeStream.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString W = QStringLiteral("/home/dev/Quillmere/workspaces/app/lima");
const QString hand = QStringLiteral("claude/handwritten.jsonl");

QString line(const QString& file, const QString& marker) { return fixtureLine(file, marker); }
} // namespace

class ClaudeStreamTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<QStringList>("expected");

        // Recorded output of the real program.
        const QString notLoggedIn = QStringLiteral("claude/turn-not-logged-in.stdout");
        QTest::newRow("recorded init") << line(notLoggedIn, "\"subtype\":\"init\"") << W
                                       << QStringList{"session 1593ebe4-1d38-487d-8136-47e8d508295f"};
        QTest::newRow("recorded not-logged-in text")
            << line(notLoggedIn, "\"type\":\"assistant\"") << W
            << QStringList{"text Not logged in \u00B7 Please run /login"};
        QTest::newRow("recorded not-logged-in result")
            << line(notLoggedIn, "\"type\":\"result\"") << W
            << QStringList{"error Not logged in \u00B7 Please run /login", "finished 0s \u00B7 1 turn"};
        QTest::newRow("recorded resume of an unknown session")
            << line("claude/resume-unknown-session.stdout", "\"type\":\"result\"") << W
            << QStringList{"error No conversation found with session ID: 0b6c0b4c-1111-4222-8333-444455556666",
                           "finished 0s \u00B7 0 turns"};
        const QString interrupted = QStringLiteral("claude/turn-interrupted.stdout");
        QTest::newRow("recorded api_retry") << line(interrupted, "\"attempt\":1,") << W << QStringList{};
        QTest::newRow("recorded interrupt notice") << line(interrupted, "[Request interrupted by user]") << W
                                                   << QStringList{};
        QTest::newRow("recorded result after an interrupt")
            << line(interrupted, "\"type\":\"result\"") << W
            << QStringList{"error [ede_diagnostic] result_type=user last_content_type=n/a stop_reason=null",
                           "finished 26s \u00B7 2 turns"};

        // Hand-written lines in the program's shapes, for what needs a model.
        QTest::newRow("thinking") << line(hand, "msg_01Thinking") << W << QStringList{};
        QTest::newRow("text is trimmed") << line(hand, "msg_01Text") << W
                                         << QStringList{"text I'll look at the failing test first."};
        QTest::newRow("Bash") << line(hand, "msg_01Bash") << W
                              << QStringList{"tool toolu_01Bash [Bash] {npm test -- --run\nnpm run lint} "
                                             "command(npm test -- --run\nnpm run lint)"};
        QTest::newRow("Read") << line(hand, "msg_01Read") << W
                              << QStringList{"tool toolu_01Read [Read] {src/app.ts} -"};
        QTest::newRow("Edit") << line(hand, "msg_01Edit") << W
                              << QStringList{"tool toolu_01Edit [Edit] {src/app.ts} "
                                             "edit(src/app.ts; return a - b; => return a + b;)"};
        QTest::newRow("MultiEdit") << line(hand, "msg_01Multi") << W
                                   << QStringList{"tool toolu_01Multi [MultiEdit] {src/util.ts} "
                                                  "edit(src/util.ts; let x => const x | var y => let y)"};
        QTest::newRow("Write") << line(hand, "msg_01Write") << W
                               << QStringList{"tool toolu_01Write [Write] {docs/notes.md} "
                                              "write(docs/notes.md; # Notes\n\nFixed the sum.\n)"};
        QTest::newRow("TodoWrite") << line(hand, "msg_01Todo") << W
                                   << QStringList{"tool toolu_01Todo [TodoWrite] {{\"todos\":[{\"activeForm\":"
                                                  "\"Reproducing the failure\",\"content\":\"Reproduce the failure\","
                                                  "\"status\":\"completed\"},{\"activeForm\":\"Fixing the sum\","
                                                  "\"content\":\"Fix the sum\",\"status\":\"in_progress\"},"
                                                  "{\"activeForm\":\"Running the tests\",\"status\":\"pending\"}]}} "
                                                  "todos(Reproduce the failure=completed | Fix the sum=in_progress | "
                                                  "Running the tests=pending)"};
        QTest::newRow("Grep with a path") << line(hand, "msg_01Grep") << W
                                          << QStringList{"tool toolu_01Grep [Grep] {sum\\( in src} -"};
        QTest::newRow("Glob") << line(hand, "msg_01Glob") << W
                              << QStringList{"tool toolu_01Glob [Glob] {**/*.test.ts} -"};
        QTest::newRow("WebFetch") << line(hand, "msg_01Fetch") << W
                                  << QStringList{"tool toolu_01Fetch [WebFetch] {https://example.com/docs/api} -"};
        QTest::newRow("WebSearch") << line(hand, "msg_01Search") << W
                                   << QStringList{"tool toolu_01Search [WebSearch] {vitest run single file} -"};
        QTest::newRow("Task") << line(hand, "msg_01Task") << W
                              << QStringList{"tool toolu_01Task [Task] {Find callers of sum} -"};
        QTest::newRow("NotebookEdit") << line(hand, "msg_01Nb") << W
                                      << QStringList{"tool toolu_01Nb [NotebookEdit] {analysis.ipynb} -"};
        QTest::newRow("MCP tool: sorted JSON with escaped slashes")
            << line(hand, "msg_01Mcp") << W
            << QStringList{"tool toolu_01Mcp [mcp__quillmere__list_projects] "
                           "{{\"filter\":{\"owner\":\"me\",\"tags\":[\"a\\/b\"]},\"limit\":5}} -"};
        QTest::newRow("result as a string") << line(hand, "toolu_01Bash\",\"type\":\"tool_result") << W
                                            << QStringList{"output toolu_01Bash failed=0 {> app@1.0.0 test\n"
                                                           "> vitest --run\n\n 3 passed}"};
        QTest::newRow("result as blocks") << line(hand, "toolu_01Read\",\"type\":\"tool_result") << W
                                          << QStringList{"output toolu_01Read failed=0 {10\texport function "
                                                         "sum(a, b) {\n11\t  return a - b;}"};
        QTest::newRow("failed result") << line(hand, "toolu_01Lint") << W
                                       << QStringList{"output toolu_01Lint failed=1 {Exit code 1\n"
                                                      "npm ERR! missing script: lint}"};
        QTest::newRow("stream_event") << line(hand, "stream_event") << W << QStringList{};
        QTest::newRow("rate_limit_event") << line(hand, "rate_limit_event") << W << QStringList{};
        QTest::newRow("compact_boundary") << line(hand, "compact_boundary") << W << QStringList{};
        QTest::newRow("successful result") << line(hand, "\"subtype\":\"success\"") << W
                                           << QStringList{"finished 42s \u00B7 7 turns"};
        QTest::newRow("result that only has errors") << line(hand, "error_max_turns") << W
                                                     << QStringList{"error Reached maximum number of turns (5)",
                                                                    "finished 90s \u00B7 6 turns"};

        // Shapes and types at the edges.
        QTest::newRow("not JSON") << "Additional CA cert(s): /etc/ssl/certs/ca-certificates.crt" << W
                                  << QStringList{};
        QTest::newRow("array") << "[{\"type\":\"result\"}]" << W << QStringList{};
        QTest::newRow("no type") << "{\"session_id\":\"x\"}" << W << QStringList{};
        QTest::newRow("numeric type") << "{\"type\":3}" << W << QStringList{};
        QTest::newRow("other kind") << "{\"type\":\"control_request\"}" << W << QStringList{};
        QTest::newRow("system of another subtype")
            << "{\"type\":\"system\",\"subtype\":\"status\",\"session_id\":\"s\"}" << W << QStringList{};
        QTest::newRow("init without a string session")
            << "{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":7}" << W << QStringList{};
        QTest::newRow("blank text block")
            << "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\" \\n\\t \"}]}}" << W
            << QStringList{};
        QTest::newRow("content holding a non-object")
            << "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"a\"},\"b\"]}}"
            << W << QStringList{};
        QTest::newRow("non-string command falls through to file_path")
            << "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"t\","
               "\"name\":\"Bash\",\"input\":{\"command\":5,\"file_path\":\"/home/dev/Quillmere/workspaces/app/"
               "lima/a.txt\"}}]}}"
            << W << QStringList{"tool t [Bash] {a.txt} -"};
        QTest::newRow("empty cwd keeps the whole path")
            << "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"t\","
               "\"name\":\"Read\",\"input\":{\"file_path\":\"/a/b.txt\"}}]}}"
            << QString() << QStringList{"tool t [Read] {/a/b.txt} -"};
        QTest::newRow("sibling folder and cwd itself stay whole")
            << "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"t\","
               "\"name\":\"Grep\",\"input\":{\"pattern\":\"x\",\"path\":\"/home/dev/Quillmere/workspaces/app/"
               "lima2/a\"}},{\"type\":\"tool_use\",\"id\":\"u\",\"name\":\"Read\",\"input\":{\"file_path\":"
               "\"/home/dev/Quillmere/workspaces/app/lima\"}}]}}"
            << W
            << QStringList{"tool t [Grep] {x in /home/dev/Quillmere/workspaces/app/lima2/a} -",
                           "tool u [Read] {/home/dev/Quillmere/workspaces/app/lima} -"};
        QTest::newRow("MultiEdit with a non-object edit")
            << "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"t\","
               "\"name\":\"MultiEdit\",\"input\":{\"file_path\":\"f\",\"edits\":[{\"old_string\":\"a\","
               "\"new_string\":\"b\"},\"c\"]}}]}}"
            << W << QStringList{"tool t [MultiEdit] {f} edit(f; )"};
        QTest::newRow("Edit without strings, TodoWrite without todos, Bash without a command")
            << "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"e\","
               "\"name\":\"Edit\",\"input\":{\"old_string\":1}},{\"type\":\"tool_use\",\"id\":\"t\","
               "\"name\":\"TodoWrite\",\"input\":{\"todos\":\"x\"}},{\"type\":\"tool_use\",\"id\":\"b\","
               "\"name\":\"Bash\",\"input\":{\"description\":\"d\"}}]}}"
            << W << QStringList{"tool e [Edit] {{\"old_string\":1}} edit(;  => )", "tool t [TodoWrite] {{\"todos\":\"x\"}} todos()",
                                "tool b [Bash] {d} -"};
        QTest::newRow("tool results: skipped blocks, non-boolean is_error, string content")
            << "{\"type\":\"user\",\"message\":{\"content\":[{\"type\":\"tool_result\",\"content\":\"x\"},"
               "{\"type\":\"text\",\"tool_use_id\":\"a\"},{\"type\":\"tool_result\",\"tool_use_id\":\"b\","
               "\"is_error\":\"yes\",\"content\":[{\"text\":\"one\"},{\"type\":\"image\"},{\"text\":\"two\"}]},"
               "{\"type\":\"tool_result\",\"tool_use_id\":\"c\",\"content\":42}]}}"
            << W << QStringList{"output b failed=0 {one\ntwo}", "output c failed=0 {}"};
        QTest::newRow("user content as a string") << "{\"type\":\"user\",\"message\":{\"content\":\"hi\"}}" << W
                                                  << QStringList{};
        QTest::newRow("failed result with only a subtype")
            << "{\"type\":\"result\",\"is_error\":true,\"subtype\":\"error_during_execution\","
               "\"duration_ms\":1500,\"num_turns\":1}"
            << W << QStringList{"error error_during_execution", "finished 2s \u00B7 1 turn"};
        QTest::newRow("failed result: empty text and empty errors give the subtype")
            << "{\"type\":\"result\",\"is_error\":true,\"result\":\"\",\"errors\":[],\"subtype\":\"x\"}" << W
            << QStringList{"error x", "finished -"};
        QTest::newRow("failed result: several errors, non-strings skipped")
            << "{\"type\":\"result\",\"is_error\":true,\"errors\":[\"a\",3,\"b\"]}" << W
            << QStringList{"error a\nb", "finished -"};
        QTest::newRow("failed result with nothing") << "{\"type\":\"result\",\"is_error\":true}" << W
                                                    << QStringList{"error The run failed", "finished -"};
        QTest::newRow("printf rounding of halves") << "{\"type\":\"result\",\"duration_ms\":2500}" << W
                                                   << QStringList{"finished 2s"};
        QTest::newRow("fractional turns are not a count")
            << "{\"type\":\"result\",\"duration_ms\":400,\"num_turns\":1.5}" << W << QStringList{"finished 0s"};
        QTest::newRow("turns alone") << "{\"type\":\"result\",\"num_turns\":7,\"is_error\":false}" << W
                                     << QStringList{"finished 7 turns"};
        QTest::newRow("durations as text are ignored")
            << "{\"type\":\"result\",\"duration_ms\":\"12\",\"num_turns\":\"1\"}" << W << QStringList{"finished -"};
    }

    void parse()
    {
        QFETCH(QString, line);
        QFETCH(QString, cwd);
        QFETCH(QStringList, expected);
        QCOMPARE(eventTexts(ClaudeStream::parse(line, cwd)), expected);
    }

    void toolWithoutIdNameOrInput()
    {
        const auto events = ClaudeStream::parse(
            "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"  word \"},"
            "{\"type\":\"server_tool_use\"},{\"type\":\"tool_use\",\"id\":12}]}}",
            W);
        QCOMPARE(events.size(), 2);
        QCOMPARE(eventText(events[0]), QStringLiteral("text word"));
        const auto* tool = events[1].get<AgentEvent::Tool>();
        QVERIFY(tool);
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")
                    .match(tool->id)
                    .hasMatch());
        QCOMPARE(tool->title, QStringLiteral("Tool"));
        QCOMPARE(tool->detail, QStringLiteral("{}"));
        QVERIFY(!tool->payload);
        // Another call gets another id.
        QVERIFY(ClaudeStream::parse("{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\"}]}}", W)
                    .first()
                    .get<AgentEvent::Tool>()
                    ->id
                != tool->id);
    }

    void longInputIsCutToThreeHundredCharacters()
    {
        QJsonObject input{{"a", QString(200, QChar(0x00E9))}, {"b", QString(200, 'x')}};
        const QString detail = ClaudeStream::summary(input, "Anything", W);
        QCOMPARE(detail.size(), 300);
        QVERIFY(detail.startsWith("{\"a\":\"\u00E9\u00E9"));
        // Emoji and other clusters are never cut in half.
        QJsonObject emoji{{"e", QString(150, 'x') + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD").repeated(300)}};
        const QString cut = ClaudeStream::summary(emoji, "T", W);
        QVERIFY(cut.endsWith(QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")));
    }

    void recordedToolTurn()
    {
        // A whole turn of the real program, its model played by a local stand-in.
        QStringList events;
        for (const QString& l : fixtureLines("claude/turn-tools.stdout"))
            events += eventTexts(ClaudeStream::parse(l, "/tmp/agrec/crepo"));
        const QString done = QStringLiteral(" (file state is current in your context \u2014 no need to Read it back)");
        QCOMPARE(events,
                 (QStringList{
                     "session e245abab-25b5-4057-bb5b-2bfb068d6687",
                     "text I'll look at the project first.",
                     "tool toolu_01TodoA [TodoWrite] {{\"todos\":[{\"activeForm\":\"Reading the README\",\"content\":"
                     "\"Read the README\",\"status\":\"in_progress\"},{\"activeForm\":\"Changing the greeting\","
                     "\"content\":\"Change the greeting\",\"status\":\"pending\"}]}} "
                     "todos(Read the README=in_progress | Change the greeting=pending)",
                     "output toolu_01TodoA failed=1 {<tool_use_error>Error: No such tool available: TodoWrite. TodoWrite "
                     "is disabled for this session, in subagents as well as here.</tool_use_error>}",
                     "tool toolu_01BashA [Bash] {ls -1} command(ls -1)",
                     "output toolu_01BashA failed=0 {README.md}",
                     "tool toolu_01ReadA [Read] {README.md} -",
                     "output toolu_01ReadA failed=0 {1\thi\n2\t}",
                     "tool toolu_01EditA [Edit] {README.md} edit(README.md; hi => hello)",
                     "output toolu_01EditA failed=0 {The file /tmp/agrec/crepo/README.md has been updated successfully."
                         + done + "}",
                     "tool toolu_01WriteA [Write] {NOTES.md} write(NOTES.md; notes\n)",
                     "output toolu_01WriteA failed=0 {File created successfully at: /tmp/agrec/crepo/NOTES.md" + done + "}",
                     // A path equal to the working folder stays whole.
                     "tool toolu_01GrepA [Grep] {hello in /tmp/agrec/crepo} -",
                     "output toolu_01GrepA failed=0 {README.md:1:hello}",
                     "tool toolu_01GlobA [Glob] {*.md} -",
                     "output toolu_01GlobA failed=0 {README.md\nNOTES.md}",
                     "tool toolu_01BashB [Bash] {cat missing.txt} command(cat missing.txt)",
                     "output toolu_01BashB failed=1 {Exit code 1\ncat: missing.txt: No such file or directory}",
                     "text Changed the greeting and added notes.",
                     "finished 2s \u00B7 9 turns",
                 }));
    }

    void wholeRecordedStreamsParse()
    {
        // Every recorded turn yields its session first and its finish last.
        for (const char* name : {"claude/turn-not-logged-in.stdout", "claude/turn-interrupted.stdout", "claude/turn-tools.stdout"}) {
            QList<AgentEvent> all;
            for (const QString& l : fixtureLines(name))
                all += ClaudeStream::parse(l, W);
            QVERIFY2(all.first().is<AgentEvent::Session>(), name);
            QVERIFY2(all.last().is<AgentEvent::Finished>(), name);
        }
    }
};

QM_TEST(ClaudeStreamTest)
#include "claudestream.moc"
