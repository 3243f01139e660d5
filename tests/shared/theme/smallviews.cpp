/*
 * Checks small themed widgets by what they report and by what they paint: a test sizes or shows a
 * widget, grabs it into an image and compares single pixels with the expected colours. Those
 * colours belong to the dark appearance, which is set once for the whole class, so a test that
 * switches it has to switch back. Animated widgets are watched through the event loop with waiting
 * checks, because their values move with time. One test puts the views together in a window in
 * both appearances and can save the pictures.
 */
#include "TestRegistry.h"

#include "shared/components/TopLeadingScroll.h"
#include "shared/theme/AccentGlow.h"
#include "shared/theme/AgentBadge.h"
#include "shared/theme/AssetImage.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/Card.h"
#include "shared/theme/Chip.h"
#include "shared/theme/DiffStat.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/ImageAssets.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"
#include "shared/theme/WorkingDots.h"

#include <QDir>
#include <QGridLayout>
#include <QCheckBox>
#include <QLabel>
#include <QStyleOptionSlider>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// Channels are compared one by one, alpha included, and the tolerance itself still passes. A
// colour built from a plain hex number is opaque, so a half-transparent pixel fails against it
// even if its red, green and blue agree.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

class SmallViewsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }

    void diffStatText_data()
    {
        QTest::addColumn<qint64>("added");
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<QString>("plus");
        QTest::addColumn<QString>("minus");
        // The minus is the sign U+2212 and not the ASCII hyphen, and a zero carries its sign too.
        QTest::newRow("zeros shown") << qint64(0) << qint64(0) << "+0" << QString(QChar(0x2212)) + u"0"_s;
        QTest::newRow("no grouping") << qint64(1234) << qint64(56789) << "+1234" << QString(QChar(0x2212)) + u"56789"_s;
        // Five billion does not fit into 32 bits, so a count narrowed to an int on its way to the
        // text would show here.
        QTest::newRow("large") << qint64(5000000000) << qint64(1) << "+5000000000" << QString(QChar(0x2212)) + u"1"_s;
    }
    void diffStatText()
    {
        QFETCH(qint64, added);
        QFETCH(qint64, removed);
        QFETCH(QString, plus);
        QFETCH(QString, minus);
        DiffStat stat(added, removed);
        QCOMPARE(stat.additionsText(), plus);
        QCOMPARE(stat.deletionsText(), minus);
    }

    void chipIsTintedAndPadded()
    {
        Chip chip(u"main"_s, std::nullopt, QColor(255, 0, 0));
        // No layout sizes a lone widget, so it gets the size it asks for before it is painted.
        chip.resize(chip.sizeHint());
        const QImage img = chip.grab().toImage();
        // The capsule's fill at the left padding: the tint at 12 %.
        const QColor fill = img.pixelColor(4, img.height() / 2);
        // Colours are read back with the alpha divided out, so a faint red still has red 255 and
        // green 0; just the alpha tells how strong the tint is.
        QCOMPARE(fill.red(), 255);
        QCOMPARE(fill.green(), 0);
        // 12 % of 255 is 30.6, rounded to 31, with two levels of room for blending.
        QVERIFY2(qAbs(fill.alpha() - 31) <= 2, qPrintable(QString::number(fill.alpha())));
        // Outside the capsule's rounded end nothing is drawn.
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
        // The text itself is drawn in the full tint.
        int strong = 0;
        for (int x = 8; x < img.width() - 8; ++x)
            for (int y = 0; y < img.height(); ++y)
                strong += img.pixelColor(x, y).alpha() > 200 && img.pixelColor(x, y).red() > 200;
        // The fill's alpha of about 31 is far below 200, so what was counted can come from the
        // letters alone.
        QVERIFY(strong > 5);

        Chip withSymbol(u"main"_s, u"arrow.triangle.branch"_s, QColor(255, 0, 0));
        // The symbol needs at least 14 pixels more in width but must not change the height, or
        // chips in one row would differ.
        QVERIFY(withSymbol.sizeHint().width() >= chip.sizeHint().width() + 14);
        QCOMPARE(withSymbol.sizeHint().height(), chip.sizeHint().height());

        // A new text is measured anew, never with the old one's width.
        const int short_ = chip.sizeHint().width();
        chip.setText(u"quillmere/a-much-longer-branch"_s);
        QVERIFY(chip.sizeHint().width() > short_ + 50);
        chip.setText(u"main"_s);
        // Exact equality shows that the width depends on the text alone and keeps nothing of the
        // longer one.
        QCOMPARE(chip.sizeHint().width(), short_);
    }

    void workingDotsOpacities_data()
    {
        QTest::addColumn<qreal>("phase");
        QTest::addColumn<qreal>("d0");
        QTest::addColumn<qreal>("d1");
        QTest::addColumn<qreal>("d2");
        // A dot's opacity is 0.35 plus 0.65 times the sine of the phase, with 0.7 taken off the
        // phase for the second dot and 1.4 for the third. Where the sine is negative it counts as
        // 0, so at phase 0 the later dots rest at 0.35 and do not go below it.
        QTest::newRow("0") << 0.0 << 0.35 << 0.35 << 0.35;
        QTest::newRow("pi/2") << std::numbers::pi / 2 << 1.0 << 0.35 + 0.65 * std::sin(std::numbers::pi / 2 - 0.7)
                              << 0.35 + 0.65 * std::sin(std::numbers::pi / 2 - 1.4);
        QTest::newRow("3pi/2") << 3 * std::numbers::pi / 2 << 0.35 << 0.35 << 0.35;
    }
    void workingDotsOpacities()
    {
        QFETCH(qreal, phase);
        QFETCH(qreal, d0);
        QFETCH(qreal, d1);
        QFETCH(qreal, d2);
        QVERIFY(qFuzzyCompare(WorkingDots::dotOpacity(phase, 0), d0));
        QVERIFY(qFuzzyCompare(WorkingDots::dotOpacity(phase, 1), d1));
        QVERIFY(qFuzzyCompare(WorkingDots::dotOpacity(phase, 2), d2));
        // Just the pi/2 row, about 1.57, falls in this range. The checks pin the table's own
        // formula to plain numbers: 0.35 + 0.65 x 0.765 is about 0.847, and 0.35 + 0.65 x 0.170 is
        // about 0.460.
        if (phase > 1 && phase < 2) {
            QVERIFY(qAbs(d1 - 0.85) < 0.01);
            QVERIFY(qAbs(d2 - 0.46) < 0.01);
        }
    }

    void workingDotsAnimateOnlyWhileShown()
    {
        WorkingDots dots;
        QCOMPARE(dots.sizeHint(), QSize(26, 6));
        // A widget that was made but not shown must not run its animation.
        QVERIFY(!dots.isAnimating());
        dots.show();
        QVERIFY(dots.isAnimating());
        // The phase moves only while events are handled, which this waiting check does between its
        // tries.
        QTRY_VERIFY(dots.phase() > 0.5);
        dots.hide();
        QVERIFY(!dots.isAnimating());
    }

    void topLeadingScrollPinsSmallContentAndScrollsLarge()
    {
        auto* label = new QLabel(u"one line"_s);
        TopLeadingScroll scroll(label);
        scroll.resize(400, 300);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        QCOMPARE(label->pos(), QPoint(0, 0));
        // Small content is stretched to the whole viewport, so its top left corner stays in place
        // and a maximum of 0 leaves nothing to scroll.
        QCOMPARE(label->size(), scroll.viewport()->size());
        QCOMPARE(scroll.horizontalScrollBar()->maximum(), 0);
        // Content that grows past the visible area starts scrolling.
        label->setText(QString(200, u'x'));
        // The label has no word wrap, so 200 letters stay on one line wider than 400 pixels. The
        // new size arrives through posted events, hence the waiting check.
        QTRY_VERIFY(label->width() > 400);
        QTRY_VERIFY(scroll.horizontalScrollBar()->maximum() > 0);

        auto* big = new QWidget;
        big->setMinimumSize(1000, 900);
        TopLeadingScroll large(big);
        large.resize(400, 300);
        large.show();
        QVERIFY(QTest::qWaitForWindowExposed(&large));
        // The minimum of 1000 by 900 exceeds the 400 by 300 window both ways, and the content
        // keeps it instead of being squeezed.
        QCOMPARE(big->size(), QSize(1000, 900));
        QVERIFY(large.horizontalScrollBar()->maximum() > 0);
        QVERIFY(large.verticalScrollBar()->maximum() > 0);
        QCOMPARE(big->pos(), QPoint(0, 0));
    }

    void cardFillsOutlinesAndLeavesCornersClear()
    {
        auto* content = new QWidget;
        content->setMinimumSize(120, 80);
        QWidget host;
        // The parent has to be set before the call, because the card takes over the place its
        // content had under the host.
        content->setParent(&host);
        Card* c = card(content, 10, Theme::surface);
        QCOMPARE(c->parentWidget(), &host);
        c->resize(120, 80);
        const QImage img = c->grab().toImage();
        // With a radius of 10 the corner pixel lies outside the rounding and stays transparent.
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
        QVERIFY(near(img.pixelColor(60, 40), QColor(0x0B1222)));
        // The middle of the top and of the left side lie on the border line, away from the
        // rounding. The wider tolerance allows for some blending with what lies beside the line.
        QVERIFY(near(img.pixelColor(60, 0), QColor(0x1A2540), 8));
        QVERIFY(near(img.pixelColor(0, 40), QColor(0x1A2540), 8));
        QCOMPARE(c->contentsMargins(), QMargins());
        // The border takes no room: the content covers the card's whole 120 by 80.
        QCOMPARE(content->geometry(), QRect(0, 0, 120, 80));
    }

    void glowSitsBehindAndTakesNoClicks()
    {
        QWidget host;
        host.resize(600, 500);
        auto* child = new QLabel(u"over"_s, &host);
        AccentGlow* glow = accentGlow(&host, 0.5);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(glow->geometry(), host.rect());
        QVERIFY(glow->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Children are stacked in list order, the later ones on top. The glow was made after the
        // label yet must come before it in the list, or it would be painted over the text.
        QCOMPARE(host.children().indexOf(glow) < host.children().indexOf(child), true);
        // No edge of the wash shows: clear along every side of the view, and nowhere a step
        // between neighbouring pixels that would read as a line.
        auto checkFaded = [](const QImage& img) {
            int strongest = 0;
            int step = 0;
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    const int a = img.pixelColor(x, y).alpha();
                    strongest = std::max(strongest, a);
                    // Looking left and up meets each pair of neighbouring pixels once; the first
                    // column and row have no such neighbour.
                    if (x > 0)
                        step = std::max(step, qAbs(a - img.pixelColor(x - 1, y).alpha()));
                    if (y > 0)
                        step = std::max(step, qAbs(a - img.pixelColor(x, y - 1).alpha()));
                }
            }
            for (int x = 0; x < img.width(); ++x) {
                // Two levels of 255 are allowed for rounding; more would show as a line along the
                // side.
                QVERIFY2(img.pixelColor(x, 0).alpha() <= 2, qPrintable(QString::number(x)));
                QVERIFY(img.pixelColor(x, img.height() - 1).alpha() <= 2);
            }
            for (int y = 0; y < img.height(); ++y) {
                QVERIFY(img.pixelColor(0, y).alpha() <= 2);
                QVERIFY(img.pixelColor(img.width() - 1, y).alpha() <= 2);
            }
            // A blank image would pass the checks of the edges and steps, so the middle has to be
            // clearly visible as well.
            QVERIFY2(strongest > 60, qPrintable(QString::number(strongest)));
            // A rounding step of a few levels; the cut edge stepped by the glow's whole strength.
            QVERIFY2(step <= 4, qPrintable(QString::number(step)));
        };
        checkFaded(glow->grab().toImage());
        host.resize(800, 500);
        // The glow follows the size of its host by itself; nobody resizes it here.
        QCOMPARE(glow->geometry(), host.rect());
        // A column narrower than the glow fades out by its sides too.
        host.resize(300, 500);
        checkFaded(glow->grab().toImage());
    }

    void badgeRingShowsOnlyWhileRunning()
    {
        // The ring band lies 1 to 3 pixels outside the tile, at the widget's edge.
        auto ringAlpha = [](AgentBadge& b) {
            const QImage img = b.grab().toImage();
            // At half height the tile begins at x = 3, so x = 1 is the middle of the band in front
            // of it.
            return img.pixelColor(1, img.height() / 2).alpha();
        };
        AgentBadge idle(AgentKind::codex, 22, false);
        // The tile of 22 has 3 pixels around it for the ring: 22 + 2 x 3 = 28.
        QCOMPARE(idle.sizeHint(), QSize(28, 28));
        QCOMPARE(idle.tileRect(), QRectF(3, 3, 22, 22));
        idle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&idle));
        QVERIFY(!idle.isPulsing());
        QCOMPARE(ringAlpha(idle), 0);
        // The tile itself is drawn.
        QVERIFY(idle.grab().toImage().pixelColor(14, 5).alpha() > 200);

        idle.setRunning(true);
        QVERIFY(idle.isPulsing());
        // The ring must be visible at once, without waiting for the animation to climb.
        QVERIFY(ringAlpha(idle) > 20);
        QTRY_VERIFY(idle.ringOpacity() > 0.8);
        // An opacity of 0.8 would be an alpha of 204; 150 leaves room for blending at the band's
        // edges.
        QVERIFY(ringAlpha(idle) > 150);
        QTRY_VERIFY(idle.ringOpacity() < 0.3); // and back down: it reverses
        idle.setRunning(false);
        QVERIFY(!idle.isPulsing());
        // Stopping sets the opacity back to exactly 0 instead of leaving it where the pulse was.
        // QCOMPARE is relative for floating point numbers and gives no slack next to 0.
        QCOMPARE(idle.ringOpacity(), 0.0);
        QCOMPARE(ringAlpha(idle), 0);

        AgentBadge running(AgentKind::claude, 24, true);
        QVERIFY(!running.isPulsing()); // not before it is shown
        running.show();
        QVERIFY(QTest::qWaitForWindowExposed(&running));
        QVERIFY(running.isPulsing());
        QVERIFY(running.ringOpacity() >= 0.15);
        QTRY_VERIFY(running.ringOpacity() > 0.8);
        // The Claude tile runs from the second accent at the top left to the accent.
        const QImage img = running.grab().toImage();
        // The pixel lies two pixels inside the tile's corner at (3, 3), where the gradient has
        // already moved a little, hence the tolerance of 40.
        QVERIFY(near(img.pixelColor(5, 5), QColor(0x3AA8F0), 40));
    }

    // Draws every small view in both appearances; with QUILLMERE_SCREENSHOTS set, the
    // pictures are saved there for a person to look at.
    void gallery()
    {
        // An unset variable gives an empty string, and then nothing is saved below.
        const QString out = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            mode.apply();
            QWidget window;
            window.setWindowTitle(u"Gallery"_s);
            auto* grid = new QVBoxLayout(&window);
            grid->setContentsMargins(20, 20, 20, 20);
            grid->setSpacing(14);
            // The glow stays out of the layout, since it takes the window's whole rectangle by
            // itself.
            accentGlow(&window, 0.15);

            auto* chips = new QHBoxLayout;
            chips->addWidget(new Chip(u"main"_s, std::nullopt, Theme::accent));
            chips->addWidget(new Chip(u"quillmere/fix-login"_s, "arrow.triangle.branch"_sf, Theme::subtle, true));
            chips->addWidget(new Chip(u"Full access"_s, "exclamationmark.triangle.fill"_sf, Theme::warning));
            chips->addWidget(new Chip(u"PR open"_s, "arrow.triangle.pull"_sf, Theme::added));
            chips->addWidget(new DiffStat(1234, 0));
            chips->addWidget(new DiffStat(12, 7));
            chips->addWidget(new WorkingDots);
            chips->addStretch();
            grid->addLayout(chips);

            auto* badges = new QHBoxLayout;
            for (qreal size : {14.0, 16.0, 22.0, 24.0, 48.0}) {
                // Comparing with == is exact here because the sizes come from the same literals.
                // One badge of either kind runs: Claude at 22 and Codex at 24.
                badges->addWidget(new AgentBadge(AgentKind::claude, size, size == 22.0));
                badges->addWidget(new AgentBadge(AgentKind::codex, size, size == 24.0));
            }
            badges->addStretch();
            grid->addLayout(badges);

            auto* inner = new QLabel(u"A card: radius 10 on the surface colour, 1-pixel border."_s);
            inner->setTextFormat(Qt::PlainText);
            inner->setContentsMargins(14, 12, 14, 12);
            inner->setFont(Fonts::ui(13));
            grid->addWidget(card(inner, 10, Theme::surface));

            auto* icons = new QGridLayout;
            icons->setSpacing(6);
            const QStringList names = Icons::names();
            for (int i = 0; i < names.size(); ++i) {
                auto* l = new QLabel;
                l->setPixmap(Icons::pixmap(names[i], Theme::accent, 18));
                l->setToolTip(names[i]);
                // Rows of 24: the icon with index 50 goes to row 2, column 2, both counted from 0.
                icons->addWidget(l, i / 24, i % 24);
            }
            grid->addLayout(icons);

            auto* images = new QHBoxLayout;
            for (const auto& [name, side] : {std::pair{u"Welcome"_s, 200}, {u"Assistant"_s, 150}, {u"NoChanges"_s, 120}})
                images->addWidget(new AssetImage(name, QSize(side, side)));
            images->addStretch();
            grid->addLayout(images);

            window.resize(760, 620);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Half a second lets the dots and the two running badges move on from their first
            // frame before the picture is taken.
            QTest::qWait(500);
            const QImage shot = window.grab().toImage();
            // This pixel lies in the layout's 20-pixel margin, where no view is and the glow has
            // faded out, so it shows the bare canvas. It is counted from the image's own size and
            // so holds at other screen scales too.
            QCOMPARE(shot.pixelColor(shot.width() - 2, shot.height() - 2),
                     mode == AppearanceMode::dark ? QColor(0x060A14) : QColor(0xF6F7F9));
            // Saving makes no folder: if the one named does not exist, the check fails.
            if (!out.isEmpty())
                QVERIFY(shot.save(QDir(out).filePath(u"gallery-"_s + mode.rawValue() + u".png"_s)));
        }
        AppearanceMode(AppearanceMode::dark).apply();
    }

    void standardControlsStayVisibleOnTheDarkCanvas()
    {
        // Set again because a check that fails in the gallery leaves that test early, perhaps with
        // the light appearance still on.
        AppearanceMode(AppearanceMode::dark).apply();
        QWidget host;
        auto* box = new QCheckBox(u"Unchecked"_s, &host);
        box->adjustSize();
        host.resize(200, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Some pixel of the indicator stands clearly apart from the canvas.
        const QImage img = box->grab().toImage();
        const QColor canvas(0x060A14);
        int outline = 0;
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < img.height(); ++y) {
                const QColor c = img.pixelColor(x, y);
                // The sum is worked out before the comparison, so 0 or 1 is added per pixel.
                // Against the canvas (6, 10, 20) a grey of 60 differs by 54 + 50 + 40 = 144 and
                // counts; a grey of 40 differs by 84 and does not.
                outline += qAbs(c.red() - canvas.red()) + qAbs(c.green() - canvas.green())
                        + qAbs(c.blue() - canvas.blue()) > 120;
            }
        QVERIFY(outline > 10);

        // Scroll bars have no arrow buttons; the thumb is where the value says.
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        bar.setPageStep(100);
        bar.resize(12, 400);
        QStyleOptionSlider opt;
        // This fills in the general state of the widget; the slider's numbers are set by hand
        // below. The style is asked about the option's position 100, while the bar's own value
        // stays 0.
        opt.initFrom(&bar);
        opt.orientation = Qt::Vertical;
        opt.minimum = 0;
        opt.maximum = 100;
        opt.pageStep = 100;
        opt.sliderPosition = 100;
        QStyle* style = bar.style();
        QVERIFY(style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, &bar).isEmpty());
        const QRect thumb = style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar);
        // The thumb's share is the page over range plus page: 100 / (100 + 100) is half of the 400
        // pixels. No arrow button takes anything off that length.
        QCOMPARE(thumb.height(), 200);
        // At the largest position the thumb fills rows 200 to 399; QRect counts the bottom row as
        // inside.
        QCOMPARE(thumb.bottom(), 399);
        QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, thumb.center(), &bar),
                 QStyle::SC_ScrollBarSlider);
        // Row 10 is above the thumb, so a click there pages back.
        QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, QPoint(6, 10), &bar),
                 QStyle::SC_ScrollBarSubPage);
    }

    void squircleStaysInsideItsRect()
    {
        const QRectF r(0, 0, 100, 60);
        const QPainterPath p = Squircle::path(r, 10);
        // The curve has to reach the sides of the rectangle as well as stay within them, so the
        // bounds must match closely.
        QVERIFY(qAbs(p.boundingRect().width() - 100) < 0.01);
        QVERIFY(qAbs(p.boundingRect().height() - 60) < 0.01);
        QVERIFY(p.contains(QPointF(50, 30)));
        QVERIFY(p.contains(QPointF(50, 0.5)));
        // Even a plain round corner of radius 10 leaves this point out: it is about 12.7 away from
        // the corner's centre at (10, 10). The next check is the same at the opposite corner.
        QVERIFY(!p.contains(QPointF(1, 1)));
        QVERIFY(!p.contains(QPointF(99, 59)));
        // A capsule-sized radius still gives a closed shape within the rect.
        const QPainterPath capsule = Squircle::capsule(QRectF(0, 0, 80, 20));
        QVERIFY(capsule.contains(QPointF(40, 10)));
        QVERIFY(!capsule.contains(QPointF(1, 1)));
        // An empty rectangle gives an empty path and not a stray point or curve.
        QVERIFY(Squircle::path(QRectF(), 5).isEmpty());
    }
};

QM_TEST(SmallViewsTest)
#include "smallviews.moc"
