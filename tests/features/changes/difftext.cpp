/*
 * Checks how git's diff text becomes rows, side-by-side pairs and line numbers. Rows are flattened
 * to short strings, so each case is a diff beside the strings it should give, and a mismatch can
 * be read in the failure message. The pairing and numbering cases also start from diff text and go
 * through the parser first, so a parser error shows up there too. The last test uses no table: it
 * edits a file at random in a real repository and compares each numbered row with the line it
 * claims to show.
 */
#include "TestRegistry.h"

#include "GitFixture.h"

#include "core/git/Git.h"
#include "core/shell/LoginEnvironment.h"
#include "features/changes/DiffText.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using Row = DiffText::Row;

namespace {

// "H:text" for a hunk row, "old,new,sign:text" for the others.
QString describe(const Row& r)
{
    // Numbers and sign of a hunk row are left out here, so the tables do not check them.
    if (r.hunk)
        return u"H:"_s + r.text;
    // A missing number stays empty between its commas: an added row reads ",2,+:c", a context row
    // "1,1, :a".
    return r.oldLine + u',' + r.newLine + u',' + r.sign + u':' + r.text;
}

QStringList describe(const QList<Row>& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out << describe(r);
    return out;
}

// "-" cannot be mistaken for a row, as a described row always holds a colon.
QString pairText(const std::optional<Row>& r) { return r ? describe(*r) : u"-"_s; }

QStringList describe(const QList<DiffText::Pair>& pairs)
{
    QStringList out;
    for (const auto& p : pairs)
        out << pairText(p.left) + u" | "_s + pairText(p.right);
    return out;
}

// Taken from DiffText, so the expected strings carry the same sign as the rows and not the hyphen
// of the diff text.
const QString M = QString(DiffText::minusSign);

// Each copy ends with a line feed, so the result can follow a header line directly and itself ends
// like git's output.
QString lines(const QString& line, int count)
{
    QString s;
    s.reserve((line.size() + 1) * count);
    for (int i = 0; i < count; ++i)
        s += line + u'\n';
    return s;
}

} // namespace

