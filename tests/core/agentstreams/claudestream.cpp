#include "TestRegistry.h"

#include "EventText.h"
#include "core/agentstreams/ClaudeStream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString W = u"/home/dev/Quillmere/workspaces/app/lima"_s;
const QString hand = u"claude/handwritten.jsonl"_s;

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
        const QString notLoggedIn = u"claude/turn-not-logged-in.stdout"_s;
        QTest::newRow("recorded init") << line(notLoggedIn, u"\"subtype\":\"init\""_s) << W
                                       << QStringList{u"session 1593ebe4-1d38-487d-8136-47e8d508295f"_s};
        QTest::newRow("recorded not-logged-in text")
            << line(notLoggedIn, u"\"type\":\"assistant\""_s) << W
            << QStringList{u"text Not logged in \u00B7 Please run /login"_s};
        QTest::newRow("recorded not-logged-in result")
            << line(notLoggedIn, u"\"type\":\"result\""_s) << W
            << QStringList{u"error Not logged in \u00B7 Please run /login"_s, u"finished 0s \u00B7 1 turn"_s};
        QTest::newRow("recorded resume of an unknown session")
            << line(u"claude/resume-unknown-session.stdout"_s, u"\"type\":\"result\""_s) << W
            << QStringList{u"error No conversation found with session ID: 0b6c0b4c-1111-4222-8333-444455556666"_s,
                           u"finished 0s \u00B7 0 turns"_s};
        const QString interrupted = u"claude/turn-interrupted.stdout"_s;
        QTest::newRow("recorded api_retry") << line(interrupted, u"\"attempt\":1,"_s) << W << QStringList{};
        QTest::newRow("recorded interrupt notice") << line(interrupted, u"[Request interrupted by user]"_s) << W
                                                   << QStringList{};
        QTest::newRow("recorded result after an interrupt")
            << line(interrupted, u"\"type\":\"result\""_s) << W
            << QStringList{u"error [ede_diagnostic] result_type=user last_content_type=n/a stop_reason=null"_s,
                           u"finished 26s \u00B7 2 turns"_s};

        // Hand-written lines in the program's shapes, for what needs a model.
        QTest::newRow("thinking") << line(hand, u"msg_01Thinking"_s) << W << QStringList{};
        QTest::newRow("text is trimmed") << line(hand, u"msg_01Text"_s) << W
                                         << QStringList{u"text I'll look at the failing test first."_s};
        QTest::newRow("Bash") << line(hand, u"msg_01Bash"_s) << W
                              << QStringList{"tool toolu_01Bash [Bash] {npm test -- --run\nnpm run lint} "
                                             u"command(npm test -- --run\nnpm run lint)"_s};
        QTest::newRow("Read") << line(hand, u"msg_01Read"_s) << W
                              << QStringList{u"tool toolu_01Read [Read] {src/app.ts} -"_s};
        QTest::newRow("Edit") << line(hand, u"msg_01Edit"_s) << W
                              << QStringList{"tool toolu_01Edit [Edit] {src/app.ts} "
                                             u"edit(src/app.ts; return a - b; => return a + b;)"_s};
        QTest::newRow("MultiEdit") << line(hand, u"msg_01Multi"_s) << W
                                   << QStringList{"tool toolu_01Multi [MultiEdit] {src/util.ts} "
                                                  u"edit(src/util.ts; let x => const x | var y => let y)"_s};
        QTest::newRow("Write") << line(hand, u"msg_01Write"_s) << W
                               << QStringList{"tool toolu_01Write [Write] {docs/notes.md} "
                                              u"write(docs/notes.md; # Notes\n\nFixed the sum.\n)"_s};
        QTest::newRow("TodoWrite") << line(hand, u"msg_01Todo"_s) << W
                                   << QStringList{"tool toolu_01Todo [TodoWrite] {{\"todos\":[{\"activeForm\":"
                                                  "\"Reproducing the failure\",\"content\":\"Reproduce the failure\","
                                                  "\"status\":\"completed\"},{\"activeForm\":\"Fixing the sum\","
                                                  "\"content\":\"Fix the sum\",\"status\":\"in_progress\"},"
                                                  "{\"activeForm\":\"Running the tests\",\"status\":\"pending\"}]}} "
                                                  "todos(Reproduce the failure=completed | Fix the sum=in_progress | "
                                                  u"Running the tests=pending)"_s};
        QTest::newRow("Grep with a path") << line(hand, u"msg_01Grep"_s) << W
                                          << QStringList{u"tool toolu_01Grep [Grep] {sum\\( in src} -"_s};
        QTest::newRow("Glob") << line(hand, u"msg_01Glob"_s) << W
                              << QStringList{u"tool toolu_01Glob [Glob] {**/*.test.ts} -"_s};
        QTest::newRow("WebFetch") << line(hand, u"msg_01Fetch"_s) << W
                                  << QStringList{u"tool toolu_01Fetch [WebFetch] {https://example.com/docs/api} -"_s};
        QTest::newRow("WebSearch") << line(hand, u"msg_01Search"_s) << W
                                   << QStringList{u"tool toolu_01Search [WebSearch] {vitest run single file} -"_s};
        QTest::newRow("Task") << line(hand, u"msg_01Task"_s) << W
                              << QStringList{u"tool toolu_01Task [Task] {Find callers of sum} -"_s};
        QTest::newRow("NotebookEdit") << line(hand, u"msg_01Nb"_s) << W
                                      << QStringList{u"tool toolu_01Nb [NotebookEdit] {analysis.ipynb} -"_s};
        QTest::newRow("MCP tool: sorted JSON with escaped slashes")
            << line(hand, u"msg_01Mcp"_s) << W
            << QStringList{"tool toolu_01Mcp [mcp__quillmere__list_projects] "
                           u"{{\"filter\":{\"owner\":\"me\",\"tags\":[\"a\\/b\"]},\"limit\":5}} -"_s};
        QTest::newRow("result as a string") << line(hand, u"toolu_01Bash\",\"type\":\"tool_result"_s) << W
                                            << QStringList{"output toolu_01Bash failed=0 {> app@1.0.0 test\n"
                                                           u"> vitest --run\n\n 3 passed}"_s};
        QTest::newRow("result as blocks") << line(hand, u"toolu_01Read\",\"type\":\"tool_result"_s) << W
                                          << QStringList{"output toolu_01Read failed=0 {10\texport function "
                                                         u"sum(a, b) {\n11\t  return a - b;}"_s};
        QTest::newRow("failed result") << line(hand, u"toolu_01Lint"_s) << W
                                       << QStringList{"output toolu_01Lint failed=1 {Exit code 1\n"
                                                      u"npm ERR! missing script: lint}"_s};
        QTest::newRow("stream_event") << line(hand, u"stream_event"_s) << W << QStringList{};
        QTest::newRow("rate_limit_event") << line(hand, u"rate_limit_event"_s) << W << QStringList{};
        QTest::newRow("compact_boundary") << line(hand, u"compact_boundary"_s) << W << QStringList{};
        QTest::newRow("successful result") << line(hand, u"\"subtype\":\"success\""_s) << W
                                           << QStringList{u"finished 42s \u00B7 7 turns"_s};
        QTest::newRow("result that only has errors") << line(hand, u"error_max_turns"_s) << W
                                                     << QStringList{u"error Reached maximum number of turns (5)"_s,
                                                                    u"finished 90s \u00B7 6 turns"_s};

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
            << W << QStringList{u"tool t [Bash] {a.txt} -"_s};
        QTest::newRow("empty cwd keeps the whole path")
            << "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"t\","
               "\"name\":\"Read\",\"input\":{\"file_path\":\"/a/b.txt\"}}]}}"
            << QString() << QStringList{u"tool t [Read] {/a/b.txt} -"_s};
        QTest::newRow("sibling folder and cwd itself stay whole")
            << u"{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"t\","
               u"\"name\":\"Grep\",\"input\":{\"pattern\":\"x\",\"path\":\"/home/dev/Quillmere/workspaces/app/"
               u"lima2/a\"}},{\"type\":\"tool_use\",\"id\":\"u\",\"name\":\"Read\",\"input\":{\"file_path\":"
               u"\"/home/dev/Quillmere/workspaces/app/lima\"}}]}}"_s
            << W
            << QStringList{u"tool t [Grep] {x in /home/dev/Quillmere/workspaces/app/lima2/a} -"_s,
                           u"tool u [Read] {/home/dev/Quillmere/workspaces/app/lima} -"_s};
        QTest::newRow("MultiEdit with a non-object edit")
            << "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"t\","
               "\"name\":\"MultiEdit\",\"input\":{\"file_path\":\"f\",\"edits\":[{\"old_string\":\"a\","
               "\"new_string\":\"b\"},\"c\"]}}]}}"
            << W << QStringList{u"tool t [MultiEdit] {f} edit(f; )"_s};
        QTest::newRow("Edit without strings, TodoWrite without todos, Bash without a command")
            << u"{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"id\":\"e\","
               u"\"name\":\"Edit\",\"input\":{\"old_string\":1}},{\"type\":\"tool_use\",\"id\":\"t\","
               u"\"name\":\"TodoWrite\",\"input\":{\"todos\":\"x\"}},{\"type\":\"tool_use\",\"id\":\"b\","
               u"\"name\":\"Bash\",\"input\":{\"description\":\"d\"}}]}}"_s
            << W << QStringList{u"tool e [Edit] {{\"old_string\":1}} edit(;  => )"_s, u"tool t [TodoWrite] {{\"todos\":\"x\"}} todos()"_s,
                                u"tool b [Bash] {d} -"_s};
        QTest::newRow("tool results: skipped blocks, non-boolean is_error, string content")
            << "{\"type\":\"user\",\"message\":{\"content\":[{\"type\":\"tool_result\",\"content\":\"x\"},"
               "{\"type\":\"text\",\"tool_use_id\":\"a\"},{\"type\":\"tool_result\",\"tool_use_id\":\"b\","
               "\"is_error\":\"yes\",\"content\":[{\"text\":\"one\"},{\"type\":\"image\"},{\"text\":\"two\"}]},"
               "{\"type\":\"tool_result\",\"tool_use_id\":\"c\",\"content\":42}]}}"
            << W << QStringList{u"output b failed=0 {one\ntwo}"_s, u"output c failed=0 {}"_s};
        QTest::newRow("user content as a string") << "{\"type\":\"user\",\"message\":{\"content\":\"hi\"}}" << W
                                                  << QStringList{};
        QTest::newRow("failed result with only a subtype")
            << "{\"type\":\"result\",\"is_error\":true,\"subtype\":\"error_during_execution\","
               "\"duration_ms\":1500,\"num_turns\":1}"
            << W << QStringList{u"error error_during_execution"_s, u"finished 2s \u00B7 1 turn"_s};
        QTest::newRow("failed result: empty text and empty errors give the subtype")
            << "{\"type\":\"result\",\"is_error\":true,\"result\":\"\",\"errors\":[],\"subtype\":\"x\"}" << W
            << QStringList{u"error x"_s, u"finished -"_s};
        QTest::newRow("failed result: several errors, non-strings skipped")
            << "{\"type\":\"result\",\"is_error\":true,\"errors\":[\"a\",3,\"b\"]}" << W
            << QStringList{u"error a\nb"_s, u"finished -"_s};
        QTest::newRow("failed result with nothing") << "{\"type\":\"result\",\"is_error\":true}" << W
                                                    << QStringList{u"error The run failed"_s, u"finished -"_s};
        QTest::newRow("printf rounding of halves") << "{\"type\":\"result\",\"duration_ms\":2500}" << W
                                                   << QStringList{u"finished 2s"_s};
        QTest::newRow("fractional turns are not a count")
            << u"{\"type\":\"result\",\"duration_ms\":400,\"num_turns\":1.5}"_s << W << QStringList{u"finished 0s"_s};
        QTest::newRow("turns alone") << "{\"type\":\"result\",\"num_turns\":7,\"is_error\":false}" << W
                                     << QStringList{u"finished 7 turns"_s};
        QTest::newRow("durations as text are ignored")
            << u"{\"type\":\"result\",\"duration_ms\":\"12\",\"num_turns\":\"1\"}"_s << W << QStringList{u"finished -"_s};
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
            u"{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"  word \"},"
            u"{\"type\":\"server_tool_use\"},{\"type\":\"tool_use\",\"id\":12}]}}"_s,
            W);
        QCOMPARE(events.size(), 2);
        QCOMPARE(eventText(events[0]), u"text word"_s);
        const auto* tool = events[1].get<AgentEvent::Tool>();
        QVERIFY(tool);
        QVERIFY(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"_s)
                    .match(tool->id)
                    .hasMatch());
        QCOMPARE(tool->title, u"Tool"_s);
        QCOMPARE(tool->detail, u"{}"_s);
        QVERIFY(!tool->payload);
        // Another call gets another id.
        QVERIFY(ClaudeStream::parse(u"{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\"}]}}"_s, W)
                    .first()
                    .get<AgentEvent::Tool>()
                    ->id
                != tool->id);
    }

    void longInputIsCutToThreeHundredCharacters()
    {
        const auto detail = [](const QJsonObject& input) {
            const QJsonObject block{{u"type"_s, u"tool_use"_s}, {u"id"_s, u"t"_s}, {u"name"_s, u"Anything"_s}, {u"input"_s, input}};
            const QJsonObject line{{u"type"_s, u"assistant"_s}, {u"message"_s, QJsonObject{{u"content"_s, QJsonArray{block}}}}};
            const QList<AgentEvent> events = ClaudeStream::parse(QString::fromUtf8(QJsonDocument(line).toJson()), W);
            return events.size() == 1 && events.first().is<AgentEvent::Tool>() ? events.first().get<AgentEvent::Tool>()->detail : QString();
        };
        QJsonObject input{{u"a"_s, QString(200, QChar(0x00E9))}, {u"b"_s, QString(200, u'x')}};
        const QString cutInput = detail(input);
        QCOMPARE(cutInput.size(), 300);
        QVERIFY(cutInput.startsWith(u"{\"a\":\"\u00E9\u00E9"_s));
        // Emoji and other clusters are never cut in half.
        QJsonObject emoji{{u"e"_s, QString(150, u'x') + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD").repeated(300)}};
        const QString cut = detail(emoji);
        QVERIFY(cut.endsWith(QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")));
    }

    void recordedToolTurn()
    {
        // A whole turn of the real program, its model played by a local stand-in.
        QStringList events;
        for (const QString& l : fixtureLines(u"claude/turn-tools.stdout"_s))
            events += eventTexts(ClaudeStream::parse(l, u"/tmp/agrec/crepo"_s));
        const QString done = u" (file state is current in your context \u2014 no need to Read it back)"_s;
        QCOMPARE(events,
                 (QStringList{
                     u"session e245abab-25b5-4057-bb5b-2bfb068d6687"_s,
                     u"text I'll look at the project first."_s,
                     u"tool toolu_01TodoA [TodoWrite] {{\"todos\":[{\"activeForm\":\"Reading the README\",\"content\":"
                     u"\"Read the README\",\"status\":\"in_progress\"},{\"activeForm\":\"Changing the greeting\","
                     u"\"content\":\"Change the greeting\",\"status\":\"pending\"}]}} "
                     u"todos(Read the README=in_progress | Change the greeting=pending)"_s,
                     u"output toolu_01TodoA failed=1 {<tool_use_error>Error: No such tool available: TodoWrite. TodoWrite "
                     u"is disabled for this session, in subagents as well as here.</tool_use_error>}"_s,
                     u"tool toolu_01BashA [Bash] {ls -1} command(ls -1)"_s,
                     u"output toolu_01BashA failed=0 {README.md}"_s,
                     u"tool toolu_01ReadA [Read] {README.md} -"_s,
                     u"output toolu_01ReadA failed=0 {1\thi\n2\t}"_s,
                     u"tool toolu_01EditA [Edit] {README.md} edit(README.md; hi => hello)"_s,
                     u"output toolu_01EditA failed=0 {The file /tmp/agrec/crepo/README.md has been updated successfully."_s
                         + done + u"}"_s,
                     u"tool toolu_01WriteA [Write] {NOTES.md} write(NOTES.md; notes\n)"_s,
                     u"output toolu_01WriteA failed=0 {File created successfully at: /tmp/agrec/crepo/NOTES.md"_s + done + u"}"_s,
                     // A path equal to the working folder stays whole.
                     u"tool toolu_01GrepA [Grep] {hello in /tmp/agrec/crepo} -"_s,
                     u"output toolu_01GrepA failed=0 {README.md:1:hello}"_s,
                     u"tool toolu_01GlobA [Glob] {*.md} -"_s,
                     u"output toolu_01GlobA failed=0 {README.md\nNOTES.md}"_s,
                     u"tool toolu_01BashB [Bash] {cat missing.txt} command(cat missing.txt)"_s,
                     u"output toolu_01BashB failed=1 {Exit code 1\ncat: missing.txt: No such file or directory}"_s,
                     u"text Changed the greeting and added notes."_s,
                     u"finished 2s \u00B7 9 turns"_s,
                 }));
    }

    void wholeRecordedStreamsParse()
    {
        // Every recorded turn yields its session first and its finish last.
        for (const QString& name : {u"claude/turn-not-logged-in.stdout"_s, u"claude/turn-interrupted.stdout"_s, u"claude/turn-tools.stdout"_s}) {
            QList<AgentEvent> all;
            for (const QString& l : fixtureLines(name))
                all += ClaudeStream::parse(l, W);
            QVERIFY2(all.first().is<AgentEvent::Session>(), qPrintable(name));
            QVERIFY2(all.last().is<AgentEvent::Finished>(), qPrintable(name));
        }
    }
};

QM_TEST(ClaudeStreamTest)
#include "claudestream.moc"
