#include "TestRegistry.h"

#include "SnippetHarness.h"

#include "EventWait.h"

#include "shared/websnippet/DiagramDrawings.h"
#include "shared/websnippet/SnippetFolder.h"
#include "shared/websnippet/WebSnippetCoordinator.h"
#include "shared/websnippet/WebLibs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The engine's page processes below this one (its helpers fork them from a zygote).
int pageProcesses()
{
    QHash<qint64, qint64> parent;
    QList<qint64> pages;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        if (!ok || !stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        parent[pid] = text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        if (cmdline.readAll().contains("--type=renderer"))
            pages << pid;
    }
    const qint64 self = QCoreApplication::applicationPid();
    return int(std::count_if(pages.cbegin(), pages.cend(), [&](qint64 pid) {
        for (qint64 up = parent.value(pid); up > 1; up = parent.value(up))
            if (up == self)
                return true;
        return false;
    }));
}

} // namespace

// KaTeX and Mermaid as pinned really run in this web engine.
class RenderingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!WebLibs::folder().isEmpty(), "WebLibs was not built: run scripts/setup, then build");
        m_flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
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
                EventWait::defaultTimeoutMs));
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

    // The same diagram again is shown as drawn, without the library; another theme is drawn anew.
    void aDiagramDrawnBeforeIsNotDrawnAgain()
    {
        const QString source = u"graph TD\n  P --> Q\n  Q --> R[p < q & r]"_s;
        const QString library = u"!!document.querySelector('script[src=\"mermaid.min.js\"]')"_s;
        SnippetHarness first(WebSnippetKind::mermaid(source), 24);
        QVERIFY(first.waitReport([](double v) { return v > 80; }));
        QVERIFY(EventWait::until([&] { return !DiagramDrawings::find(first.snippet()->page()).isEmpty(); }));

        SnippetHarness again(WebSnippetKind::mermaid(source), 24);
        QVERIFY(again.waitReport([](double v) { return v > 80; }));
        QCOMPARE(again.js(library).toBool(), false);
        QCOMPARE(again.js(u"document.querySelectorAll('.mermaid svg .edgePaths path').length"_s).toInt(), 2);
        QVERIFY(again.js(u"document.querySelector('.mermaid svg').textContent"_s).toString().contains(u"p < q & r"_s));
        EventWait::until([&] { return again.sized->height() == first.sized->height(); }, EventWait::defaultTimeoutMs);
        QCOMPARE(again.sized->height(), first.sized->height());

        SnippetHarness dark(WebSnippetKind::mermaid(source), 24, true);
        QVERIFY(dark.waitReport([](double v) { return v > 80; }));
        QCOMPARE(dark.js(library).toBool(), true);
        QVERIFY(dark.snippet()->coordinator()->loaded()->contains(u"\"darkMode\":true"_s));
    }

    // A new diagram is drawn in a page that ran the library ahead, exactly as in a page of its
    // own: two snippets of one new source shown together, the first taking the page loaded
    // ahead (the warm-up left one for their look), the second loading its own.
    void aPageLoadedAheadDrawsAsAPageOfItsOwn_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("dark");
        QTest::newRow("flowchart") << u"graph TD\n  A[Start] --> B{Is it?}\n  B -->|Yes| C[OK]"_s << false;
        // Read back through markup: entities, quotes, "<" and line ends kept as the parser keeps them.
        QTest::newRow("escapes, dark")
            << u"graph LR\r\n  A[\"a &amp; b\"] --> B{x < y}\r\n  B --> C((round))\r\n  C -.-> D[\"&lt;b&gt; ü\"]"_s << true;
        QTest::newRow("sequence") << u"sequenceDiagram\n  Alice->>Bob: Hello & bye\n  Bob-->>Alice: </script>"_s
                                  << false;
    }

    void aPageLoadedAheadDrawsAsAPageOfItsOwn()
    {
        QFETCH(QString, source);
        QFETCH(bool, dark);
        WebSnippetCoordinator::setFileLifetime(10min);
        // Each snippet's drawing as its page reported it, ids aside (the library makes them
        // from the clock).
        const auto drawing = [](const SnippetHarness& h) {
            return [drawn = std::make_shared<QSignalSpy>(h.snippet()->coordinator(),
                                                             &WebSnippetCoordinator::drawingReported)] {
                if (!EventWait::until([&] { return !drawn->isEmpty(); }))
                    return QString();
                return drawn->first().at(1).toString().replace(QRegularExpression(u"mermaid-\\d+"_s),
                                                               u"mermaid-N"_s);
            };
        };
        const auto file = [](const SnippetHarness& h) {
            return QFileInfo(h.js(u"location.pathname"_s).toString()).fileName();
        };

        static int round = 0;
        SnippetHarness warmUp(WebSnippetKind::mermaid(u"graph LR\n  W%1 --> V"_s.arg(++round)), 24, dark);
        QVERIFY(!drawing(warmUp)().isEmpty());
        const QStringList before = QDir(SnippetFolder::path()).entryList(QDir::Files);

        SnippetHarness ahead(WebSnippetKind::mermaid(source), 24, dark);
        SnippetHarness own(WebSnippetKind::mermaid(source), 24, dark);
        const auto aheadDrawing = drawing(ahead);
        const auto ownDrawing = drawing(own);
        const QString drawnAhead = aheadDrawing();
        QVERIFY(!drawnAhead.isEmpty());
        QCOMPARE(drawnAhead, ownDrawing());
        QVERIFY(before.contains(file(ahead)));
        QVERIFY(file(ahead) != file(warmUp));
        QVERIFY(!before.contains(file(own)));
        QVERIFY(EventWait::until([&] { return ahead.sized->height() == own.sized->height(); }));
        QVERIFY(ahead.sized->height() > 60);
        WebSnippetCoordinator::setFileLifetime(10s);
    }

    // The page loaded ahead for the next diagram goes with the last snippet shown, and with
    // it the page process.
    void noPageProcessOutlivesTheSnippets()
    {
        {
            SnippetHarness h(WebSnippetKind::mermaid(u"graph LR\n  Last --> One"_s));
            QVERIFY(h.waitReport([](double v) { return v > 30; }));
            QVERIFY(EventWait::until([&] { return !DiagramDrawings::find(h.snippet()->page()).isEmpty(); }));
            QCOMPARE(pageProcesses(), 1);
        }
        QVERIFY(EventWait::until([] { return pageProcesses() == 0; }));
    }

    // Every snippet is a page of the same site: they share one page process, which a new
    // formula or diagram then needs not start. The engine's switch for it was set for the
    // engine's start only: the programs started later get the environment as it was.
    void snippetsShareOnePageProcess()
    {
        std::vector<std::unique_ptr<SnippetHarness>> shown;
        for (const QString& body : {u"<p>one</p>"_s, u"<p>two</p>"_s, u"<p>three</p>"_s})
            shown.push_back(std::make_unique<SnippetHarness>(WebSnippetKind::html(body), 60));
        for (const auto& h : shown)
            QVERIFY(h->waitReady());
        QCOMPARE(pageProcesses(), 1);
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), m_flags);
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
            EventWait::defaultTimeoutMs));
        QVERIFY(h.waitReady());
    }

private:
    QByteArray m_flags;
};

QM_TEST(RenderingTest)
#include "rendering.moc"