class DiffTextTest : public QObject {
    Q_OBJECT

private slots:
    // Counters start at the header's numbers. In the one-file diff "@@ -1,2 +1,2 @@" gives 1 and
    // 1, " a" takes both and moves both to 2, "-b" takes old 2 and "+c" takes new 2. Lines before
    // the first "@@" give no rows, or "--- a/f" would pass for a removed line.
    void parse_data()
    {
        QTest::addColumn<QString>("diff");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("no hunk at all") << u"diff --git a/x b/x\nBinary files a/x and b/x differ\n"_s << QStringList();
        QTest::newRow("one-file diff")
            << u"diff --git a/f b/f\nindex 1111111..2222222 100644\n--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n"_s
            << QStringList{u"H:@@ -1,2 +1,2 @@"_s, u"1,1, :a"_s, u"2,,"_s + M + u":b"_s, u",2,+:c"_s};
        QTest::newRow("no comma") << u"@@ -10 +20 @@\n x"_s << QStringList{u"H:@@ -10 +20 @@"_s, u"10,20, :x"_s};
        QTest::newRow("function context, runs of spaces")
            << u"@@  -12,7   +14,9  @@ func main()\n x"_s
            << QStringList{u"H:@@  -12,7   +14,9  @@ func main()"_s, u"12,14, :x"_s};
        QTest::newRow("new file") << u"@@ -0,0 +1 @@\n+x"_s << QStringList{u"H:@@ -0,0 +1 @@"_s, u",1,+:x"_s};
        // A start that is no number counts as 0, and the lines below it are still read.
        QTest::newRow("not numbers") << u"@@ -x,1 +y,1 @@\n x"_s << QStringList{u"H:@@ -x,1 +y,1 @@"_s, u"0,0, :x"_s};
        QTest::newRow("bare markers") << u"@@ - + @@\n x"_s << QStringList{u"H:@@ - + @@"_s, u"0,0, :x"_s};
        // The first piece that is not empty is the start, so ",,7" gives 7 and "8," gives 8.
        QTest::newRow("empty comma pieces")
            << u"@@ -,,7 +8, @@\n x"_s << QStringList{u"H:@@ -,,7 +8, @@"_s, u"7,8, :x"_s};
        // Twenty nines overflow, so the old side falls to 0 while the new side still starts at 3.
        QTest::newRow("beyond 64 bits")
            << u"@@ -99999999999999999999 +3 @@\n x"_s
            << QStringList{u"H:@@ -99999999999999999999 +3 @@"_s, u"0,3, :x"_s};
        // A header without numbers gets its own row but restarts nothing: after 5,7 comes 6,8.
        QTest::newRow("@@ alone keeps the counters")
            << u"@@ -5,1 +7,1 @@\n a\n@@\n b"_s
            << QStringList{u"H:@@ -5,1 +7,1 @@"_s, u"5,7, :a"_s, u"H:@@"_s, u"6,8, :b"_s};
        // "@@ -5,2" lacks the new side, so its 5 is not used either and "b" goes on at 4,5.
        QTest::newRow("two parts keep the counters")
            << u"@@ -3 +4 @@\n a\n@@ -5,2\n b"_s
            << QStringList{u"H:@@ -3 +4 @@"_s, u"3,4, :a"_s, u"H:@@ -5,2"_s, u"4,5, :b"_s};
        QTest::newRow("no-newline notes are skipped")
            << u"@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n\\ No newline at end of file"_s
            << QStringList{u"H:@@ -1 +1 @@"_s, u"1,,"_s + M + u":a"_s, u",1,+:b"_s};
        // Only the line feed splits lines. A carriage return belongs to the text, in the hunk row
        // too.
        QTest::newRow("carriage returns stay")
            << u"@@ -1 +1 @@\r\n-a\r\n+b\r\n"_s
            << QStringList{u"H:@@ -1 +1 @@\r"_s, u"1,,"_s + M + u":a\r"_s, u",1,+:b\r"_s};
        // The empty line lacks even the leading space of a context line, yet it takes 2,2 and
        // moves both counters, which puts "b" at 3,3.
        QTest::newRow("empty lines inside a hunk are context")
            << u"@@ -1,3 +1,3 @@\n a\n\n b"_s
            << QStringList{u"H:@@ -1,3 +1,3 @@"_s, u"1,1, :a"_s, u"2,2, :"_s, u"3,3, :b"_s};
        // A final line feed ends the last line: no empty row numbered past the end follows.
        QTest::newRow("final line feed, empty line inside")
            << u"@@ -1,3 +1,3 @@\n a\n\n b\n"_s
            << QStringList{u"H:@@ -1,3 +1,3 @@"_s, u"1,1, :a"_s, u"2,2, :"_s, u"3,3, :b"_s};
        // Just one line feed is dropped at the end; the empty line before it keeps its row.
        QTest::newRow("an empty last line before the final line feed")
            << u"@@ -1,2 +1,2 @@\n a\n\n"_s << QStringList{u"H:@@ -1,2 +1,2 @@"_s, u"1,1, :a"_s, u"2,2, :"_s};
        QTest::newRow("no-newline note, then the final line feed")
            << u"@@ -4 +4 @@\n-a\n\\ No newline at end of file\n+b\n"_s
            << QStringList{u"H:@@ -4 +4 @@"_s, u"4,,"_s + M + u":a"_s, u",4,+:b"_s};
        // Once inside a hunk the first character alone decides, so "--- a/g" loses one hyphen and
        // becomes a removed row. The parser therefore wants the diff of one file at a time.
        QTest::newRow("a later file header is read as lines")
            << u"@@ -1 +1 @@\n a\n--- a/g"_s
            << QStringList{u"H:@@ -1 +1 @@"_s, u"1,1, :a"_s, u"2,,"_s + M + u":-- a/g"_s};
    }

    void parse()
    {
        QFETCH(QString, diff);
        QFETCH(QStringList, rows);
        const QList<Row> parsed = DiffText::parse(diff);
        QCOMPARE(describe(parsed), rows);
        // Covers the hunk rows as well, whose sign the strings above do not show.
        for (const Row& r : parsed)
            QVERIFY(r.sign == u' ' || r.sign == u'+' || r.sign == DiffText::minusSign);
    }

    void longDiffsAreCutAfterTheLimit_data()
    {
        QTest::addColumn<QString>("diff");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("beforeLast");
        // Hunk row + 4999 added rows; the final line feed adds none.
        QTest::newRow("5000 rows, whole") << u"@@ -0,0 +1 @@\n"_s + lines(u"+x"_s, 4999) << 5000 << false
                                          << u",4998,+:x"_s;
        // The longest diff that stays whole: one hunk row and 5000 added ones.
        QTest::newRow("5001 rows, whole") << u"@@ -0,0 +1 @@\n"_s + lines(u"+x"_s, 5000) << 5001 << false
                                          << u",4999,+:x"_s;
        // The note is no row, so it must not push a diff of exactly 5001 rows over the limit.
        QTest::newRow("5001 rows and a no-newline note, whole")
            << u"@@ -0,0 +1 @@\n"_s + lines(u"+x"_s, 5000) + u"\\ No newline at end of file\n"_s << 5001 << false
            << u",4999,+:x"_s;
        QTest::newRow("5002 rows get the notice") << u"@@ -0,0 +1 @@\n"_s + lines(u"+x"_s, 5001) << 5002 << true
                                                  << u",5000,+:x"_s;
        QTest::newRow("6000 added lines") << u"@@ -0,0 +1 @@\n"_s + lines(u"+x"_s, 6000) << 5002 << true
                                          << u",5000,+:x"_s;
    }

