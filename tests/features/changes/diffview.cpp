/*
 * Drives the diff view as a shown widget and checks its sizes, its painted pixels and what the
 * mouse selects. Tests follow one order: set the diff, size and show the view, wait until it is
 * exposed, and only then read the layout or grab a picture. Points and widths are worked out from
 * the view's own layout, and colours from the theme, so the checks hold for whatever font and
 * palette are in use.
 */
#include "TestRegistry.h"

#include "features/changes/DiffTextView.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Gives the viewport point at the left edge of the character at index, halfway down the row. The
// default textX fits the unified layout only.
QPoint textPoint(const DiffTextView& view, int row, qsizetype index, int textX = DiffLayout::unifiedTextX)
{
    const QRect r = view.rowRect(row);
    return {r.x() + textX + int(view.layout().xOf(row, index)), r.center().y()};
}

void drag(QWidget* viewport, QPoint from, QPoint to)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Built by hand to hold the left button in its pressed buttons with no button as its cause,
    // which is how a move looks in the middle of a drag.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

// Compares per channel and ignores alpha. The small default allows for rounding when colours are
// blended.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Blends a translucent colour onto an opaque one, as painting does: white at 40 % over black gives
// 102 in each channel. A bottom colour with alpha of its own is not handled.
QColor over(const QColor& top, const QColor& bottom)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

} // namespace

class DiffViewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots, so that the colours compared below do not depend on the
    // system's setting.
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }

    void anEmptyDiffIsAnEmptyArea()
    {
        DiffTextView view;
        view.setDiff(u"diff --git a/x b/x\nBinary files a/x and b/x differ\n"_s);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.rows().isEmpty());
        QCOMPARE(view.verticalScrollBar()->maximum(), 0);
        const QImage shot = view.viewport()->grab().toImage();
        QVERIFY(near(shot.pixelColor(150, 100), Theme::codeBackground.resolve(&view)));
    }

    // Each side is as wide as its widest half, at least 380, so the rule runs straight
    // and a narrow view scrolls sideways.
    void splitHalvesAreAsWideAsTheirWidestLine()
    {
        DiffTextView view;
        const QString longLine(200, u'x');
        view.setDiff(u"@@ -1,3 +1,1 @@\n-"_s + longLine + u"\n-b\n-c\n+d"_s);
        view.setSplit(true);
        view.resize(420, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const qreal advance = view.layout().advance();
        // The 200 characters set the left width. On the right "d" and the hunk text are narrower
        // than the minimum, so that side stays at 380.
        QCOMPARE(view.layout().leftWidth(), int(std::ceil(56 + 200 * advance + 12)));
        QCOMPARE(view.layout().rightWidth(), 380);
        // The extra 1 is the rule between the halves. The sum is at least 761, well over the 420
        // of the view, hence the scroll bar.
        QCOMPARE(view.contentSize().width(), view.layout().leftWidth() + 1 + 380);
        QVERIFY(view.horizontalScrollBar()->maximum() > 0);
        QCOMPARE(view.layout().pairs().size(), 4); // the hunk, then three removed rows beside one added

        // The empty right halves lie on the raised colour at 40 %.
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
        const QImage shot = view.viewport()->grab().toImage();
        // With the view scrolled fully right, a point 20 pixels from the edge lies in the right
        // half, clear of the short text at its start.
        const int x = view.viewport()->width() - 20;
        const int y = view.layout().pairTop(3) + view.layout().pairHeight(3) / 2;
        const QColor background = Theme::codeBackground.resolve(&view);
        QVERIFY(near(shot.pixelColor(x, y), over(Theme::raised.opacity(0.4).resolve(&view), background)));
        // Pair 1 has the added "d" on its right, so the same column shows the tint of added lines
        // there and not the empty colour.
        const int firstChange = view.layout().pairTop(1) + view.layout().pairHeight(1) / 2;
        QVERIFY(near(shot.pixelColor(x, firstChange), over(Theme::added.opacity(0.12).resolve(&view), background)));
    }

    void dragSelectsTextAndCopyLeavesNumbersAndSignsOut()
    {
        DiffTextView view;
        view.setDiff(u"@@ -1,3 +1,3 @@\n alpha\n-beta\n+BETA\n gamma\n"_s);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Row 0 is the hunk, so this runs from before the "p" of "alpha" to after the "m" of
        // "gamma".
        drag(view.viewport(), textPoint(view, 1, 2), textPoint(view, 4, 3));
        QCOMPARE(view.selectedText(), u"pha\nbeta\nBETA\ngam"_s);
        // The keys copy even where a window's menu holds them too.
        QAction menuCopy(u"Copy"_s);
        menuCopy.setShortcut(QKeySequence::Copy);
        view.addAction(&menuCopy);
        QSignalSpy menuCopied(&menuCopy, &QAction::triggered);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), u"pha\nbeta\nBETA\ngam"_s);
        // Zero shows that the view handled the keys itself before the action's shortcut could
        // fire.
        QCOMPARE(menuCopied.size(), 0);

        // Dragging backwards selects the same way; a click alone selects nothing.
        drag(view.viewport(), textPoint(view, 2, 4), textPoint(view, 1, 0));
        QCOMPARE(view.selectedText(), u"alpha\nbeta"_s);
        // The drag above left a selection, so the click also has to clear it.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, textPoint(view, 1, 1));
        QVERIFY(view.selection().isEmpty());

        // Split: the side where the drag began, without the empty halves of the other.
        view.setSplit(true);
        const int leftText = DiffLayout::halfTextX;
        // Finds a point in the left half, 2 pixels below the top of the pair. It needs a pair with
        // a left row, since the offset is measured in that row's text.
        auto at = [&](int pair, qsizetype index) {
            return QPoint(leftText + int(view.layout().xOf(int(view.layout().pairs().at(pair).first), index)),
                          view.layout().pairTop(pair) + 2);
        };
        // Pair 2 holds "beta" beside "BETA"; only the left one may be selected.
        drag(view.viewport(), at(1, 0), at(3, 5));
        QCOMPARE(view.selectedText(), u"alpha\nbeta\ngamma"_s);
    }

    void tabsReachTheNextStopAndLongLinesScroll()
    {
        DiffTextView view;
        QString huge(1 << 20, u'a');
        // One "Z" at index 524288 among 1048576 characters marks the middle, so a selection that
        // is off by one there is noticed.
        huge[(1 << 19)] = u'Z';
        view.setDiff(u"@@ -1,2 +1,2 @@\n+\tx\n+ab\tc\n+"_s + huge + u'\n');
        view.resize(600, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const DiffLayout& layout = view.layout();
        // A tab runs to the next stop and has no fixed width: the "x" after one tab and the "c"
        // after "ab" and a tab start at the same place.
        QCOMPARE(layout.xOf(1, 1), DiffLayout::tabStop * layout.advance());
        QCOMPARE(layout.xOf(2, 3), DiffLayout::tabStop * layout.advance());
        QCOMPARE(layout.indexAt(1, DiffLayout::tabStop * layout.advance()), 1);
        QCOMPARE(layout.textWidth(3), (1 << 20) * layout.advance());
        QCOMPARE(view.contentSize().width(),
                 int(std::ceil(DiffLayout::unifiedTextX + (1 << 20) * layout.advance() + 16)));

        // Scrolled to the middle of the long line, its text there is drawn.
        const int middle = int(DiffLayout::unifiedTextX + (1 << 19) * layout.advance()) - 300;
        view.horizontalScrollBar()->setValue(middle);
        const QImage shot = view.viewport()->grab().toImage();
        const QColor background = over(Theme::added.opacity(0.12).resolve(&view), Theme::codeBackground.resolve(&view));
        const QRect row = view.rowRect(3);
        // Counts the pixels along the middle of the row that differ clearly from its tinted
        // background. An undrawn line would leave the count near zero.
        int ink = 0;
        for (int x = 0; x < shot.width(); ++x)
            ink += !near(shot.pixelColor(x, row.center().y()), background, 20);
        QVERIFY(ink > 50);
        drag(view.viewport(), textPoint(view, 3, (1 << 19) - 1), textPoint(view, 3, (1 << 19) + 2));
        QCOMPARE(view.selectedText(), u"aZa"_s);
    }
};

QM_TEST(DiffViewTest)
#include "diffview.moc"
