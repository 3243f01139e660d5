/*
 * Feeds growing versions of one Markdown answer to a MarkdownView and checks that its web-backed
 * blocks are updated in place. Every setBlocks call gets the whole answer parsed afresh, and the
 * view has to match the new blocks to the widgets it already has. Widget pointers and a spy on
 * page writes show whether anything was rebuilt or reloaded.
 */
#include "TestRegistry.h"

#include "EventWait.h"

#include "shared/markdown/LivePreviewBlock.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/markdown/MermaidBlock.h"
#include "shared/markdown/RichText.h"
#include "shared/text/MarkdownParser.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/websnippet/SizedWebSnippet.h"
#include "shared/websnippet/WebSnippet.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class StreamingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }

    // While an answer streams, a diagram keeps its web view without reloading it, and a
    // preview keeps the mode the user chose.
    void webBlocksSurviveAStreamingAnswer()
    {
        // This parses into three blocks: the diagram at index 0, the preview at 1 and the
        // paragraph "And then" at 2. The fence says "Svg", yet the preview must report "svg".
        const QString start = u"```mermaid\ngraph LR\n  A --> B\n```\n\n```Svg\n<svg width='20' height='20'/>\n```\n\nAnd then"_s;
        MarkdownView view(MarkdownParser::parse(start));
        view.resize(600, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto* diagram = qobject_cast<MermaidBlock*>(view.blockView(0));
        auto* preview = qobject_cast<LivePreviewBlock*>(view.blockView(1));
        QVERIFY(diagram);
        QVERIFY(preview);
        QCOMPARE(preview->language(), u"svg"_s);
        QVERIFY(EventWait::until([&] { return diagram->diagram() && diagram->diagram()->snippet()->view(); }));
        // The first load has to be over before the spy is attached, or its page write could be
        // counted as a reload.
        QVERIFY(EventWait::until([&] { return diagram->diagram()->snippet()->coordinator()->loaded().has_value(); }));
        // A QPointer turns null when its widget is deleted, so a replaced view cannot pass the
        // later comparison by chance.
        QPointer<QWidget> web = diagram->diagram()->snippet()->view();
        QSignalSpy written(diagram->diagram()->snippet()->coordinator(), &WebSnippet::Coordinator::pageWritten);
        preview->setPreview(false);

        view.setBlocks(MarkdownParser::parse(start + u" the answer"_s));
        view.setBlocks(MarkdownParser::parse(start + u" the answer goes on."_s));
        // Gives a wrongly started reload time to show up before the count is compared with 0.
        EventWait::pump(200);
        QCOMPARE(view.blockView(0), diagram);
        QCOMPARE(view.blockView(1), preview);
        QCOMPARE(diagram->diagram()->snippet()->view(), web.data());
        QCOMPARE(written.count(), 0);
        QVERIFY(!preview->showsPreview());
        QCOMPARE(qobject_cast<RichText*>(view.blockView(2))->source(), u"And then the answer goes on."_s);

        // New diagram source goes into the same view.
        view.setBlocks(MarkdownParser::parse(u"```mermaid\ngraph LR\n  A --> C\n```"_s));
        QCOMPARE(view.blockView(0), diagram);
        QCOMPARE(diagram->source(), u"graph LR\n  A --> C"_s);
        // The spy was never cleared, so 1 is the total since the first load. The comparison that
        // follows is what fails the test on a timeout, and it reports the actual count.
        EventWait::until([&] { return written.count() == 1; }, EventWait::defaultTimeoutMs);
        QCOMPARE(written.count(), 1);
        QCOMPARE(diagram->diagram()->snippet()->view(), web.data());
    }
};

QM_TEST(StreamingTest)
#include "streaming.moc"
