/*
 * Reads the same bytes with JsonLine and with Qt's JSON parser and demands the same outcome.
 * verdict first compares whether both accept the line, then passes both roots to difference, which
 * descends through the values and returns the path and nature of the first mismatch, or an empty
 * string. Recorded lines, crafted edge cases, UTF-8 sequences and random mutations all go through
 * verdict. The last test leaves Qt's parser out and checks that one JsonLine can be read into
 * again and again.
 */
#include "TestRegistry.h"

#include "EventText.h"
#include "core/agentstreams/JsonLine.h"
#include "shared/models/JsonValues.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>
#include <QTest>

#include <bit>

using namespace Qt::StringLiterals;

namespace {

// Where the line's reading differs from QJsonDocument's (with invalid UTF-8 read as
// replacement characters), or nothing when they agree in every value and every lookup.
QString difference(JsonLine::Value mine, const QJsonValue& theirs, const QString& at = u"$"_s)
{
    using Kind = JsonLine::Kind;
    // Puts the path in front of the finding, as in "$.item.text: not the same string".
    const auto differs = [&](const QString& what) { return at + u": "_s + what; };
    // Qt's value decides which check applies, and each case then makes sure that the other side is
    // of the same kind.
    switch (theirs.type()) {
    case QJsonValue::Null:
        return mine.kind() == Kind::Null ? QString() : differs(u"not null"_s);
    case QJsonValue::Bool:
        if (mine.kind() != Kind::Boolean || mine.isTrue() != theirs.toBool())
            return differs(u"not the same boolean"_s);
        return {};
    case QJsonValue::Double:
        // The bits are compared because == treats 0.0 and -0.0 as equal. number() is tested first,
        // since it may hold nothing.
        if (!mine.number() || std::bit_cast<quint64>(*mine.number()) != std::bit_cast<quint64>(theirs.toDouble()))
            return differs(u"not the same number: "_s + QString::fromUtf8(mine.text()));
        // Large integers need their own check: 9007199254740993 and 9007199254740992 become the
        // same double, so a mix-up would pass the comparison above.
        if (mine.integer() != JsonValues::integer(theirs))
            return differs(u"not the same integer"_s);
        return {};
    case QJsonValue::String:
        // A value that isn't a string yields an empty result here, which differs even from an
        // empty QString.
        if (mine.string() != theirs.toString())
            return differs(u"not the same string"_s);
        return {};
    case QJsonValue::Array: {
        const QJsonArray array = theirs.toArray();
        qsizetype i = 0;
        for (const JsonLine::Value element : mine) {
            // Stops before array.at(i) would run past the end when the line's reader finds more
            // elements than Qt.
            if (i >= array.size())
                return differs(u"more elements"_s);
            if (QString d = difference(element, array.at(i), at + u'[' + QString::number(i) + u']'); !d.isEmpty())
                return d;
            ++i;
        }
        // i below the size means that elements are missing. The isArray() test is needed for empty
        // arrays, where another kind of value could leave i at 0 as well.
        return mine.isArray() && i == array.size() ? QString() : differs(u"not the same array"_s);
    }
    case QJsonValue::Object: {
        if (!mine.isObject())
            return differs(u"not an object"_s);
        const QJsonObject object = theirs.toObject();
        // The last of duplicate keys counts, by walking the members and by looking one up.
        QMap<QString, JsonLine::Value> members;
        // Walking an object gives key and value in turn, so each round advances twice: once in the
        // body to reach the value and once in the loop header to reach the next key.
        for (auto it = mine.begin(); it != mine.end(); ++it) {
            const QString key = *(*it).string();
            ++it;
            // insert() replaces an earlier entry, so for {"a":1,"a":null} the null remains.
            members.insert(key, *it);
        }
        // Both key lists come sorted, so the order of the members in the line doesn't matter.
        if (members.keys() != object.keys())
            return differs(u"not the same keys"_s);
        for (auto m = members.cbegin(); m != members.cend(); ++m) {
            const QString key = m.key();
            if (QString d = difference(m.value(), object.value(key), at + u'.' + key); !d.isEmpty())
                return d;
            // Lookup by name takes a Latin-1 string, so keys with characters from U+0100 upwards
            // are compared by walking only.
            bool latin1 = true;
            for (QChar c : key)
                latin1 = latin1 && c.unicode() < 0x100;
            if (latin1) {
                const QByteArray name = key.toLatin1();
                const JsonLine::Value found = mine[QLatin1StringView(name)];
                // Compares the position in the line, not just the content: in {"a":1,"a":1} both
                // values read alike, but the lookup has to land on the second.
                if (found.kind() != m.value().kind() || found.text().data() != m.value().text().data())
                    return differs(u"another member found by "_s + key);
            }
        }
        return {};
    }
    case QJsonValue::Undefined:
        return mine.kind() == Kind::Missing ? QString() : differs(u"not missing"_s);
    }
    // Every case above returns, so this is reached only for a type outside the listed ones.
    return differs(u"?"_s);
}

// Empty when the line reads as QJsonDocument reads it.
QString verdict(const QByteArray& line)
{
    const auto theirs = JsonValues::parseObject(QByteArrayView(line));
    JsonLine mine;
    const bool read = mine.read(line);
    // Accepting and refusing must match before any value is compared. Past this point, either both
    // sides have a root or neither has.
    if (read != theirs.has_value())
        return read ? u"read, but QJsonDocument refuses it"_s : u"refused, but QJsonDocument reads it"_s;
    // After a refused line, the parts read before the error must not be reachable through root().
    if (!read)
        return mine.root().kind() == JsonLine::Kind::Missing ? QString() : u"a root though refused"_s;
    return difference(mine.root(), *theirs);
}

// Collects the lines of the files found in both folders, so a new recording with one of these
// endings is tested without a change here.
QList<QByteArray> recordedLines()
{
    QList<QByteArray> lines;
    const QDir root(QString::fromUtf8(QUILLMERE_FIXTURES) + u"/agents"_s);
    for (const QString& agent : {u"claude"_s, u"codex"_s}) {
        for (const QString& name : QDir(root.filePath(agent)).entryList({u"*.stdout"_s, u"*.jsonl"_s}, QDir::Files)) {
            // The lines pass through QString, so they are valid UTF-8 again when they come out.
            // Broken sequences come from the crafted rows and the mutations.
            for (const QString& line : fixtureLines(agent + u'/' + name))
                lines << line.toUtf8();
        }
    }
    return lines;
}

// depth counts the outer object too, which is why the loop starts at 1: nested(3, false) gives
// {"type":[[1]]}.
QByteArray nested(int depth, bool objects)
{
    QByteArray open, close;
    for (int i = 1; i < depth; ++i) {
        open += objects ? "{\"a\":" : "[";
        close.prepend(objects ? '}' : ']');
    }
    return "{\"type\":" + open + "1" + close + "}";
}

} // namespace

