/*
 * Puts damaged agent output through both parsers, and checks that a line read as bytes gives the
 * same events as its decoded text. The stress tests send their lines through one helper that drops
 * the results, so a bad line shows as a crash or a hang and not as a wrong event. Where they use
 * random numbers the seed is fixed, so the same fixtures produce the same lines on the next run.
 * The two that start from fixtures also assert a minimum amount of input.
 */
#include "TestRegistry.h"

#include "EventText.h"
#include "core/agentstreams/ClaudeStream.h"
#include "core/agentstreams/CodexStream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <functional>
#include <QTest>

using namespace Qt::StringLiterals;

// Whatever an agent prints, the parsers return: random bytes, cut and mutated lines of the
// recordings, and members swapped for values of every other JSON type.
class ParserRobustnessTest : public QObject {
    Q_OBJECT

    QStringList corpus() const
    {
        // The order matters to mutatedRecordings, which draws from one generator across all lines:
        // a file added in the middle changes the mutations of those after it, one added at the end
        // does not.
        QStringList lines;
        for (const char* name : {"claude/handwritten.jsonl", "claude/turn-not-logged-in.stdout",
                                 "claude/turn-interrupted.stdout", "claude/resume-unknown-session.stdout",
                                 "claude/turn-tools.stdout", "codex/exec-tools.stdout",
                                 "codex/handwritten.jsonl", "codex/exec-turn-failed.stdout",
                                 "codex/exec-interrupted.stdout"})
            lines += fixtureLines(QString::fromLatin1(name));
        return lines;
    }

    // The Claude parser runs twice because it also takes a directory, once given and once null.
    static void feed(const QString& line)
    {
        ClaudeStream::parse(line, u"/home/dev/w"_s);
        ClaudeStream::parse(line, QString());
        CodexStream::parse(line);
    }

private slots:
    // The turn hands the parsers the bytes it read; they must mean what their decoded
    // text means, invalid UTF-8 included.
    void bytesReadAsTheirDecodedText_data()
    {
        QTest::addColumn<QByteArray>("line");
        // The raw literal leaves the JSON escapes in the bytes, so the parser itself has to decode
        // them.
        QTest::newRow("claude text") << QByteArray(R"({"type":"assistant","message":{"content":[{"type":"text","text":"caf\u00e9 \/x"}]}})");
        // Here the characters are real UTF-8, two bytes and then four; the second one becomes a
        // surrogate pair in the decoded text.
        QTest::newRow("several bytes a character") << QByteArray("{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}]}}");
        QTest::newRow("invalid byte in a string") << QByteArray("{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"a\xff b\"}]}}");
        // E2 82 opens a three-byte sequence that the quote cuts short. The damage sits in an extra
        // key, and the line must still yield an event.
        QTest::newRow("cut sequence in a key") << QByteArray("{\"type\":\"system\",\"subtype\":\"init\",\"session_id\":\"s\",\"k\xe2\x82\":1}");
        QTest::newRow("invalid byte outside strings") << QByteArray("{\"type\":\"result\"}\xff");
        QTest::newRow("codex output with a cut sequence") << QByteArray("{\"type\":\"item.completed\",\"item\":{\"id\":\"i\",\"type\":\"command_execution\",\"command\":\"ls\",\"aggregated_output\":\"x\xe2\x82\",\"exit_code\":1}}");
        // The last C3 lacks its continuation byte, so a decoder must not swallow the closing quote
        // in its place.
        QTest::newRow("codex message") << QByteArray("{\"type\":\"item.completed\",\"item\":{\"id\":\"i\",\"type\":\"agent_message\",\"text\":\"\xc3\xa9\xc3\"}}");
    }

    void bytesReadAsTheirDecodedText()
    {
        QFETCH(QByteArray, line);
        const QString text = QString::fromUtf8(line);
        // QByteArrayView selects the overload for bytes, the QString beside it the one for text.
        QCOMPARE(eventTexts(ClaudeStream::parse(QByteArrayView(line), u"/w"_s)), eventTexts(ClaudeStream::parse(text, u"/w"_s)));
        QCOMPARE(eventTexts(CodexStream::parse(QByteArrayView(line))), eventTexts(CodexStream::parse(text)));
        // Nothing is lost: every row means something to one of the parsers but the one
        // that is not JSON after its object.
        if (!QByteArray(QTest::currentDataTag()).contains("outside"))
            QVERIFY(!ClaudeStream::parse(QByteArrayView(line), u"/w"_s).isEmpty() || !CodexStream::parse(QByteArrayView(line)).isEmpty());
    }

