/*
 * Checks the HTML pages built around a Mermaid diagram, a KaTeX formula or a ready HTML fragment.
 * The first test covers the string literal used to put text into a script. The others build a page
 * and compare parts of it, or cut the Mermaid options out and parse them as JSON. Together they
 * pin down which input is escaped, which goes in as it is, and how the caller's font and colours
 * reach the page.
 */
#include "TestRegistry.h"

#include "shared/text/SnippetHtml.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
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
        // The slash of `</` gets a backslash. A script reads `<\/` as the same text, but the HTML
        // parser no longer sees an end tag that would cut the script short.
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
        // The literal was put in brackets because a QJsonDocument holds an array or an object at
        // its top level, not a bare string.
        QCOMPARE(back.array().at(0).toString(), text);
    }

    // The page is compared in two parts, up to the call of mermaid.initialize and from the end of
    // its options. The options between them are left to the next test.
    void mermaidPageIsExact()
    {
        // The first value ends up as the font family of the body and the second as its text
        // colour, both visible in the expected style below.
        const SnippetHtml::Look look{u"Inter"_s, u"#e6eaf2"_s, u"#7d8ba8"_s, u"#050813"_s,
                                     u"#111a2e"_s, u"#1a2540"_s, u"#3aa8f0"_s};
        const QString page = SnippetHtml::build(WebSnippetKind::mermaid(u"A --> B & <C>"_s), true, look);
        const qsizetype options = page.indexOf(u"mermaid.initialize("_s);
        QVERIFY(options > 0);
        QCOMPARE(page.left(options),
                 u"<meta charset='utf-8'><style>html,body{margin:0;background:transparent;color:#e6eaf2;"
                 "font:14px \"Inter\",system-ui,sans-serif;overflow:hidden}</style>"
                 "<div class=\"mermaid\" style=\"display:flex;justify-content:center;padding:8px\">"
                 "A --&gt; B &amp; &lt;C&gt;</div>\n<script src=\"mermaid.min.js\"></script>\n<script>\n"_s);
        // report is defined in the script after the one that mentions it. The callbacks are arrow
        // functions, so the name is looked up when the promise settles, not when that line runs.
        // Both outcomes report, so a page showing an error sends its height as well.
        QVERIFY(page.endsWith(
            u"});\nmermaid.run().then(() => report()).catch(e => { "
            "document.body.textContent = 'Diagram error: ' + e.message; report(); });\n</script>"
            "<script>\nconst report = () => window.webkit.messageHandlers.size.postMessage("
            "document.documentElement.scrollHeight);\nnew ResizeObserver(report).observe(document.body); "
            "window.addEventListener('load', report);\n</script>"_s));
    }

    // Mermaid's own themes draw labels in the engine's serif default on grey boxes: the
    // page hands it the application's font and colours, in either appearance.
    void mermaidDrawsInTheApplicationsLook_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void mermaidDrawsInTheApplicationsLook()
    {
        QFETCH(bool, dark);
        const SnippetHtml::Look look{u"Inter"_s, dark ? u"#e6eaf2"_s : u"#1b1f27"_s, u"#6b7385"_s,
                                     dark ? u"#050813"_s : u"#fafbfc"_s, dark ? u"#111a2e"_s : u"#f1f3f6"_s,
                                     u"#e2e5ea"_s, u"#1c8fd6"_s};
        // The source contains an end tag of its own. Escaped as element text it adds nothing to
        // the count at the end of this test, which leaves three: the library, the options and the
        // height report.
        const QString page = SnippetHtml::build(WebSnippetKind::mermaid(u"graph TD\n  A[</script>] --> B"_s), dark, look);
        // 19 is the length of `mermaid.initialize(`, so from points at the opening brace. A failed
        // search gives -1 + 19 = 18, which the check below rejects.
        const qsizetype from = page.indexOf(u"mermaid.initialize("_s) + 19;
        const qsizetype to = page.indexOf(u");\nmermaid.run()"_s);
        QVERIFY(from > 19 && to > from);
        QJsonParseError error;
        const QJsonObject options =
            QJsonDocument::fromJson(page.mid(from, to - from).toUtf8(), &error).object();
        // Without this check, broken options would parse to an empty object and the later
        // comparisons would fail for a misleading reason.
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Mermaid lets themeVariables recolour its base theme, so the values below depend on this
        // one.
        QCOMPARE(options.value(u"theme"_s).toString(), u"base"_s);
        const QJsonObject variables = options.value(u"themeVariables"_s).toObject();
        QCOMPARE(variables.value(u"darkMode"_s).toBool(), dark);
        QCOMPARE(variables.value(u"fontFamily"_s).toString(), u"\"Inter\",system-ui,sans-serif"_s);
        QCOMPARE(variables.value(u"edgeLabelBackground"_s).toString(), look.backdrop);
        QCOMPARE(variables.value(u"primaryColor"_s).toString(), look.fill);
        QCOMPARE(variables.value(u"primaryTextColor"_s).toString(), look.text);
        QCOMPARE(variables.value(u"lineColor"_s).toString(), look.subtle);
        QVERIFY(!page.contains(u"apple"_s));
        // The source stays text of its element; nothing in the options can end the script.
        QCOMPARE(page.count(u"</script>"_s), 3);
    }

    // Without a family the page still never falls back to the engine's serif default.
    void pagesWithoutALookUseTheDesktopsFont()
    {
        const QString page = SnippetHtml::build(WebSnippetKind::html(u"<p>x</p>"_s), false);
        QVERIFY(page.contains(u";color:#1a1f2b;font:14px system-ui,sans-serif;"_s));
    }

    void katexPageHoldsTheLiteralTwice()
    {
        const QString page = SnippetHtml::build(WebSnippetKind::katex(u"a</b"_s), false);
        QVERIFY(page.contains(u";color:#1a1f2b;"_s));
        // The second copy is the fallback: if rendering throws, the formula's source is shown as
        // plain text in the same element.
        QVERIFY(page.contains(u"try { katex.render(\"a<\\/b\", document.getElementById('m'), "
                              "{displayMode:true, throwOnError:false}); }\ncatch (e) { "
                              "document.getElementById('m').textContent = \"a<\\/b\"; }\n</script>"_s));
        QVERIFY(page.contains(u"<link rel=\"stylesheet\" href=\"katex/katex.min.css\">\n"
                              "<script src=\"katex/katex.min.js\"></script>\n"_s));
    }

    void htmlFragmentIsInsertedUnchanged()
    {
        // The fragment is markup already. Escaping it as the diagram source is escaped would turn
        // `&amp;` into `&amp;amp;` and show the tags as text.
        const QString fragment = u"<svg><text>&amp; <b></text></svg><script>x()</script>"_s;
        const QString page = SnippetHtml::build(WebSnippetKind::html(fragment), false);
        QVERIFY(page.contains(u"<div style='padding:8px'>"_s + fragment + u"</div><script>"_s));
    }
};

QM_TEST(SnippetHtmlTest)
#include "snippethtml.moc"
