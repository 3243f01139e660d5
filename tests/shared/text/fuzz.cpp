#include "TestRegistry.h"

#include "shared/text/MarkdownParser.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

// Random and mutated Markdown must never crash, hang or lose the structure's invariants.
class MarkdownFuzzTest : public QObject {
    Q_OBJECT

    static QString randomText(QRandomGenerator& rng, int length)
    {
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
            if (QTest::currentTestFailed())
                return;
        }
    }

    void mutatedInput()
    {
        const QString seed = u"# Title\n\nSome *text* with `code`, [a link](http://x.y) and $x$.\n\n"
                             "- [ ] one\n  continued\n- [x] two\n\n1. a\n2) b\n\n> quote\n> more\n\n"
                             "| h | i |\n|---|:-:|\n| 1 | 2 |\n\n```js\nlet a = 1;\n```\n\n$$\nx^2\n$$\n\n---\n"_s;
        QRandomGenerator rng(42);
        for (int round = 0; round < 3000; ++round) {
            QString s = seed;
            const int edits = int(rng.bounded(1, 12));
            for (int e = 0; e < edits && !s.isEmpty(); ++e) {
                const int at = int(rng.bounded(s.size()));
                switch (rng.bounded(4)) {
                case 0: s.remove(at, int(rng.bounded(1, 8))); break;
                case 1: s.insert(at, randomText(rng, 1)); break;
                case 2: s.insert(at, s.mid(int(rng.bounded(s.size())), int(rng.bounded(1, 20)))); break;
                default: s[at] = QChar(char16_t(rng.bounded(0x20, 0x7F))); break;
                }
            }
            checkInvariants(s);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void pathologicalNesting()
    {
        // Deep or unbalanced delimiters stay fast: every one of these is linear-ish.
        for (const QString& s : {QString(20000, u'['), QString(20000, u'*') + u'a',
                                 u"*a _b "_s.repeated(3000), u"[a]("_s.repeated(3000),
                                 u"`"_s.repeated(5000) + u"a ``"_s.repeated(2000),
                                 u"> "_s.repeated(5000), u"- \n"_s.repeated(5000),
                                 [] {
                                     QString runs; // backtick runs of ever new lengths: none closes
                                     for (int n = 1; n < 200; ++n)
                                         runs += QString(n, u'`') + u'a';
                                     return runs.repeated(2);
                                 }(),
                                 u"<?"_s.repeated(20000) + u'>',
                                 u"<![CDATA["_s.repeated(5000) + u'>',
                                 u"<a b='"_s.repeated(10000) + u'>',
                                 u"<!A "_s.repeated(10000),
                                 u"www.a"_s.repeated(10000), u"a@"_s.repeated(10000),
                                 u"http://a"_s.repeated(10000)}) {
            QElapsedTimer t;
            t.start();
            checkInvariants(s);
            QVERIFY2(t.elapsed() < 5000, qPrintable(s.left(10)));
        }
    }
};

QM_TEST(MarkdownFuzzTest)
#include "fuzz.moc"