    void randomBytes()
    {
        QRandomGenerator rng(0x5eed);
        for (int i = 0; i < 3000; ++i) {
            // Lengths run from 0 to 199, so empty lines occur too. The loop below sets each byte,
            // which is why the array can start uninitialized.
            QByteArray bytes(int(rng.bounded(200)), Qt::Uninitialized);
            for (char& b : bytes)
                b = char(rng.bounded(256));
            feed(QString::fromUtf8(bytes));
        }
    }

    void mutatedRecordings()
    {
        QRandomGenerator rng(0xfeed);
        const QStringList lines = corpus();
        // Keeps the test from passing on a corpus that is nearly empty.
        QVERIFY(lines.size() > 30);
        // Mostly characters that JSON syntax gives a meaning, so that an edit often changes the
        // structure. The emoji takes two UTF-16 units and the edits pick single units, so lone
        // surrogates get into the lines as well.
        const QString alphabet = u"{}[]\":,0123456789.-eE\\ntrufalsnul \u00e9\U0001F600"_s;
        for (const QString& original : lines) {
            feed(original);
            for (int round = 0; round < 60; ++round) {
                // Each round starts again from the recording, so damage does not build up beyond
                // the one to four edits of that round.
                QString line = original;
                const int edits = 1 + int(rng.bounded(4));
                // A cut at position 0 empties the line, and then there is no valid index left for
                // another edit.
                for (int e = 0; e < edits && !line.isEmpty(); ++e) {
                    const int at = int(rng.bounded(line.size()));
                    switch (rng.bounded(4)) {
                    // The count may reach past the end; QString then removes just what is there.
                    case 0: line.remove(at, 1 + int(rng.bounded(8))); break;
                    case 1: line.insert(at, alphabet.at(int(rng.bounded(alphabet.size())))); break;
                    case 2: line[at] = alphabet.at(int(rng.bounded(alphabet.size()))); break;
                    default: line.truncate(at); break;
                    }
                }
                feed(line);
            }
        }
    }

    void membersOfEveryType()
    {
        // 1e300 fits no 64-bit integer, and the last two entries have the right outer type with
        // unexpected contents.
        const QList<QJsonValue> values{QJsonValue(), QJsonValue(true), QJsonValue(-1), QJsonValue(1e300),
                                       QJsonValue(u"x"_s), QJsonArray{1, u"a"_s}, QJsonArray{QJsonObject{}},
                                       QJsonObject{{u"text"_s, 1}}};
        // Replace each member of each object in each line, one at a time, at any depth.
        std::function<void(QJsonValue&, const std::function<void()>&)> walk = [&](QJsonValue& v, const std::function<void()>& visit) {
            // Visits v once for each variant and leaves it as it was. For {"a":{"b":1}} the eight
            // values replace a, then b inside the original a, which makes 16 visits. Array
            // elements are entered but not replaced themselves.
            if (v.isObject()) {
                QJsonObject o = v.toObject();
                for (const QString& key : o.keys()) {
                    const QJsonValue keep = o.value(key);
                    for (const QJsonValue& replacement : values) {
                        o.insert(key, replacement);
                        v = o;
                        visit();
                    }
                    QJsonValue child = keep;
                    // The objects are copies, so a change deep down has to be carried up: each
                    // level's callback stores its child, updates its own v and calls the callback
                    // above, until root holds the whole variant.
                    walk(child, [&] {
                        o.insert(key, child);
                        v = o;
                        visit();
                    });
                    // Without this the next member would be tried in an object that still has the
                    // last replacement.
                    o.insert(key, keep);
                    v = o;
                }
            } else if (v.isArray()) {
                QJsonArray a = v.toArray();
                for (qsizetype i = 0; i < a.size(); ++i) {
                    QJsonValue child = a.at(i);
                    const QJsonValue keep = child;
                    walk(child, [&] {
                        a.replace(i, child);
                        v = a;
                        visit();
                    });
                    a.replace(i, keep);
                    v = a;
                }
            }
        };
        int variants = 0;
        for (const QString& line : fixtureLines(u"claude/handwritten.jsonl"_s)
                 + fixtureLines(u"codex/handwritten.jsonl"_s)) {
            // A line that is no JSON object becomes an empty object here and adds no variants.
            QJsonValue root = QJsonDocument::fromJson(line.toUtf8()).object();
            walk(root, [&] {
                feed(QString::fromUtf8(QJsonDocument(root.toObject()).toJson(QJsonDocument::Compact)));
                ++variants;
            });
        }
        // With eight variants a member, this needs at least 126 members in the two files.
        QVERIFY(variants > 1000);
    }
};

QM_TEST(ParserRobustnessTest)
#include "robustness.moc"
