/*
 * Checks the line diff against a table of exact rows, at its size limit, and against properties
 * that hold for any correct diff. Rows carry a sign, a text and a colour; reading them without the
 * added ones gives the old text, and without the removed ones the new text. The random test
 * compares the number of unchanged rows with a separately computed longest common subsequence, so
 * a valid but needlessly long diff fails as well.
 */
#include "TestRegistry.h"

#include "features/chat/LineDiff.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Rows written as sign and text ("+x", "−x", " x"), for compact tables.
QStringList rows(const QList<LineDiff::Line>& lines)
{
    QStringList result;
    for (const LineDiff::Line& line : lines)
        result.append(line.sign + line.text);
    return result;
}

// Gives "line N" for count numbers starting at from, with no line feed at the end, so splitting
// the text yields exactly count lines.
QString numberedLines(int count, int from = 0)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(u"line "_s + QString::number(from + i));
    return lines.join(u'\n');
}

// The longest common subsequence's length, by plain recursion over suffixes with a memo:
// independent of the table and walk under test.
int lcsLength(const QStringList& a, const QStringList& b)
{
    QHash<QPair<int, int>, int> memo;
    // go(i, j) is the answer for the lines from i in a and from j in b. The function is captured
    // by reference because it calls itself.
    std::function<int(int, int)> go = [&](int i, int j) -> int {
        if (i == a.size() || j == b.size())
            return 0;
        const auto key = qMakePair(i, j);
        // Without the memo the same pairs of suffixes would be solved again and again, and the
        // time would grow exponentially.
        if (auto it = memo.constFind(key); it != memo.constEnd())
            return *it;
        // Equal first lines can always be paired without losing length. Otherwise one of them is
        // skipped, whichever way leaves more: for "a b" and "b a" the result is 1.
        const int value = a[i] == b[j] ? go(i + 1, j + 1) + 1 : std::max(go(i + 1, j), go(i, j + 1));
        memo.insert(key, value);
        return value;
    };
    return go(0, 0);
}

// Splitting an empty string would give one empty line, but an empty text counts as having no
// lines.
QStringList linesOf(const QString& text)
{
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
}

} // namespace

class LineDiffTest : public QObject {
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QStringList>("expected");

