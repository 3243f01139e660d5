/*
 * Checks the text of generated snippet pages and the rule that turns a page's reported size into a
 * height. The page checks compare built strings and load nothing into a web engine, so they pin
 * escaping, colours and markup but not drawing. The height checks hand values straight to a
 * coordinator and watch its signal. Qt Test pairs each function with the rows of its _data
 * partner, and no test depends on another's state.
 */
#include "TestRegistry.h"

#include "shared/websnippet/WebSnippetCoordinator.h"
#include "shared/websnippet/WebSnippetPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// The page text, the string literal and the height rule: pure functions.
class PageTest : public QObject {
    Q_OBJECT

private slots:
    void jsString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << QStringLiteral("x^2") << QStringLiteral("\"x^2\"");
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
        // Both the quote and the backslash gain a backslash, and "</" becomes "<\/": a literal
        // "</script>" inside a script element would end it early, while JavaScript reads "\/" as a
        // plain slash.
        QTest::newRow("quote, backslash, end tag")
            << QStringLiteral("a\"b\\c</script>") << QStringLiteral("\"a\\\"b\\\\c<\\/script>\"");
        QTest::newRow("line feed and tab") << QStringLiteral("a\nb\tc") << QStringLiteral("\"a\\nb\\tc\"");
        QTest::newRow("non-ASCII stays") << QStringLiteral("α ≤ β") << QStringLiteral("\"α ≤ β\"");
    }

    void jsString()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        const QString result = WebSnippetPage::jsString(text);
        QCOMPARE(result, literal);
        // And it reads back as the same text.
        const QJsonDocument back = QJsonDocument::fromJson(('[' + result + ']').toUtf8());
        // The literal was parsed as the only element of an array. The "empty" row passes a null
        // QString and gets back an empty one, which QCOMPARE treats as equal.
        QCOMPARE(back.array().at(0).toString(), text);
    }

    // The whole page is compared, so any change to its markup, even a space or line break, must be
    // repeated here.
    void mermaidPageIsExact()
    {
        const QString page = WebSnippetPage::build(WebSnippetKind::mermaid(QStringLiteral("A --> B & <C>")), true);
        QCOMPARE(page,
                 QStringLiteral(
                     "<meta charset='utf-8'><style>html,body{margin:0;background:transparent;color:#e6ebf5;"
                     "font:14px -apple-system,system-ui;overflow:hidden}</style>"
                     "<div class=\"mermaid\" style=\"display:flex;justify-content:center;padding:8px\">"
                     "A --&gt; B &amp; &lt;C&gt;</div>\n<script src=\"mermaid.min.js\"></script>\n<script>\n"
                     "mermaid.initialize({startOnLoad:false, theme:'dark', themeVariables:{primaryColor:'#19C3E6', "
                     "fontFamily:'-apple-system'}});\nmermaid.run().then(() => report()).catch(e => { "
                     "document.body.textContent = 'Diagram error: ' + e.message; report(); });\n</script>"
                     "<script>\nconst report = () => window.webkit.messageHandlers.size.postMessage("
                     "document.documentElement.scrollHeight);\nnew ResizeObserver(report).observe(document.body); "
                     "window.addEventListener('load', report);\n</script>"));
    }

    // The formula goes once into the render call and once into the fallback that shows it as text,
    // and both need the same escaping: "a</b" becomes "a<\/b" in each.
    void katexPageHoldsTheLiteralTwice()
    {
        const QString page = WebSnippetPage::build(WebSnippetKind::katex(QStringLiteral("a</b")), false);
        QVERIFY(page.contains(QLatin1String(";color:#1a1f2b;")));
        QVERIFY(page.contains(QLatin1String("try { katex.render(\"a<\\/b\", document.getElementById('m'), "
                                            "{displayMode:true, throwOnError:false}); }\ncatch (e) { "
                                            "document.getElementById('m').textContent = \"a<\\/b\"; }\n</script>")));
        QVERIFY(page.contains(QLatin1String("<link rel=\"stylesheet\" href=\"katex/katex.min.css\">\n"
                                            "<script src=\"katex/katex.min.js\"></script>\n")));
    }

    void htmlFragmentIsInsertedUnchanged()
    {
        // The fragment already holds an entity, an unclosed tag and a script. Escaping it again
        // would turn "&amp;" into "&amp;amp;", and tidying would close the <b>; either fails the
        // match.
        const QString fragment = QStringLiteral("<svg><text>&amp; <b></text></svg><script>x()</script>");
        const QString page = WebSnippetPage::build(WebSnippetKind::html(fragment), false);
        QVERIFY(page.contains(QStringLiteral("<div style='padding:8px'>") + fragment + QStringLiteral("</div><script>")));
    }

    void mermaidThemeFollowsAppearance()
    {
        QVERIFY(WebSnippetPage::build(WebSnippetKind::mermaid(QStringLiteral("graph TD")), false)
                    .contains(QLatin1String("theme:'neutral'")));
        QVERIFY(WebSnippetPage::build(WebSnippetKind::mermaid(QStringLiteral("graph TD")), true)
                    .contains(QLatin1String("theme:'dark'")));
    }

    void sizeBodies_data()
    {
        QTest::addColumn<QVariant>("body");
        QTest::addColumn<double>("height"); // -1: ignored
        QTest::newRow("ordinary") << QVariant(312.5) << 312.5;
        QTest::newRow("integer") << QVariant(100) << 100.0;
        QTest::newRow("too tall") << QVariant(5000.0) << 2000.0;
        QTest::newRow("too short") << QVariant(3.0) << 24.0;
        QTest::newRow("negative") << QVariant(-8.0) << 24.0;
        // JSON has no number for NaN or the infinities, so these rows carry them as strings.
        QTest::newRow("NaN as sent") << QVariant(QStringLiteral("NaN")) << 24.0;
        QTest::newRow("NaN as number") << QVariant(std::nan("")) << 24.0;
        QTest::newRow("infinity") << QVariant(QStringLiteral("Infinity")) << 2000.0;
        QTest::newRow("minus infinity") << QVariant(QStringLiteral("-Infinity")) << 24.0;
        // QVariant could convert this text to 500 and the bool below to 1, so the expected silence
        // depends on checking the type before converting.
        QTest::newRow("text") << QVariant(QStringLiteral("500")) << -1.0;
        QTest::newRow("bool") << QVariant(true) << -1.0;
        QTest::newRow("null") << QVariant() << -1.0;
    }

    void sizeBodies()
    {
        QFETCH(QVariant, body);
        QFETCH(double, height);
        WebSnippetCoordinator coordinator;
        QSignalSpy spy(&coordinator, &WebSnippetCoordinator::heightChanged);
        coordinator.receiveSize(body);
        // Accepted heights here lie between 24 and 2000, so a negative value can safely mark rows
        // that must emit nothing. The spy is read without running an event loop, so the signal has
        // to come from within receiveSize.
        if (height < 0) {
            QCOMPARE(spy.size(), 0);
        } else {
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy.at(0).at(0).toDouble(), height);
        }
    }
};

QM_TEST(PageTest)
#include "page.moc"
