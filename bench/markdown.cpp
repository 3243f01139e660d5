/*
 * Times the syntax highlighter and the Markdown parser on texts of exactly 60,000 characters, made
 * by repeating a short sample. Highlighting runs once per language, with the text taken from the
 * slot's data rows; the reply is parsed into blocks, and its paragraphs then go through the inline
 * parser. The texts are built before the measured part. Results are dropped unchecked, so the
 * figures tell how long the work took and not whether it was right.
 */
#include "shared/text/MarkdownParser.h"
#include "shared/text/SyntaxHighlighter.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The unit must not be empty, or the loop would not end. The cut may fall inside a token: the CSS
// sample has 51 characters, so 1177 copies make 60,027 and the text ends in "col".
QString sixtyThousand(const QString& unit)
{
    QString s;
    while (s.size() < 60000)
        s += unit;
    return s.left(60000);
}

// Mixes line and block comments, a template string with embedded expressions, both kinds of
// quotes, keywords and numbers, so that no single token kind decides the figure.
const QString kScript =
    u"// Fetches the user's projects and renders them.\n"
    u"import { render } from './view.js';\n"
    u"/* A block comment\n   over two lines */\n"
    u"export async function load(id, options = {}) {\n"
    u"  const url = `https://example.com/api/${id}?limit=${options.limit ?? 50}`;\n"
    u"  let tries = 0;\n"
    u"  while (tries < 3) {\n"
    u"    try { return render(await fetch(url).then(r => r.json()), 'list'); }\n"
    u"    catch (e) { tries += 1; console.warn(\"retry\", tries, e.message); }\n"
    u"  }\n"
    u"  return null; // gave up after 3.5 seconds\n"
    u"}\n\n"_s;

} // namespace

class MarkdownBench : public QObject {
    Q_OBJECT

private slots:
    void highlightSixtyThousandCharacters_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("js") << u"js"_s << sixtyThousand(kScript);
        QTest::newRow("json") << u"json"_s
                              << sixtyThousand(u"{\"name\": \"quill\", \"count\": 12.5, \"ok\": true, \"tags\": [\"a\", null]},\n"_s);
        QTest::newRow("python") << u"python"_s
                                << sixtyThousand(u"def f(x):  # doubles\n    return x * 2 if x is not None else \"none\"\n"_s);
        QTest::newRow("css") << u"css"_s
                             << sixtyThousand(u"a:hover, .card > p { color: #fff; margin: 0 4px; }\n"_s);
    }

    void highlightSixtyThousandCharacters()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QBENCHMARK {
            const SyntaxHighlighter::Result r = SyntaxHighlighter::highlight(text, language);
            Q_UNUSED(r);
        }
    }

    void parseAndStyleAReply()
    {
        const QString reply = sixtyThousand(
            u"## Changes\n\nI updated `src/main.cpp` so that **every** request is *retried* up to 3 times; see "
            u"[the docs](https://example.com/docs) or www.example.com.\n\n- [x] retry\n- [ ] backoff\n\n"
            u"```cpp\nint main() { return run(); }\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"_s);
        // The temporary list of blocks lives until the loop ends, so the paragraph pointers stay
        // valid. Blocks of other kinds give null and are parsed without an inline pass here.
        QBENCHMARK {
            for (const MarkdownBlock& b : MarkdownParser::parse(reply)) {
                if (const auto* p = b.as<MarkdownBlock::Paragraph>())
                    MarkdownParser::inlineRuns(p->text);
            }
        }
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    MarkdownBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "markdown.moc"