        // The removed sign is the minus U+2212, not the ASCII hyphen, so comparing with "-" would
        // never match.
        const QString minus = u"\u2212"_s;
        QTest::newRow("both empty") << QString() << QString() << QStringList{};
        QTest::newRow("empty old") << QString() << u"a"_s << QStringList{u"+a"_s};
        QTest::newRow("empty new") << u"a"_s << QString() << QStringList{minus + u"a"_s};
        QTest::newRow("same line") << u"a"_s << u"a"_s << QStringList{u" a"_s};
        QTest::newRow("trailing feed on both") << u"a\n"_s << u"a\n"_s << QStringList{u" a"_s, u" "_s};
        // The final feed starts one more, empty line: the new text splits into "a", "b" and an
        // empty string, hence a "+" row without text.
        QTest::newRow("trailing feed added") << u"a\nb"_s << u"a\nb\n"_s << QStringList{u" a"_s, u" b"_s, u"+"_s};
        // Where lines are replaced, the added rows come before the removed ones.
        QTest::newRow("middle of three replaced")
            << u"a\nb\nc"_s << u"a\nX\nc"_s << QStringList{u" a"_s, u"+X"_s, minus + u"b"_s, u" c"_s};
        QTest::newRow("two of four replaced")
            << u"a\nb\nc\nd"_s << u"a\nX\nY\nd"_s
            << QStringList{u" a"_s, u"+X"_s, u"+Y"_s, minus + u"b"_s, minus + u"c"_s, u" d"_s};
        QTest::newRow("trailing space differs") << u"a "_s << u"a"_s << QStringList{u"+a"_s, minus + u"a "_s};
        QTest::newRow("case differs") << u"A"_s << u"a"_s << QStringList{u"+a"_s, minus + u"A"_s};
        // Only the line feed separates lines, so "a\r" and "a" differ even though they look alike.
        QTest::newRow("carriage return stays in the line")
            << u"a\r\nb"_s << u"a\nb"_s << QStringList{u"+a"_s, minus + u"a\r"_s, u" b"_s};
        QTest::newRow("empty lines inside") << u"a\n\nb"_s << u"a\n\n\nb"_s
                                            << QStringList{u" a"_s, u" "_s, u"+"_s, u" b"_s};
    }

    void lines()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QStringList, expected);
        const QList<LineDiff::Line> result = LineDiff::lines(oldText, newText);
        QCOMPARE(rows(result), expected);
        for (const LineDiff::Line& line : result) {
            // The colour has to follow from the sign alone; any sign other than plus or minus
            // falls to the subtle colour.
            const ThemeColor color = line.sign == u"+"_s ? Theme::added
                : line.sign == u"\u2212"_s              ? Theme::removed
                                                        : Theme::subtle;
            QCOMPARE(line.color, color);
        }
    }

    // 500 × 500 lines is exactly the cap and still diffed; one line more is not.
    void largeTextsTakeTheCap()
    {
        const QString five = numberedLines(500);
        const QList<LineDiff::Line> same = LineDiff::lines(five, five);
        QCOMPARE(same.size(), 500);
        QVERIFY(std::all_of(same.begin(), same.end(), [](const auto& l) { return l.sign == u" "_s; }));

        const QString edited = numberedLines(250) + u"\nchanged\n"_s + numberedLines(249, 251);
        const QList<LineDiff::Line> diffed = LineDiff::lines(five, edited);
        // 499 lines are shared, and the replaced one takes two rows: 499 + 2 = 501.
        QCOMPARE(diffed.size(), 501);
        QCOMPARE(diffed[250].sign + diffed[250].text, u"+changed"_s);

        const QString more = numberedLines(501);
        const QList<LineDiff::Line> capped = LineDiff::lines(more, five);
        // 501 × 500 is over the cap, so nothing is matched although 500 lines are equal. All 501
        // old lines come as removed, then all 500 new ones as added, the reverse of the order
        // within a diffed change.
        QCOMPARE(capped.size(), 1001);
        for (int i = 0; i < 501; ++i)
            QCOMPARE(capped[i].sign + capped[i].text, u"\u2212line "_s + QString::number(i));
        for (int i = 0; i < 500; ++i)
            QCOMPARE(capped[501 + i].sign + capped[501 + i].text, u"+line "_s + QString::number(i));
    }

    // On random small texts the rows rebuild both sides, and the unchanged rows are a
    // longest common subsequence.
    void rowsRebuildBothTexts()
    {
        // So few different lines make repeats frequent, which is where pairing the wrong ones
        // would shorten the common part. The empty string brings in blank lines.
        const QStringList alphabet{u"a"_s, u"b"_s, u"c"_s, QString()};
        // The fixed seed gives the same texts on every run, so a failure can be repeated.
        QRandomGenerator random(42);
        for (int round = 0; round < 500; ++round) {
            const auto text = [&] {
                QStringList lines;
                // The upper bound is exclusive, so a text has 0 to 8 lines.
                const int count = random.bounded(0, 9);
                for (int i = 0; i < count; ++i)
                    lines.append(alphabet[random.bounded(int(alphabet.size()))]);
                return lines.join(u'\n');
            };
            const QString oldText = text();
            const QString newText = text();
            const QList<LineDiff::Line> result = LineDiff::lines(oldText, newText);

            QStringList rebuiltOld;
            QStringList rebuiltNew;
            int unchanged = 0;
            for (const LineDiff::Line& line : result) {
                if (line.sign != u"+"_s)
                    rebuiltOld.append(line.text);
                if (line.sign != u"\u2212"_s)
                    rebuiltNew.append(line.text);
                unchanged += line.sign == u" "_s;
            }
            const QStringList a = linesOf(oldText);
            const QStringList b = linesOf(newText);
            QCOMPARE(rebuiltOld, a);
            QCOMPARE(rebuiltNew, b);
            QCOMPARE(unchanged, lcsLength(a, b));
            // A shared line takes one row instead of two, so it is subtracted once from the sum of
            // both sides.
            QCOMPARE(result.size(), a.size() + b.size() - unchanged);
        }
    }
};

QM_TEST(LineDiffTest)
#include "linediff.moc"