    void longDiffsAreCutAfterTheLimit()
    {
        QFETCH(QString, diff);
        QFETCH(int, rows);
        QFETCH(bool, cut);
        QFETCH(QString, beforeLast);
        const QList<Row> parsed = DiffText::parse(diff);
        QCOMPARE(parsed.size(), rows);
        const Row& last = parsed.constLast();
        // The notice is marked as a hunk row. The whole diffs here end in an added row, so this
        // flag tells the two outcomes apart.
        QCOMPARE(last.hunk, cut);
        if (cut) {
            QCOMPARE(last.text, u"\u2026 diff truncated"_s);
            QVERIFY(last.oldLine.isEmpty() && last.newLine.isEmpty());
            QCOMPARE(last.sign, u' ');
        }
        QCOMPARE(describe(parsed.at(parsed.size() - 2)), beforeLast);
    }

    // Removed rows and the added rows right after them are matched by position, and the longer run
    // is left with empty halves. Hunk and context rows stand on both sides.
    void pairs_data()
    {
        QTest::addColumn<QString>("diff");
        QTest::addColumn<QStringList>("pairs");
        const QString h = u"H:@@ -1 +1 @@"_s;
        const QString hh = h + u" | "_s + h;
        QTest::newRow("no rows") << QString() << QStringList();
        QTest::newRow("three removed, one added")
            << u"@@ -1 +1 @@\n-a\n-b\n-c\n+d"_s
            << QStringList{hh, u"1,,"_s + M + u":a | ,1,+:d"_s, u"2,,"_s + M + u":b | -"_s, u"3,,"_s + M + u":c | -"_s};
        QTest::newRow("one removed, three added")
            << u"@@ -1 +1 @@\n-a\n+b\n+c\n+d"_s
            << QStringList{hh, u"1,,"_s + M + u":a | ,1,+:b"_s, u"- | ,2,+:c"_s, u"- | ,3,+:d"_s};
        QTest::newRow("a lone added row") << u"@@ -1 +1 @@\n+a"_s << QStringList{hh, u"- | ,1,+:a"_s};
        // A removed row after an added one starts a new block, so the two never share a line.
        QTest::newRow("added before removed stay apart")
            << u"@@ -1 +1 @@\n+a\n-b"_s << QStringList{hh, u"- | ,1,+:a"_s, u"1,,"_s + M + u":b | -"_s};
        // "a" and "c" would match if they touched, but the context row between them ends the
        // block. That row fills both halves with both of its numbers.
        QTest::newRow("context splits blocks")
            << u"@@ -1 +1 @@\n-a\n b\n+c"_s
            << QStringList{hh, u"1,,"_s + M + u":a | -"_s, u"2,1, :b | 2,1, :b"_s, u"- | ,2,+:c"_s};
    }

    void pairs()
    {
        QFETCH(QString, diff);
        QFETCH(QStringList, pairs);
        QCOMPARE(describe(DiffText::pairs(DiffText::parse(diff))), pairs);
    }

    void theTruncationNoticeStandsOnBothSides()
    {
        const QList<Row> rows = DiffText::parse(u"@@ -0,0 +1 @@\n"_s + lines(u"+x"_s, 6000));
        const QList<DiffText::Pair> pairs = DiffText::pairs(rows);
        QCOMPARE(pairs.size(), 5002);
        // The notice pairs like any hunk row, while the 5000 added rows above it have an empty
        // left half.
        QCOMPARE(pairs.constLast().left, rows.constLast());
        QCOMPARE(pairs.constLast().right, rows.constLast());
    }

    void lineNumbers_data()
    {
        QTest::addColumn<QString>("diff");
        QTest::addColumn<QList<qint64>>("numbers"); // -1 for none
        // A context row answers with its new number, 9, not its old one, 7. The removed row has
        // only the old number 8, the added one the new number 10.
        QTest::newRow("context, removed, added and hunk")
            << u"@@ -7 +9 @@\n a\n-b\n+c"_s << QList<qint64>{-1, 9, 8, 10};
    }

