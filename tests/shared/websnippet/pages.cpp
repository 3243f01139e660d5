#include "TestRegistry.h"

#include "SnippetHarness.h"

#include "EventWait.h"

#include "shared/websnippet/DiagramDrawings.h"
#include "shared/websnippet/WebLibs.h"
#include "shared/websnippet/WebSnippetCoordinator.h"

#include <QMutex>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// What the pages wrote to their consoles as warnings or errors (uncaught exceptions among
// them): the engine logs those under "js".
QMutex g_lock;
QStringList g_consoleErrors;
QtMessageHandler g_previous = nullptr;

void recordConsole(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && context.category && qstrcmp(context.category, "js") == 0) {
        QMutexLocker lock(&g_lock);
        g_consoleErrors << message;
    }
    g_previous(type, context, message);
}

QStringList consoleErrors()
{
    QMutexLocker lock(&g_lock);
    return g_consoleErrors;
}

// Every page's script has had its turn: a console message it sent before this reached us
// before this answer did, on the same channel.
bool settled(const std::vector<std::unique_ptr<SnippetHarness>>& shown)
{
    for (const auto& h : shown) {
        if (h && h->page() && !h->js(u"true"_s).toBool())
            return false;
    }
    return true;
}

QString diagram(int n)
{
    return u"graph TD\n  A%1[Start %1] --> B%1{Choice %1}\n  B%1 --> C%1[Done %1]"_s.arg(n);
}

} // namespace

