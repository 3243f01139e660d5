#include "shared/text/MarkdownParser.h"
#include "shared/text/SyntaxHighlighter.h"

#include <QCoreApplication>
#include <QTest>

namespace {

QString sixtyThousand(const QString& unit)
{
    QString s;
    while (s.size() < 60000)
        s += unit;
    return s.left(60000);
}

const QString kScript = QStringLiteral(
    "// Fetches the user's projects and renders them.\n"
    "import { render } from './view.js';\n"
    "/* A block comment\n   over two lines */\n"
    "export async function load(id, options = {}) {\n"
    "  const url = `https://example.com/api/${id}?limit=${options.limit ?? 50}`;\n"
    "  let tries = 0;\n"
    "  while (tries < 3) {\n"
    "    try { return render(await fetch(url).then(r => r.json()), 'list'); }\n"
    "    catch (e) { tries += 1; console.warn(\"retry\", tries, e.message); }\n"
    "  }\n"
    "  return null; // gave up after 3.5 seconds\n"
    "}\n\n");

} // namespace

class MarkdownBench : public QObject {
    Q_OBJECT

private slots:
    void highlightSixtyThousandCharacters_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("js") << QStringLiteral("js") << sixtyThousand(kScript);
        QTest::newRow("json") << QStringLiteral("json")
                              << sixtyThousand(QStringLiteral("{\"name\": \"quill\", \"count\": 12.5, \"ok\": true, \"tags\": [\"a\", null]},\n"));
        QTest::newRow("python") << QStringLiteral("python")
                                << sixtyThousand(QStringLiteral("def f(x):  # doubles\n    return x * 2 if x is not None else \"none\"\n"));
        QTest::newRow("css") << QStringLiteral("css")
                             << sixtyThousand(QStringLiteral("a:hover, .card > p { color: #fff; margin: 0 4px; }\n"));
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
        const QString reply = sixtyThousand(QStringLiteral(
            "## Changes\n\nI updated `src/main.cpp` so that **every** request is *retried* up to 3 times; see "
            "[the docs](https://example.com/docs) or www.example.com.\n\n- [x] retry\n- [ ] backoff\n\n"
            "```cpp\nint main() { return run(); }\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"));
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
