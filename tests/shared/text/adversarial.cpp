#include "TestRegistry.h"

#include "shared/text/InlineMarkdown.h"
#include "shared/text/InlineMath.h"
#include "shared/text/MarkdownParser.h"
#include "shared/text/SyntaxHighlighter.h"

#include <QElapsedTimer>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

// Inputs an agent or a previewed file can hand the parsers on the GUI thread: deep
// nesting, openers that never close, long runs of one character. Each must return,
// and twice the input may take only about twice the time: a recursion on nesting
// would crash, a rescan per opener would show as a ratio near four.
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

    // The best of three: a loaded machine stretches single runs.
    static qint64 bestTime(const QString& parser, const QString& text)
    {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer timer;
            timer.start();
            parseWith(parser, text);
            best = std::min(best, timer.nsecsElapsed());
        }
        return best;
    }

private slots:
    void twiceTheInputTakesAboutTwiceTheTime_data()
    {
        // The input is open×n + middle + close×n, timed at n and 2n.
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

    void twiceTheInputTakesAboutTwiceTheTime()
    {
        QFETCH(QString, parser);
        QFETCH(QString, open);
        QFETCH(QString, middle);
        QFETCH(QString, close);
        QFETCH(int, n);
        const auto input = [&](int count) { return open.repeated(count) + middle + close.repeated(count); };
        const qint64 once = bestTime(parser, input(n));
        const qint64 twice = bestTime(parser, input(2 * n));
        // Below a millisecond the clock says more about the machine than the parser.
        const double ratio = double(std::max<qint64>(twice, 1000000)) / double(std::max<qint64>(once, 1000000));
        QVERIFY2(ratio < 3.0, qPrintable(u"%1 ms, then %2 ms"_s.arg(once / 1e6).arg(twice / 1e6)));
    }
};

QM_TEST(AdversarialInputTest)
#include "adversarial.moc"
