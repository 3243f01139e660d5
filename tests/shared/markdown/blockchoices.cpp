/*
 * Checks that a reader's toggles in one MarkdownView can be read out and applied to another view
 * built from the same parsed blocks, and that a CodeBlock's height can be capped. The first test
 * clicks the real buttons, takes the choices as a value and hands them to a second view. Choices
 * are keyed by block position, so they only make sense for a view made from the same block list.
 */
#include "TestRegistry.h"

#include "shared/markdown/CodeBlock.h"
#include "shared/markdown/LivePreviewBlock.h"
#include "shared/markdown/MarkdownView.h"
#include "shared/markdown/MermaidBlock.h"
#include "shared/text/MarkdownParser.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

class BlockChoicesTest : public QObject {
    Q_OBJECT

private slots:
    // A list that remakes its rows reads the reader's choices from one view and gives
    // them to the next, made from the same answer.
    void choicesCarryToANewView()
    {
        // Positions matter below: 0 is the intro, 1 the first diagram, 2 the HTML block and 3 the
        // second diagram.
        const QList<MarkdownBlock> blocks = MarkdownParser::parse(
            u"Intro\n\n```mermaid\ngraph TD; A-->B\n```\n\n```html\n<p>hi</p>\n```\n\n```mermaid\ngraph LR; C-->D\n```\n"_s);
        MarkdownView first(blocks);
        QCOMPARE(first.blockChoices(), MarkdownView::BlockChoices{});
        QSignalSpy changed(&first, &MarkdownView::blockChoicesChanged);
        auto* diagram = qobject_cast<MermaidBlock*>(first.blockView(1));
        auto* preview = qobject_cast<LivePreviewBlock*>(first.blockView(2));
        QVERIFY(diagram && preview);
        diagram->toggleButton()->click();
        preview->codeButton()->click();
        QVERIFY(changed.size() >= 2);
        const MarkdownView::BlockChoices choices = first.blockChoices();
        // Only toggled blocks have an entry: diagram 3 was never clicked, so it is absent rather
        // than stored as false.
        QCOMPARE(choices.showsSource, (QHash<int, bool>{{1, true}}));
        QCOMPARE(choices.showsPreview, (QHash<int, bool>{{2, false}}));

        MarkdownView second(blocks);
        second.applyBlockChoices(choices);
        QVERIFY(qobject_cast<MermaidBlock*>(second.blockView(1))->showsSource());
        QVERIFY(!qobject_cast<MermaidBlock*>(second.blockView(3))->showsSource());
        QVERIFY(!qobject_cast<LivePreviewBlock*>(second.blockView(2))->showsPreview());
        QCOMPARE(second.blockChoices(), choices);

        // Choices for positions of another kind are passed over.
        MarkdownView plain(MarkdownParser::parse(u"one\n\ntwo"_s));
        // The choices name positions 1 and 2, and this view has no diagram or HTML block there to
        // take them.
        plain.applyBlockChoices(choices);
        QCOMPARE(plain.blockChoices(), MarkdownView::BlockChoices{});
    }

    void codeBlockHeightCap()
    {
        const QString code = u"line\n"_s.repeated(100);
        CodeBlock free(code, {});
        QVERIFY(free.sizeHint().height() > 400);
        CodeBlock capped(code, {}, u"a.txt"_s);
        capped.setMaximumBlockHeight(360);
        QVERIFY(capped.sizeHint().height() <= 360);
        QVERIFY(capped.sizeHint().height() > 300);
        // Short code keeps its own height under the cap.
        CodeBlock shortCode(u"x"_s, {});
        const int natural = shortCode.sizeHint().height();
        shortCode.setMaximumBlockHeight(360);
        QCOMPARE(shortCode.sizeHint().height(), natural);
        // Zero lifts the cap, so the height returns to that of the uncapped block.
        capped.setMaximumBlockHeight(0);
        QCOMPARE(capped.sizeHint().height(), free.sizeHint().height());
    }
};

QM_TEST(BlockChoicesTest)
#include "blockchoices.moc"
