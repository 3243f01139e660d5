/*
 * Feeds generated Markdown to the parser in three ways: random strings of syntax pieces, random
 * edits of a valid document, and repeated units that stress nesting and unclosed openers. All
 * three go through checkInvariants, which parses the text as blocks and as inline runs and checks
 * the results. The last test also times that call at three sizes and judges how the cost grows.
 * The generators have fixed seeds, so a failing round comes back on the next run.
 */
#include "TestRegistry.h"

#include "shared/text/MarkdownParser.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>
#include <limits>

#include <time.h>

using namespace Qt::StringLiterals;

// Random and mutated Markdown must never crash, hang or lose the structure's invariants.
class MarkdownFuzzTest : public QObject {
    Q_OBJECT

    static QString randomText(QRandomGenerator& rng, int length)
    {
        // Markers are whole pieces because random single letters would rarely form them. Lone
        // surrogates, a null character, a combining accent and a non-ASCII digit are among them.
        // Adding or moving a piece changes the texts that the fixed seeds produce.
        static const QStringList pieces = {
            u"#"_s, u"# "_s, u"```"_s, u"~~~"_s, u"$$"_s,
            u"\\["_s, u"\\]"_s, u">"_s, u"|"_s, u"|-|"_s,
            u"- "_s, u"* "_s, u"1. "_s, u"[ ] "_s, u"[x] "_s,
            u"  "_s, u"\t"_s, u"\n"_s, u"\r\n"_s, u"\n\n"_s,
            u"*"_s, u"_"_s, u"~"_s, u"`"_s, u"["_s,
            u"]"_s, u"("_s, u")"_s, u"!["_s, u"<"_s,
            u">"_s, u"&"_s, u"&amp;"_s, u"&#x"_s, u";"_s,
            u"\\"_s, u"www."_s, u"http://"_s, u"@"_s, u"."_s,
            u"word"_s, u"ü"_s, u"😀"_s, u"\u0301"_s, u"٣"_s,
            QString(QChar(0xD800)), QString(QChar(0xDC00)), QString(QChar(0)), u"<!--"_s, u"-->"_s,
        };
        QString s;
        for (int i = 0; i < length; ++i)
            s += pieces[rng.bounded(pieces.size())];
        return s;
    }

    // Counts the calling thread alone, so work a parser handed to another thread would not show.
    // The seconds are widened before the multiplication, which could overflow a 32-bit type.
    static qint64 threadNanoseconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    // A failed QVERIFY returns from this function only, so callers have to ask
    // QTest::currentTestFailed() before they go on. Just the blocks in the returned list are
    // checked, not what lies inside them.
    static void checkInvariants(const QString& text)
    {
        const QList<MarkdownBlock> blocks = MarkdownParser::parse(text);
        for (const MarkdownBlock& b : blocks) {
            if (const auto* h = b.as<MarkdownBlock::Heading>())
                QVERIFY(h->level >= 1 && h->level <= 6);
            if (const auto* p = b.as<MarkdownBlock::Paragraph>())
                QVERIFY(!p->text.isEmpty());
            if (const auto* l = b.as<MarkdownBlock::List>())
                QVERIFY(!l->items.isEmpty());
        }
        // The inline parser gets the text whole, block markers included, and then its first 200
        // UTF-16 units. The cut can fall inside a delimiter, a link or a surrogate pair, which
        // gives one more unfinished input.
        for (const QString& piece : {text, text.left(200)}) {
            const QList<InlineRun> runs = MarkdownParser::inlineRuns(piece);
            for (const InlineRun& r : runs)
                QVERIFY(!r.text.isEmpty());
        }
    }

private slots:
    void randomInput()
    {
        QRandomGenerator rng(20261216);
        for (int round = 0; round < 3000; ++round) {
            checkInvariants(randomText(rng, int(rng.bounded(1, 80))));
            // Stops at the first failing round; otherwise the loop would carry on and report
            // further failures.
            if (QTest::currentTestFailed())
                return;
        }
    }