// The agents' lines are read without QJsonDocument; whatever bytes come, they must mean
// exactly what QJsonDocument makes of them.
class JsonLineTest : public QObject {
    Q_OBJECT

private slots:
    void readsAsQJsonDocument_data()
    {
        QTest::addColumn<QByteArray>("line");
        // One counter runs across all kinds of rows, which keeps each row name unique.
        int n = 0;
        const auto row = [&](const char* what, const QByteArray& line) {
            QTest::addRow("%s %d", what, n++) << line;
        };
        for (const QByteArray& line : recordedLines())
            row("recorded", line);

        const QByteArray tool = R"({"type":"item.completed","item":{"id":"i","type":"command_execution","command":"ls","aggregated_output":"a\nb","exit_code":1}})";
        // Takes every proper prefix, from the empty line up to the line without its last brace, so
        // the input breaks off once inside each token.
        for (qsizetype cut = 0; cut < tool.size(); ++cut)
            row("cut", tool.left(cut));
        row("cut before a final space", tool + ' ');

        // The depths lie on both sides of 1024, the nesting limit of Qt's parser, so a limit that
        // is off by one shows up here.
        for (int depth : {1023, 1024, 1025}) {
            row("deep objects", nested(depth, true));
            row("deep arrays", nested(depth, false));
        }

        QByteArray huge = "{\"type\":\"item.completed\",\"item\":{\"text\":\"";
        for (int i = 0; i < 200'000; ++i)
            huge += "line \\\"" + QByteArray::number(i) + "\\\"\\n \xc3\xa9\xf0\x9f\x98\x80 \\u00e9\\ud83d\\ude00\\/";
        row("huge escaped string", huge + "\"}}");
        row("huge plain string", "{\"text\":\"" + QByteArray(8'000'000, 'x') + "\"}");
        row("huge cut string", huge);

        // Strings: escapes, surrogates and the leniencies of the reader.
        for (const char* s : {R"(\u00e9\u00E9)", R"(\ud83d\ude00)", R"(\ud800)", R"(\udc00x)", R"(\ud800\u0041)",
                              R"(\u12)", R"(\u12g4)", R"(\x\q\')", R"(\/\b\f\n\r\t\"\\)", R"(\)", R"(\u0000)",
                              "tab\there", "nul\x01", "\\\x80", "\\\xc3", "\\\xc3\xa9", "\xef\xbf\xbf\xef\xbf\xbe",
                              "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xed\xa0\x80", "\xed\xa0\x80\\n", "\xed\x9f\xbf", "\xc0\xaf",
                              "\xe0\x80\xaf", "\xf0\x80\x80\xaf", "\xe2\x82", "\xe2\x82\\n", "\xff\\u00e9", "a\xfe",
                              "\xc3\xa9\xc3", "\\\x80 and \xff"})
            row("string", QByteArray("{\"type\":\"") + s + "\",\"k\":[\"" + s + "\"]}");
        row("escaped key", R"({"\u0074ype":"x","type":"y"})");
        row("escaped key last", R"({"type":"y","\u0074ype":"x"})");
        // The second key ends in U+FFFD itself, the first in a broken sequence that is read as
        // replacement characters, so raw bytes can't tell whether the keys are equal.
        row("invalid key", "{\"k\xe2\x82\":1,\"k\xef\xbf\xbd\":2}");
        // The kind of the value changes with each repeat; what must remain is null for a and "s"
        // for b.
        row("duplicates", R"({"a":1,"b":{"c":2},"a":{"d":[3]},"b":"s","a":null})");
        row("backslash then high byte, invalid elsewhere", "{\"a\":\"\\\xc3\",\"b\":\"\xff\"}");

        // Numbers.
        for (const char* v : {"0", "-0", "-0.0", "0.000", "1.", ".5", "-.5", "1e", "1e+", "1e400", "-1e400", "1e-400",
                              "1e-300", "-", "+1", "01", "0x1", "1E2", "1.5e3", "2.5", "1.0000000001",
                              "123456789012345678", "-123456789012345678", "1234567890123456789",
                              "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                              "-9223372036854775809", "99999999999999999999", "9007199254740993", "x", "nan", "tru",
                              "nul", "fals", "true", "false", "null"}) {
            // The same token is tried before a closing brace, at the very end of the input and
            // before a closing bracket, because what ends a number or literal differs in each.
            row("number", QByteArray("{\"a\":") + v + "}");
            row("number at the end", QByteArray("{\"a\":") + v);
            row("number in an array", QByteArray("{\"a\":[") + v + "]}");
        }

        // Structure.
        for (const char* s : {"", " ", "{", "}", "[]", "[{}]", "{}", " {} ", "\xef\xbb\xbf{}", "\xef\xbb\xbf",
                              "{} x", "{}{}", "{\"a\"}", "{\"a\":}", "{\"a\" 1}", "{\"a\":1,}", "{,}", "{\"a\":1 \"b\":2}",
                              "{\"a\":[1,]}", "{\"a\":[,1]}", "{\"a\":[1 2]}", "{\"a\":[}", "{\"a\":[]", "{\"a\":[ ]}",
                              "{\"a\":{}}", "{\"a\":\"x\"\t\r\n }", "{\"a\":\"x\"\f}", "{\"a\":\"x\"}\xff", "\xff{}",
                              "{\"a\":true }", "{\"a\":truex}", "{\"a\":nulll}", "{'a':1}", "{a:1}"})
            row("structure", QByteArray(s));
        // The length is given because a plain C string would end at the NUL and the byte under
        // test would be lost.
        row("nul after the object", QByteArray("{}\0", 3));
        row("nul in a string", QByteArray("{\"a\":\"x\0y\"}", 11));
    }

    void readsAsQJsonDocument()
    {
        QFETCH(QByteArray, line);
        // The leading :: is required: the new variable is already in scope in its own initializer
        // and hides the function.
        const QString verdict = ::verdict(line);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // Every way a UTF-8 sequence can start, continue or break off inside a string.
    void everyUtf8Sequence()
    {
        // Holds the quote, the backslash, ASCII, and values at and around the limits of the
        // continuation range 0x80 to 0xbf. A quote ends the string early, so the bytes after it
        // are read as structure.
        const QList<uchar> tails{0x00, 0x22, 0x41, 0x5c, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xff};
        // Together the loops make 128 * 256 * 13 * 4 * 2 lines, about 3.4 million, which is why
        // they run inside one test and not as table rows.
        for (int lead = 0x80; lead <= 0xff; ++lead) {
            for (int second = 0; second <= 0xff; ++second) {
                for (uchar third : tails) {
                    for (uchar fourth : {uchar(0x41), uchar(0x80), uchar(0xbf), uchar(0x22)}) {
                        const char bytes[] = {char(lead), char(second), char(third), char(fourth)};
                        // Alone, and in a string with an escape, which is decoded another way.
                        for (const char* after : {"", "\\t"}) {
                            // The size 4 is passed because the array has no terminator and may
                            // contain a zero byte.
                            const QByteArray line = "{\"a\":\"" + QByteArray(bytes, 4) + after + "\"}";
                            const QString verdict = ::verdict(line);
                            // The line is shown in hex, since most of these sequences can't be
                            // printed as text.
                            QVERIFY2(verdict.isEmpty(), qPrintable(QString::fromLatin1(line.toHex(' ')) + u": "_s + verdict));
                        }
                    }
                }
            }
        }
    }

    // The recorded lines with bytes cut, doubled, swapped for structure or invalid UTF-8.
    void mutatedRecordings()
    {
        // The fixed seed repeats the same edits on each run as long as the recordings stay the
        // same, so a failure can be reproduced.
        QRandomGenerator rng(0x150e);
        // Bytes are drawn singly, so the multi-byte characters in here get torn apart and put
        // stray lead and continuation bytes into the lines.
        const QByteArray alphabet = "{}[]\":,0123456789.-+eE\\/ubfnrtal \t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff\x80\xed\xa0";
        for (const QByteArray& original : recordedLines()) {
            for (int round = 0; round < 150; ++round) {
                // Each round starts from the recorded line again, so damage doesn't build up and
                // many lines stay close to real ones.
                QByteArray line = original;
                const int edits = 1 + int(rng.bounded(4));
                // One to four edits. A removal can empty the line, and then there is no position
                // left to draw.
                for (int e = 0; e < edits && !line.isEmpty(); ++e) {
                    const qsizetype at = rng.bounded(int(line.size()));
                    switch (rng.bounded(4)) {
                    case 0: line.remove(at, 1 + rng.bounded(8)); break;
                    case 1: line.insert(at, alphabet.at(rng.bounded(int(alphabet.size())))); break;
                    case 2: line[at] = alphabet.at(rng.bounded(int(alphabet.size()))); break;
                    // Doubles up to 39 bytes in place, which can repeat keys, quotes or brackets;
                    // a drawn length of 0 leaves the line as it is.
                    default: line.insert(at, line.mid(at, rng.bounded(40))); break;
                    }
                }
                const QString verdict = ::verdict(line);
                QVERIFY2(verdict.isEmpty(), qPrintable(QString::fromUtf8(line) + u"\n"_s + verdict));
            }
        }
    }

    // One reader serves line after line; nothing of a line stays for the next.
    void readAgain()
    {
        JsonLine line;
        const QByteArray first = R"({"type":"a","n":[1,2,3]})";
        // The missing brace is what makes this line refused; the same bytes with the brace are
        // accepted as the next one.
        const QByteArray bad = "{\"type\":\"\xff\"";
        const QByteArray second = "{\"type\":\"\xff\"}";
        QVERIFY(line.read(first));
        QVERIFY(line.root()["type"_L1].is("a"_L1));
        // text() gives the bytes as they stand in the line, quotes included, while string() gives
        // the decoded value.
        QCOMPARE(line.root()["type"_L1].text(), QByteArrayView("\"a\""));
        QVERIFY(!line.read(bad));
        // Neither the root of the line before nor the half-read one may remain after a refusal.
        QCOMPARE(line.root().kind(), JsonLine::Kind::Missing);
        QVERIFY(!line.root()["type"_L1].string());
        QVERIFY(line.read(second));
        // The byte 0xff is never valid in UTF-8 and is read as one replacement character.
        QCOMPARE(line.root()["type"_L1].string(), u"\ufffd"_s);
        // Goes back to the first line after a refused line and one that needed replacement, so
        // leftovers of either would show.
        QVERIFY(line.read(first));
        QCOMPARE(line.root()["n"_L1].text(), QByteArrayView("[1,2,3]"));
    }
};

QM_TEST(JsonLineTest)
#include "jsonline.moc"
