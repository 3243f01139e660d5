#include "TestRegistry.h"

#include "shared/text/SnippetHtml.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

// The page text and the string literal inside it.
class SnippetHtmlTest : public QObject {
    Q_OBJECT

private slots:
    void jsString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << u"x^2"_s << u"\"x^2\""_s;
        QTest::newRow("empty") << QString() << u"\"\""_s;
        QTest::newRow("quote, backslash, end tag")
            << u"a\"b\\c</script>"_s << u"\"a\\\"b\\\\c<\\/script>\""_s;
        QTest::newRow("line feed and tab") << u"a\nb\tc"_s << u"\"a\\nb\\tc\""_s;
        QTest::newRow("non-ASCII stays") << u"α ≤ β"_s << u"\"α ≤ β\""_s;
    }

    void jsString()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        const QString result = SnippetHtml::jsString(text);
        QCOMPARE(result, literal);
        // And it reads back as the same text.
        const QJsonDocument back = QJsonDocument::fromJson((u'[' + result + u']').toUtf8());
        QCOMPARE(back.array().at(0).toString(), text);
    }

    void mermaidPageIsExact()
    {
        const QString page = SnippetHtml::build(WebSnippetKind::mermaid(u"A --> B & <C>"_s), true);
        QCOMPARE(page,
                 u"<meta charset='utf-8'><style>html,body{margin:0;background:transparent;color:#e6ebf5;"
                 "font:14px -apple-system,system-ui;overflow:hidden}</style>"
                 "<div class=\"mermaid\" style=\"display:flex;justify-content:center;padding:8px\">"
                 "A --&gt; B &amp; &lt;C&gt;</div>\n<script src=\"mermaid.min.js\"></script>\n<script>\n"
                 "mermaid.initialize({startOnLoad:false, theme:'dark', themeVariables:{primaryColor:'#19C3E6', "
                 "fontFamily:'-apple-system'}});\nmermaid.run().then(() => report()).catch(e => { "
                 "document.body.textContent = 'Diagram error: ' + e.message; report(); });\n</script>"
                 "<script>\nconst report = () => window.webkit.messageHandlers.size.postMessage("
                 "document.documentElement.scrollHeight);\nnew ResizeObserver(report).observe(document.body); "
                 "window.addEventListener('load', report);\n</script>"_s);
    }

    void katexPageHoldsTheLiteralTwice()
    {
        const QString page = SnippetHtml::build(WebSnippetKind::katex(u"a</b"_s), false);
        QVERIFY(page.contains(u";color:#1a1f2b;"_s));
        QVERIFY(page.contains(u"try { katex.render(\"a<\\/b\", document.getElementById('m'), "
                              "{displayMode:true, throwOnError:false}); }\ncatch (e) { "
                              "document.getElementById('m').textContent = \"a<\\/b\"; }\n</script>"_s));
        QVERIFY(page.contains(u"<link rel=\"stylesheet\" href=\"katex/katex.min.css\">\n"
                              "<script src=\"katex/katex.min.js\"></script>\n"_s));
    }

    void htmlFragmentIsInsertedUnchanged()
    {
        const QString fragment = u"<svg><text>&amp; <b></text></svg><script>x()</script>"_s;
        const QString page = SnippetHtml::build(WebSnippetKind::html(fragment), false);
        QVERIFY(page.contains(u"<div style='padding:8px'>"_s + fragment + u"</div><script>"_s));
    }

    void mermaidThemeFollowsAppearance()
    {
        QVERIFY(SnippetHtml::build(WebSnippetKind::mermaid(u"graph TD"_s), false)
                    .contains(u"theme:'neutral'"_s));
        QVERIFY(SnippetHtml::build(WebSnippetKind::mermaid(u"graph TD"_s), true)
                    .contains(u"theme:'dark'"_s));
    }
};

QM_TEST(SnippetHtmlTest)
#include "snippethtml.moc"