    void mutatedInput()
    {
        // Holds headings, inline styles, task and numbered lists, a quote, a table, fenced code
        // and display math, so that small edits land on the borders between valid structures.
        const QString seed = u"# Title\n\nSome *text* with `code`, [a link](http://x.y) and $x$.\n\n"
                             "- [ ] one\n  continued\n- [x] two\n\n1. a\n2) b\n\n> quote\n> more\n\n"
                             "| h | i |\n|---|:-:|\n| 1 | 2 |\n\n```js\nlet a = 1;\n```\n\n$$\nx^2\n$$\n\n---\n"_s;
        QRandomGenerator rng(42);
        for (int round = 0; round < 3000; ++round) {
            QString s = seed;
            const int edits = int(rng.bounded(1, 12));
            // An empty string has no position to edit. Eleven edits removing seven characters each
            // take at most 77, fewer than the seed has, so the check matters only if the seed is
            // shortened.
            for (int e = 0; e < edits && !s.isEmpty(); ++e) {
                const int at = int(rng.bounded(s.size()));
                switch (rng.bounded(4)) {
                case 0: s.remove(at, int(rng.bounded(1, 8))); break;
                case 1: s.insert(at, randomText(rng, 1)); break;
                // Copies up to 19 characters from elsewhere in the text, which duplicates markers
                // or puts them out of place. mid() makes its own string, so the insertion does not
                // disturb the source.
                case 2: s.insert(at, s.mid(int(rng.bounded(s.size())), int(rng.bounded(1, 20)))); break;
                // The upper bound is exclusive: the new character is printable ASCII, 0x20 to
                // 0x7E.
                default: s[at] = QChar(char16_t(rng.bounded(0x20, 0x7F))); break;
                }
            }
            checkInvariants(s);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void pathologicalNesting_data()
    {
        // Each input at a scale: `n` times a unit of the pathology.
        QTest::addColumn<std::function<QString(int)>>("input");
        QTest::addColumn<int>("n");
        // A row stores the function, not a text, because the test builds the input at n, 2n and
        // 4n.
        const auto row = [](const char* name, int n, std::function<QString(int)> input) {
            QTest::newRow(name) << std::move(input) << n;
        };
        row("open brackets", 20000, [](int n) { return QString(n, u'['); });
        row("open emphasis", 20000, [](int n) { return QString(n, u'*') + u'a'; });
        row("alternating emphasis", 3000, [](int n) { return u"*a _b "_s.repeated(n); });
        row("links never closed", 3000, [](int n) { return u"[a]("_s.repeated(n); });
        row("code spans", 2000, [](int n) { return u"`"_s.repeated(5 * n / 2) + u"a ``"_s.repeated(n); });
        row("quotes", 5000, [](int n) { return u"> "_s.repeated(n); });
        row("list items", 5000, [](int n) { return u"- \n"_s.repeated(n); });
        // One copy has runs of 1 to 199 backticks, each followed by a letter: 19,900 backticks and
        // 199 letters, 20,099 characters. That is why n is only 2; the largest input, eight
        // copies, has 160,792.
        row("backtick runs that never close", 2, [](int n) {
            QString runs; // of ever new lengths
            for (int k = 1; k < 200; ++k)
                runs += QString(k, u'`') + u'a';
            return runs.repeated(n);
        });
        row("processing instructions", 20000, [](int n) { return u"<?"_s.repeated(n) + u'>'; });
        // The final ">" is there but no "]]>", so merely finding a ">" does not show that a
        // section is complete.
        row("CDATA", 5000, [](int n) { return u"<![CDATA["_s.repeated(n) + u'>'; });
        row("attributes", 10000, [](int n) { return u"<a b='"_s.repeated(n) + u'>'; });
        row("declarations", 10000, [](int n) { return u"<!A "_s.repeated(n); });
        row("www autolinks", 10000, [](int n) { return u"www.a"_s.repeated(n); });
        row("mail autolinks", 10000, [](int n) { return u"a@"_s.repeated(n); });
        row("URL autolinks", 10000, [](int n) { return u"http://a"_s.repeated(n); });
    }

    // Deep or unbalanced delimiters stay linear-ish: each doubling of the input about
    // doubles the processor time, where a quadratic scan would quadruple it. One of the two
    // doublings may cost more once (the regular expressions change gear on long subjects),
    // not both. Measured in this thread's own processor time, the least of a few tries, so
    // that neither the machine's speed nor its load decides.
    void pathologicalNesting()
    {
        QFETCH(std::function<QString(int)>, input);
        QFETCH(int, n);
        const auto cost = [](const QString& text) {
            qint64 least = std::numeric_limits<qint64>::max();
            for (int i = 0; i < 3; ++i) {
                const qint64 before = threadNanoseconds();
                checkInvariants(text);
                least = std::min(least, threadNanoseconds() - before);
            }
            // Keeps a zero reading from becoming a divisor in the ratios below.
            return std::max<qint64>(least, 1);
        };
        QList<qint64> costs;
        QStringList figures;
        for (const int scale : {1, 2, 4}) {
            const QString text = input(scale * n);
            costs.append(cost(text));
            // The check inside cost() cannot end this function, so its failure is picked up here
            // before the figures are used.
            QVERIFY(!QTest::currentTestFailed());
            figures.append(u"%1 characters %2 µs"_s.arg(text.size()).arg(costs.last() / 1000));
        }
        // Costs of 10, 45 and 90 ms give ratios of 4.5 and 2, and the 2 passes. Quadratic costs of
        // 10, 40 and 160 ms give 4 twice and fail. The limit of 3 lies midway between doubling and
        // quadrupling.
        const double gentler = std::min(double(costs[1]) / double(costs[0]), double(costs[2]) / double(costs[1]));
        QVERIFY2(gentler < 3, qPrintable(figures.join(u", "_s)));
    }
};

QM_TEST(MarkdownFuzzTest)
#include "fuzz.moc"
