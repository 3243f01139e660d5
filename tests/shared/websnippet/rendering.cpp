#include "TestRegistry.h"

#include "SnippetHarness.h"

#include "EventWait.h"

#include "shared/websnippet/WebLibs.h"

#include <QTest>

using namespace Qt::StringLiterals;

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
        QTest::newRow("fraction") << uR"(\frac{a}{b} + \sqrt{x^2 + 1} = \sum_{i=0}^{n} i)"_s << false;
        QTest::newRow("quote, backslash, end tag")
            << uR"(\text{say "hi" </script>} \backslash x)"_s << false;
        QTest::newRow("parse error") << uR"(\frac{a}{)"_s << true;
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
        QCOMPARE(h.js(u"!!document.querySelector('#m .katex')"_s).toBool(), !faulty);
        QCOMPARE(h.js(u"!!document.querySelector('#m .katex-error')"_s).toBool(), faulty);
        if (!faulty) {
            // The fonts come through our scheme as well.
            QVERIFY(EventWait::until(
                [&] {
                    return h.js(u"[...document.fonts].some(f => f.family === 'KaTeX_Main' "
                                "&& f.status === 'loaded')"_s)
                        .toBool();
                },
                10000));
        }
    }

    void mermaidRendersAndKeepsItsText()
    {
        SnippetHarness h(WebSnippetKind::mermaid(u"graph TD\n  A --> B\n  B --> C[x < y & z]"_s), 24);
        QVERIFY(h.waitReport([](double v) { return v > 80; }));
        QCOMPARE(h.js(u"!!document.querySelector('.mermaid svg')"_s).toBool(), true);
        const QString body = h.js(u"document.body.textContent"_s).toString();
        QVERIFY2(!body.startsWith(u"Diagram error"_s), qPrintable(body.left(200)));
        // The escaped arrow was read back as an edge, and "<" and "&" as label text.
        QCOMPARE(h.js(u"document.querySelectorAll('.mermaid svg .edgePaths path').length"_s).toInt(), 2);
        QVERIFY(h.js(u"document.querySelector('.mermaid svg').textContent"_s).toString().contains(
            u"x < y & z"_s));
    }

    void mermaidErrorIsShownAndSized()
    {
        SnippetHarness h(WebSnippetKind::mermaid(u"graph TD\n  A -->"_s));
        QVERIFY(EventWait::until(
            [&] {
                return h.page()
                    && h.js(u"document.body.textContent"_s).toString().startsWith(
                        u"Diagram error: "_s);
            },
            20000));
        QVERIFY(h.waitReady());
    }
};

QM_TEST(RenderingTest)
#include "rendering.moc"