// Snippet pages in the numbers and changes of a normal session, each with its own web
// channel, say nothing wrong on their consoles.
class PagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!WebLibs::folder().isEmpty(), "WebLibs was not built: run scripts/setup, then build");
        g_previous = qInstallMessageHandler(recordConsole);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void init()
    {
        QMutexLocker lock(&g_lock);
        g_consoleErrors.clear();
    }

    void severalPagesAndTheirChangesRaiseNoScriptErrors()
    {
        std::vector<std::unique_ptr<SnippetHarness>> shown;
        for (int i = 0; i < 3; ++i)
            shown.push_back(std::make_unique<SnippetHarness>(WebSnippetKind::mermaid(diagram(i)), 24));
        for (int i = 0; i < 3; ++i)
            shown.push_back(std::make_unique<SnippetHarness>(
                WebSnippetKind::html(u"<p>block %1</p><ul><li>one<li>two</ul>"_s.arg(i)), 24));
        shown.push_back(std::make_unique<SnippetHarness>(WebSnippetKind::katex(u"\\frac{a}{b}"_s), 24));
        for (const auto& h : shown)
            QVERIFY(h->waitReady());

        // Changed while their pages still talk to us: a diagram's source a few times, a
        // block as a streamed answer grows it, each change another document in the view;
        // the block animates, so that its page always has calls on their way.
        SnippetHarness& changing = *shown.at(0);
        SnippetHarness& growing = *shown.at(3);
        const QString animated =
            u"</p><script>setInterval(() => window.webkit.messageHandlers.size.postMessage("
            "document.documentElement.scrollHeight + Math.random()), 1);</script>"_s;
        QString text = u"<p>grows"_s;
        for (int i = 0; i < 12; ++i) {
            text += u" word %1"_s.arg(i);
            growing.sized->setKind(WebSnippetKind::html(text + animated));
            if (i % 4 == 0)
                changing.sized->setKind(WebSnippetKind::mermaid(diagram(10 + i)));
            QVERIFY(EventWait::until(growing.snippet(), &WebSnippet::heightReported, [] { return true; }));
        }
        // Removed while its diagram may still be drawing.
        shown.at(1)->sized->setKind(WebSnippetKind::mermaid(diagram(40)));
        shown.at(1).reset();
        shown.push_back(std::make_unique<SnippetHarness>(WebSnippetKind::mermaid(diagram(50)), 24));
        QVERIFY(shown.back()->waitReady());

        const QString last = u"document.querySelector('.mermaid').textContent.includes('Done 18')"_s;
        QVERIFY(EventWait::until([&] { return changing.js(last).toBool(); }));
        QVERIFY(EventWait::until([&] { return growing.js(u"document.body.textContent"_s).toString().contains(u"word 11"_s); }));
        QVERIFY(settled(shown));
        QVERIFY2(consoleErrors().isEmpty(), qPrintable(consoleErrors().join(u'\n')));
    }

    // Answers the page's calls never asked for (another document's, by number or by another
    // document's ids) and an answer that comes twice are let go without a word.
    void answersToCallsNotMadeAreDropped()
    {
        SnippetHarness h(WebSnippetKind::html(u"<p>answers</p>"_s), 24);
        QVERIFY(h.waitReady());
        const qsizetype before = h.reports.size();
        QVERIFY(h.js(u"const transport = qt.webChannelTransport, take = transport.onmessage;"
                     "transport.onmessage = event => { take(event);"
                     " if (JSON.parse(event.data).type === 10) take(event); };"
                     "for (const id of [0, 1, 2, 'elsewhere:1']) take({data: JSON.stringify({type: 10, id, data: null})});"
                     "report(); true"_s)
                    .toBool());
        QVERIFY(h.waitReport([&](double) { return h.reports.size() > before; }));
        QVERIFY(h.js(u"true"_s).toBool());
        QVERIFY2(consoleErrors().isEmpty(), qPrintable(consoleErrors().join(u'\n')));
    }

    // A diagram whose source changes keeps its drawing until the next one is drawn, in the
    // same document: at the end of every turn of the page's that changed it, a drawing is
    // shown, and no height reported in between is that of an empty page. The old drawing's
    // late reports are not kept as the new source's.
    void aChangedDiagramStaysUntilTheNextIsDrawn()
    {
        const auto drawn = [](SnippetHarness& h, const QString& label) {
            return EventWait::until([&] {
                return h.js(u"[...document.querySelectorAll('.mermaid > svg')].some(s => s.textContent.includes(%1)"
                            " && getComputedStyle(s.parentElement).visibility !== 'hidden')"_s
                                .arg(WebSnippet::jsString(label)))
                    .toBool();
            });
        };
        SnippetHarness h(WebSnippetKind::mermaid(diagram(60)), 24);
        QSignalSpy drawings(h.snippet()->coordinator(), &WebSnippetCoordinator::drawingReported);
        QVERIFY(EventWait::until([&] { return !drawings.isEmpty(); }));
        QVERIFY(drawn(h, u"Done 60"_s));
        QVERIFY(h.js(u"window.blanks = []; window.sameDocument = true;"
                     "new MutationObserver(() => { const shown = document.body.firstElementChild;"
                     " if (!shown || !shown.matches('.mermaid') || !shown.querySelector('svg')"
                     " || getComputedStyle(shown).visibility === 'hidden' || shown.getBoundingClientRect().height < 60)"
                     " blanks.push(document.body.innerHTML.slice(0, 200)); })"
                     ".observe(document.documentElement, {childList: true, subtree: true, attributes: true,"
                     " characterData: true}); true"_s)
                    .toBool());

        // A new source, then one drawn before (shown as drawn), then another new one.
        const QList<std::pair<QString, QString>> changes{{diagram(61), u"Done 61"_s},
                                                         {diagram(60), u"Done 60"_s},
                                                         {u"graph TD\n  X[Wide one] --> Y[Done 62]"_s, u"Done 62"_s}};
        for (const auto& [source, label] : changes) {
            h.reports.clear();
            drawings.clear();
            h.sized->setKind(WebSnippetKind::mermaid(source));
            QVERIFY2(drawn(h, label), qPrintable(label));
            QVERIFY(h.js(u"window.sameDocument === true"_s).toBool());
            QCOMPARE(h.js(u"blanks.join('\\n')"_s).toString(), QString());
            for (double height : std::as_const(h.reports))
                QVERIFY2(height > 60, qPrintable(QString::number(height)));
            // What is kept for the source is its own drawing, not the one it replaced.
            QVERIFY(EventWait::until([&] { return DiagramDrawings::find(h.snippet()->page()).contains(label); }));
            for (const QList<QVariant>& drawing : std::as_const(drawings))
                QVERIFY(drawing.at(1).toString().contains(label));
        }

        // A source the library refuses shows its error in place of the drawing, and the next
        // good one is drawn over the error.
        h.sized->setKind(WebSnippetKind::mermaid(u"graph TD\n  A -->"_s));
        QVERIFY(EventWait::until(
            [&] { return h.js(u"document.body.textContent"_s).toString().startsWith(u"Diagram error: "_s); }));
        h.sized->setKind(WebSnippetKind::mermaid(diagram(63)));
        QVERIFY(drawn(h, u"Done 63"_s));
        QVERIFY(h.js(u"window.sameDocument === true && document.body.children.length === 1"_s).toBool());
        QVERIFY2(consoleErrors().isEmpty(), qPrintable(consoleErrors().join(u'\n')));
    }
};

QM_TEST(PagesTest)
#include "pages.moc"
