#include "TestRegistry.h"

#include "SnippetHarness.h"

#include "shared/websnippet/WebLibs.h"

#include <QTest>

// KaTeX and Mermaid as pinned really run in this web engine.
class RenderingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!WebLibs::folder().isEmpty(), "WebLibs was not built: run scripts/setup, then build");
    }

    void katexRenders_data()
    {
        QTest::addColumn<QString>("latex");
        QTest::addColumn<bool>("faulty");
        QTest::newRow("fraction") << QStringLiteral(R"(\frac{a}{b} + \sqrt{x^2 + 1} = \sum_{i=0}^{n} i)") << false;
        QTest::newRow("quote, backslash, end tag")
            << QStringLiteral(R"(\text{say "hi" </script>} \backslash x)") << false;
        QTest::newRow("parse error") << QStringLiteral(R"(\frac{a}{)") << true;
    }

    void katexRenders()
    {
        QFETCH(QString, latex);
        QFETCH(bool, faulty);
        SnippetHarness h(WebSnippetKind::katex(latex));
        // KaTeX's own error rendering is a line of text; a display formula is taller.
        const double least = faulty ? 24 : 40;
        QVERIFY(h.waitReport([&](double v) { return v > least; }));
        QVERIFY(h.sized->height() > least);
        QCOMPARE(h.js(QStringLiteral("!!document.querySelector('#m .katex')")).toBool(), !faulty);
        QCOMPARE(h.js(QStringLiteral("!!document.querySelector('#m .katex-error')")).toBool(), faulty);
        if (!faulty) {
            // The fonts come through our scheme as well.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return h.js(QStringLiteral("[...document.fonts].some(f => f.family === 'KaTeX_Main' "
                                               "&& f.status === 'loaded')"))
                        .toBool();
                },
                10000));
        }
    }

    void mermaidRendersAndKeepsItsText()
    {
        SnippetHarness h(WebSnippetKind::mermaid(QStringLiteral("graph TD\n  A --> B\n  B --> C[x < y & z]")), 24);
        QVERIFY(h.waitReport([](double v) { return v > 80; }));
        QCOMPARE(h.js(QStringLiteral("!!document.querySelector('.mermaid svg')")).toBool(), true);
        const QString body = h.js(QStringLiteral("document.body.textContent")).toString();
        QVERIFY2(!body.startsWith(QLatin1String("Diagram error")), qPrintable(body.left(200)));
        // The escaped arrow was read back as an edge, and "<" and "&" as label text.
        QCOMPARE(h.js(QStringLiteral("document.querySelectorAll('.mermaid svg .edgePaths path').length")).toInt(), 2);
        QVERIFY(h.js(QStringLiteral("document.querySelector('.mermaid svg').textContent")).toString().contains(
            QLatin1String("x < y & z")));
    }

    void mermaidErrorIsShownAndSized()
    {
        SnippetHarness h(WebSnippetKind::mermaid(QStringLiteral("graph TD\n  A -->")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return h.page()
                    && h.js(QStringLiteral("document.body.textContent")).toString().startsWith(
                        QLatin1String("Diagram error: "));
            },
            20000));
        QVERIFY(h.waitReady());
    }
};

QM_TEST(RenderingTest)
#include "rendering.moc"
