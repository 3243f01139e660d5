#include "TestRegistry.h"

#include "shared/text/InlineMarkdown.h"
#include "shared/text/InlineMath.h"
#include "shared/text/MarkdownParser.h"
#include "shared/text/SyntaxHighlighter.h"

#include <QTest>

#include <ctime>
#include <malloc.h>
#include <limits>

using namespace Qt::StringLiterals;

// Inputs an agent or a previewed file can hand the parsers on the GUI thread: deep
// nesting, openers that never close, long runs of one character. Each must return,
// and four times the input may take only about four times the time: a recursion on
// nesting would crash, a rescan per opener would show as a ratio near sixteen.
class AdversarialInputTest : public QObject {
    Q_OBJECT

    static void parseWith(const QString& parser, const QString& text)
    {
        if (parser == u"inline"_s)
            InlineMarkdown::parse(text);
        else if (parser == u"math"_s)
            InlineMath::split(text);
        else if (parser == u"blocks"_s)
            MarkdownParser::parse(text);
        else if (parser.startsWith(u"highlight "_s))
            SyntaxHighlighter::highlight(text, parser.mid(10));
        else
            QFAIL("no such parser");
    }

    static qint64 threadTime()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

private slots:
    void initTestCase()
    {
        // Memory a parse frees stays with the process, so that the times count the
        // parser's work, not the system's taking pages back and handing them out again
        // (which a virtual machine makes slow, and which depends on what else is in use).
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    }

    void fourTimesTheInputTakesAboutFourTimesTheTime_data()
    {
        // The input is open×k + middle + close×k, timed at k = n/2 and k = 2n.
        QTest::addColumn<QString>("parser");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("close");
        QTest::addColumn<int>("n");

        QTest::newRow("inline: emphasis 10^5 deep") << u"inline"_s << u"*"_s << u"a"_s << u"*"_s << 100000;
        QTest::newRow("inline: strong emphasis deep") << u"inline"_s << u"__"_s << u"a"_s << u"__"_s << 50000;
        QTest::newRow("inline: emphasis inside links, deep") << u"inline"_s << u"*["_s << u"a"_s << u"](b)*"_s << 20000;
        QTest::newRow("inline: links under open brackets") << u"inline"_s << u"["_s << QString() << u"[a](b)"_s << 20000;
        QTest::newRow("inline: unclosed brackets") << u"inline"_s << u"["_s << QString() << QString() << 100000;
        QTest::newRow("inline: unclosed images") << u"inline"_s << u"!["_s << QString() << QString() << 50000;
        QTest::newRow("inline: unclosed link targets") << u"inline"_s << u"[a]("_s << QString() << QString() << 25000;
        QTest::newRow("inline: unclosed code spans") << u"inline"_s << u"`a"_s << QString() << QString() << 50000;
        QTest::newRow("inline: unclosed emphasis") << u"inline"_s << u"*a _b "_s << QString() << QString() << 20000;
        QTest::newRow("inline: unclosed strikethrough") << u"inline"_s << u"~a "_s << QString() << QString() << 30000;
        QTest::newRow("inline: unclosed tags") << u"inline"_s << u"<a b='"_s << QString() << QString() << 20000;
        QTest::newRow("inline: unclosed comments") << u"inline"_s << u"<!--"_s << QString() << QString() << 25000;
        QTest::newRow("inline: unclosed entities") << u"inline"_s << u"&#x"_s << QString() << QString() << 30000;
        QTest::newRow("inline: backslashes") << u"inline"_s << u"\\"_s << QString() << QString() << 500000;
        QTest::newRow("inline: mail addresses") << u"inline"_s << u"a@b.co "_s << QString() << QString() << 20000;
        QTest::newRow("inline: web address closing parentheses")
            << u"inline"_s << QString() << u"www.a.b"_s << u")"_s << 100000;
        QTest::newRow("inline: web addresses") << u"inline"_s << u"www.a.b "_s << QString() << QString() << 20000;
        QTest::newRow("math: unclosed parentheses") << u"math"_s << u"\\("_s << QString() << QString() << 50000;
        QTest::newRow("math: dollars before numbers") << u"math"_s << u"$1 "_s << QString() << QString() << 30000;
        QTest::newRow("math: backslashes") << u"math"_s << u"\\"_s << QString() << QString() << 200000;
        QTest::newRow("blocks: unclosed display math") << u"blocks"_s << u"$$\n"_s << u"a\n"_s << QString() << 50000;
        QTest::newRow("blocks: quotes") << u"blocks"_s << u"> "_s << u"a\n"_s << u"> b\n"_s << 30000;
        QTest::newRow("blocks: list continuations") << u"blocks"_s << u"- a\n  b\n"_s << QString() << QString() << 30000;
        // The highlighter reads at most its first 60,000 characters.
        QTest::newRow("highlight: unclosed block comments") << u"highlight js"_s << u"/*"_s << QString() << QString() << 14000;
        QTest::newRow("highlight: unclosed markup comments") << u"highlight html"_s << u"<!--"_s << QString() << QString() << 7000;
        QTest::newRow("highlight: one long word") << u"highlight css"_s << u"a"_s << QString() << QString() << 28000;
        QTest::newRow("highlight: backslashes") << u"highlight js"_s << u"\\"_s << QString() << QString() << 28000;
        QTest::newRow("highlight: keys without colons") << u"highlight json"_s << u"\"a\" "_s << QString() << QString() << 7000;
    }

    void fourTimesTheInputTakesAboutFourTimesTheTime()
    {
        QFETCH(QString, parser);
        QFETCH(QString, open);
        QFETCH(QString, middle);
        QFETCH(QString, close);
        QFETCH(int, n);
        const auto input = [&](int count) { return open.repeated(count) + middle + close.repeated(count); };
        // Four times the input, not two: the margin between a linear four and a quadratic
        // sixteen holds what caches and allocation add on a larger input.
        const QString small = input(n / 2), large = input(2 * n);
        // Processor time of this thread, which a loaded machine's waits leave out. The
        // larger input goes first, so that neither size pays for the memory the process
        // first takes from the system; then the best of three of each.
        parseWith(parser, large);
        qint64 smallTime = std::numeric_limits<qint64>::max(), largeTime = smallTime;
        for (int round = 0; round < 3; ++round) {
            qint64 before = threadTime();
            parseWith(parser, small);
            smallTime = std::min(smallTime, threadTime() - before);
            before = threadTime();
            parseWith(parser, large);
            largeTime = std::min(largeTime, threadTime() - before);
        }
        // Below a quarter of a millisecond the clock says more about the machine than the parser.
        constexpr qint64 floor = 250000;
        const double ratio = double(std::max(largeTime, floor)) / double(std::max(smallTime, floor));
        QVERIFY2(ratio < 8.0, qPrintable(u"%1 ms, then %2 ms"_s.arg(smallTime / 1e6).arg(largeTime / 1e6)));
    }
};

QM_TEST(AdversarialInputTest)
#include "adversarial.moc"
