/*
 * Puts a Mermaid diagram at the top of a long transcript and travels between its two ends,
 * counting the diagram and web view widgets under the view. A web view that outlived its row would
 * show up as a leftover child.
 */
#include "TestRegistry.h"

#include "../PaneFixture.h"

#include "EventWait.h"

#include "shared/markdown/MermaidBlock.h"
#include "shared/websnippet/SizedWebSnippet.h"

using namespace Qt::StringLiterals;

// Web views exist only for rows near the viewport.
class PaneDiagramTest : public QObject {
    Q_OBJECT

private slots:
    void aDiagramScrolledFarAwayLosesItsWebViewAndRegainsIt()
    {
        PaneFixture f;
        f.fill(f.w.id, {Pane::item(ChatItem::Kind::assistant,
                                   u"The flow:\n\n```mermaid\ngraph TD\n  A --> B\n  B --> C\n```\n"_s)});
        // Added after the diagram's message, which keeps the diagram far above the end where the
        // pane opens.
        f.fill(f.w.id, Pane::conversation(300));
        auto pane = f.pane();
        TranscriptView* view = pane->transcript();
        QVERIFY(Pane::settledAtEnd(view));
        QVERIFY(view->findChildren<MermaidBlock*>().isEmpty());

        // The second trip shows that a row dropped once gets its web view back, and still just
        // one.
        for (int trip = 0; trip < 2; ++trip) {
            QTest::keyClick(view, Qt::Key_Home);
            // The result is not checked here because the comparison below reports the actual count
            // on failure.
            EventWait::until([&] { return view->findChildren<MermaidBlock*>().size() == 1; },
                             EventWait::defaultTimeoutMs);
            QCOMPARE(view->findChildren<MermaidBlock*>().size(), 1);
            MermaidBlock* block = view->findChildren<MermaidBlock*>().first();
            QVERIFY(EventWait::until([&] { return block->diagram() && block->diagram()->isVisible(); },
                                     EventWait::defaultTimeoutMs));
            QVERIFY(view->findChildren<SizedWebSnippet*>().size() == 1);

            QTest::keyClick(view, Qt::Key_End);
            QVERIFY(Pane::settledAtEnd(view));
            QVERIFY(EventWait::until([&] { return view->findChildren<MermaidBlock*>().isEmpty(); },
                                     EventWait::defaultTimeoutMs));
            QVERIFY(view->findChildren<SizedWebSnippet*>().isEmpty());
        }
    }
};

QM_TEST(PaneDiagramTest)
#include "diagram.moc"