    void lineNumbers()
    {
        QFETCH(QString, diff);
        QFETCH(QList<qint64>, numbers);
        QList<qint64> found;
        for (const Row& r : DiffText::parse(diff))
            found << DiffText::lineNumber(r).value_or(-1);
        QCOMPARE(found, numbers);
    }

    // Random edits of a file in a real repository: every row git's diff yields names the
    // line it shows, in the old file or in the new one.
    void rowsMatchTheFilesTheyCameFrom()
    {
        GitFixture::configureHome();
        // HOME is read after configureHome() has run, so a home set by that call is the one passed
        // on.
        LoginEnvironment::reset(Environment{{u"PATH"_s, u"/usr/bin:/bin"_s},
                                                              {u"HOME"_s, QDir::homePath()}});
        QTemporaryDir dir;
        const QString repo = GitFixture::makeRepo(dir.path());
        // A failure names its seed; QUILLMERE_TEST_SEED replays it.
        bool fixed = false;
        // The flag decides, not the value: 0 is a valid seed, while an unset or unreadable
        // variable gives a random one.
        const quint32 replay = qEnvironmentVariable("QUILLMERE_TEST_SEED").toUInt(&fixed);
        const quint32 seed = fixed ? replay : QRandomGenerator::global()->generate();
        QRandomGenerator rng(seed);
        // Few distinct lines, so that git finds matches and makes several hunks.
        auto line = [&] {
            // One line in five ends in a tab and a carriage return, which must come through the
            // parser unchanged.
            return u"line "_s + QString::number(rng.bounded(12)) + (rng.bounded(5) == 0 ? u"\t\r"_s : QString());
        };
        // Now and then without a line feed at the end; no lines is an empty file, as a
        // lone line feed would be one empty line.
        auto contents = [&](const QStringList& lines) {
            if (lines.isEmpty())
                return QByteArray();
            return (lines.join(u'\n') + (rng.bounded(4) != 0 ? u"\n"_s : QString())).toUtf8();
        };

        for (int round = 0; round < 25; ++round) {
            QStringList oldLines;
            // The upper bound is exclusive, so a file starts with 1 to 59 lines.
            for (int i = 0, n = int(rng.bounded(1, 60)); i < n; ++i)
                oldLines << line();
            GitFixture::write(repo + u"/f.txt"_s, contents(oldLines));
            // Committed before the file is written again, so that oldLines is the old side of the
            // diff.
            GitFixture::commitAll(repo, u"round"_s);

            QStringList newLines = oldLines;
            for (int edits = int(rng.bounded(1, 8)); edits > 0; --edits) {
                // May equal the size, which lets an insertion append. The other two cases then do
                // nothing, as no line stands there.
                const int at = int(rng.bounded(newLines.size() + 1));
                switch (rng.bounded(3)) {
                case 0: newLines.insert(at, line()); break;
                case 1: if (at < newLines.size()) newLines.removeAt(at); break;
                default: if (at < newLines.size()) newLines[at] = line(); break;
                }
            }
            GitFixture::write(repo + u"/f.txt"_s, contents(newLines));

            const QString diff = QCoro::waitFor(Git::diff(repo, u"main"_s, FileChange{u"f.txt"_s}));
            const QList<Row> rows = DiffText::parse(diff);
            for (const Row& r : rows) {
                // The empty piece after git's last line feed stands one past the last hunk.
                if (r.hunk || (&r == &rows.constLast() && r.sign == u' ' && r.text.isEmpty()))
                    continue;
                // Built ahead of the checks because a failing one leaves the test at once, and
                // this text is all that names the round and row.
                const QByteArray where = "seed " + QByteArray::number(seed) + ", round " + QByteArray::number(round)
                                       + ", row " + describe(r).toUtf8();
                // A context row passes through both checks, as its text must stand in both files
                // at its two numbers.
                if (r.sign != DiffText::minusSign) {
                    const int n = r.newLine.toInt();
                    // The range goes first: an empty or unreadable number turns into 0, and at(-1)
                    // would be out of bounds.
                    QVERIFY2(n >= 1 && n <= newLines.size(), where.constData());
                    QVERIFY2(newLines.at(n - 1) == r.text, where.constData());
                }
                if (r.sign != u'+') {
                    const int n = r.oldLine.toInt();
                    QVERIFY2(n >= 1 && n <= oldLines.size(), where.constData());
                    QVERIFY2(oldLines.at(n - 1) == r.text, where.constData());
                }
            }
        }
    }
};

QM_TEST(DiffTextTest)
#include "difftext.moc"
