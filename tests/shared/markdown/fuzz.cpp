/*
 * Feeds generated Markdown to the block parser and the inline parser and checks what they return.
 * Each of the three tests builds its strings in its own way, as a random mix of tokens, a damaged
 * valid document or long runs of one delimiter, and passes them to checkInvariants. The random
 * generators have fixed seeds, so a run that fails can be repeated. A failed check in the helper
 * returns only from the helper, which is why the random loops ask QTest afterwards whether to go
 * on.
 */
#include "TestRegistry.h"

#include "shared/markdown/MarkdownParser.h"

#include <QRandomGenerator>
#include <QTest>

// Random and mutated Markdown must never crash, hang or lose the structure's invariants.
class MarkdownFuzzTest : public QObject {
    Q_OBJECT

    static QString randomText(QRandomGenerator& rng, int length)
    {
        // Whole tokens are drawn rather than single characters, so that openers and closers meet
        // often. The last rows add a character of two UTF-16 units, a combining mark, halves of a
        // surrogate pair standing alone and a NUL.
        static const QStringList pieces = {
            QStringLiteral("#"), QStringLiteral("# "), QStringLiteral("```"), QStringLiteral("~~~"), QStringLiteral("$$"),
            QStringLiteral("\\["), QStringLiteral("\\]"), QStringLiteral(">"), QStringLiteral("|"), QStringLiteral("|-|"),
            QStringLiteral("- "), QStringLiteral("* "), QStringLiteral("1. "), QStringLiteral("[ ] "), QStringLiteral("[x] "),
            QStringLiteral("  "), QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\n\n"),
            QStringLiteral("*"), QStringLiteral("_"), QStringLiteral("~"), QStringLiteral("`"), QStringLiteral("["),
            QStringLiteral("]"), QStringLiteral("("), QStringLiteral(")"), QStringLiteral("!["), QStringLiteral("<"),
            QStringLiteral(">"), QStringLiteral("&"), QStringLiteral("&amp;"), QStringLiteral("&#x"), QStringLiteral(";"),
            QStringLiteral("\\"), QStringLiteral("www."), QStringLiteral("http://"), QStringLiteral("@"), QStringLiteral("."),
            QStringLiteral("word"), QStringLiteral("ü"), QStringLiteral("😀"), QStringLiteral("\u0301"), QStringLiteral("٣"),
            QString(QChar(0xD800)), QString(QChar(0xDC00)), QString(QChar(0)), QStringLiteral("<!--"), QStringLiteral("-->"),
        };
        // The length counts pieces, not characters: three pieces such as "# ", "word" and "\r\n"
        // make eight characters.
        QString s;
        for (int i = 0; i < length; ++i)
            s += pieces[rng.bounded(pieces.size())];
        return s;
    }

    static void checkInvariants(const QString& text)
    {
        const QList<MarkdownBlock> blocks = MarkdownParser::parse(text);
        // Only the top-level blocks are looked at, and as() gives null for a block of another
        // kind, so the kinds not named here pass unchecked.
        for (const MarkdownBlock& b : blocks) {
            if (const auto* h = b.as<MarkdownBlock::Heading>())
                QVERIFY(h->level >= 1 && h->level <= 6);
            if (const auto* p = b.as<MarkdownBlock::Paragraph>())
                QVERIFY(!p->text.isEmpty());
            if (const auto* l = b.as<MarkdownBlock::List>())
                QVERIFY(!l->items.isEmpty());
        }
        // The inline parser gets the raw text, line breaks included, and a prefix whose cut may
        // fall inside a delimiter or a surrogate pair.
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
            // Without this the loop would go on after a failure and bury the first report under
            // later ones.
            if (QTest::currentTestFailed())
                return;
        }
    }

    void mutatedInput()
    {
        // One sample of many constructs, so that a few edits leave a text which is still nearly
        // valid, a state the random mix seldom reaches.
        const QString seed = QStringLiteral(
            "# Title\n\nSome *text* with `code`, [a link](http://x.y) and $x$.\n\n"
            "- [ ] one\n  continued\n- [x] two\n\n1. a\n2) b\n\n> quote\n> more\n\n"
            "| h | i |\n|---|:-:|\n| 1 | 2 |\n\n```js\nlet a = 1;\n```\n\n$$\nx^2\n$$\n\n---\n");
        QRandomGenerator rng(42);
        for (int round = 0; round < 3000; ++round) {
            QString s = seed;
            const int edits = int(rng.bounded(1, 12));
            // Removals can empty the text, and an empty one has no position to draw.
            for (int e = 0; e < edits && !s.isEmpty(); ++e) {
                // Between 0 and size - 1, so the overwrite below stays within the text; a removal
                // reaching past the end stops there.
                const int at = int(rng.bounded(s.size()));
                switch (rng.bounded(4)) {
                case 0: s.remove(at, int(rng.bounded(1, 8))); break;
                case 1: s.insert(at, randomText(rng, 1)); break;
                case 2: s.insert(at, s.mid(int(rng.bounded(s.size())), int(rng.bounded(1, 20)))); break;
                // Printable ASCII, 0x20 to 0x7E, as the upper bound is excluded.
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
        for (const QString& s : {QString(20000, QLatin1Char('[')), QString(20000, QLatin1Char('*')) + QLatin1Char('a'),
                                 QStringLiteral("*a _b ").repeated(3000), QStringLiteral("[a](").repeated(3000),
                                 QStringLiteral("`").repeated(5000) + QStringLiteral("a ``").repeated(2000),
                                 QStringLiteral("> ").repeated(5000), QStringLiteral("- \n").repeated(5000),
                                 [] {
                                     QString runs; // backtick runs of ever new lengths: none closes
                                     for (int n = 1; n < 200; ++n)
                                         runs += QString(n, QLatin1Char('`')) + QLatin1Char('a');
                                     // One copy has runs of 1 to 199 backticks, 20099 characters
                                     // in all. The second repeats each length, so the run equal to
                                     // a given one lies a whole copy further on.
                                     return runs.repeated(2);
                                 }(),
                                 QStringLiteral("<?").repeated(20000) + QLatin1Char('>'),
                                 QStringLiteral("<![CDATA[").repeated(5000) + QLatin1Char('>'),
                                 QStringLiteral("<a b='").repeated(10000) + QLatin1Char('>'),
                                 QStringLiteral("<!A ").repeated(10000),
                                 QStringLiteral("www.a").repeated(10000), QStringLiteral("a@").repeated(10000),
                                 QStringLiteral("http://a").repeated(10000)}) {
            QElapsedTimer t;
            t.start();
            checkInvariants(s);
            // The time covers the block parse and both inline parses. The message shows ten
            // characters, enough to tell the input, since the strings run to 80000.
            QVERIFY2(t.elapsed() < 5000, qPrintable(s.left(10)));
        }
    }
};

QM_TEST(MarkdownFuzzTest)
#include "fuzz.moc"
