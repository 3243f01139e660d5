/*
 * Tests how the shared controls look and behave when the keyboard moves the focus. The ring tests
 * take one picture with the focus parked on another button and one with it on the control, and
 * treat the pixels that differ as the ring, which is then measured for contrast or position. A
 * third test checks the ring colour by calculation alone, with no window. The last two cover where
 * the focus goes in a segmented choice and what a scroll area does when it arrives. The tests that
 * open a window wait until it is exposed before they act on it.
 */
#include "TestRegistry.h"

#include "Screenshots.h"

#include "shared/components/SegmentedControl.h"
#include "shared/theme/Appearance.h"
#include "shared/theme/AppearanceMode.h"
#include "shared/theme/ButtonKind.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/FocusFollower.h"
#include "shared/theme/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The three channel differences are added up, so a total of 6 still counts as the same: (10,10,10)
// and (12,12,12) match, (10,10,10) and (13,12,12) do not. Alpha is not compared.
bool same(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) <= 6;
}

// The focus indicator where it crosses row `y` going right from `x`: the pixels that
// differ between the focused and the unfocused picture, and their neighbours outside and
// inside. Empty when nothing differs.
struct Crossing {
    // All four colours come from the focused picture; the plain one only decides where the
    // indicator begins and ends.
    QColor outside;
    // The same pixel as `last` where the indicator is one pixel wide.
    QColor first;
    QColor last;
    QColor inside;
};

// Both pictures must be of the same size. If columns 14 to 16 differ, the result holds columns 13,
// 14, 16 and 17 in that order.
std::optional<Crossing> crossing(const QImage& focused, const QImage& plain, int x, int y)
{
    int start = x;
    while (start < focused.width() && same(focused.pixel(start, y), plain.pixel(start, y)))
        ++start;
    // `start` equals the width when nothing differed. A difference in the last column has no
    // neighbour inside, and one in column 0 has none outside, so neither can be measured.
    if (start >= focused.width() - 1 || start == 0)
        return std::nullopt;
    int end = start;
    // The run goes on while pixels differ, whatever their colour, so two lines that touch are one
    // crossing: `first` is on the outer line and `last` on the inner.
    while (end + 1 < focused.width() && !same(focused.pixel(end + 1, y), plain.pixel(end + 1, y)))
        ++end;
    return Crossing{focused.pixelColor(start - 1, y), focused.pixelColor(start, y), focused.pixelColor(end, y),
                    focused.pixelColor(end + 1, y)};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data first to supply the rows
// for the test it is named after.
class FocusTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once after the last test, so the dark appearance is applied at the end whichever row
    // came last.
    void cleanupTestCase() { AppearanceMode(AppearanceMode::dark).apply(); }

    // A focus the keyboard moved shows a ring that stands at 3:1 or more against what is
    // around it and against the fill it surrounds, on every kind of control and in both
    // appearances: the accent ring alone on a plain fill, with a second line inside it on
    // an accent fill, where the accent would vanish.
    void ringStandsOutOnBothSides_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("kind");
        // Two appearances by nine kinds make 18 rows. The row name, such as "dark raised tool",
        // also names the screenshot.
        for (const bool dark : {true, false}) {
            for (const char* kind : {"plain", "prominent", "default", "destructive", "tool", "raised tool",
                                     "check", "segment", "scroll area"})
                QTest::addRow("%s %s", dark ? "dark" : "light", kind) << dark << QString::fromLatin1(kind);
        }
    }
    void ringStandsOutOnBothSides()
    {
        QFETCH(bool, dark);
        QFETCH(QString, kind);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        QWidget window;
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        // Somewhere for the focus to be in the first picture; with the control alone in the window
        // there would be nothing to compare it with.
        auto* elsewhere = new QPushButton(u"Elsewhere"_s);
        QWidget* control = nullptr;
        if (kind == u"tool"_s || kind == u"raised tool"_s) {
            auto* tool = new QToolButton;
            tool->setText(u"Add Repository"_s);
            tool->setAutoRaise(kind == u"tool"_s);
            tool->setFocusPolicy(Qt::StrongFocus);
            control = tool;
        } else if (kind == u"check"_s) {
            control = new QCheckBox(u"Viewed"_s);
        } else if (kind == u"segment"_s) {
            auto* segments = new SegmentedControl;
            segments->addSegment(u"Branch"_s);
            segments->addSegment(u"Pull Request"_s);
            // The focus goes to a segment, not to the control around it, so the segment is what
            // gets measured.
            control = segments->segment(0);
            column->addWidget(segments, 0, Qt::AlignLeft);
        } else if (kind == u"scroll area"_s) {
            auto* area = new QScrollArea;
            auto* label = new QLabel(u"git diff --stat"_s);
            area->setWidget(label);
            area->setFixedSize(200, 60);
            area->setFrameShape(QFrame::NoFrame);
            control = area;
        } else {
            auto* button = new QPushButton(u"Create"_s);
            if (kind == u"prominent"_s)
                setButtonKind(button, ButtonKind::prominent);
            if (kind == u"destructive"_s) {
                setButtonKind(button, ButtonKind::destructive);
                // This row is both destructive and the default button, so it covers the two
                // together.
                button->setDefault(true);
            }
            if (kind == u"default"_s)
                button->setDefault(true);
            control = button;
        }
        // The segment is already in the column through its SegmentedControl. Adding it by itself
        // would make the window its parent and pull it out of there.
        if (kind != u"segment"_s)
            column->addWidget(control, 0, Qt::AlignLeft);
        column->addWidget(elsewhere, 0, Qt::AlignLeft);
        window.resize(320, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Qt sets this when a Tab press moves the focus, and QStyleOption::initFrom passes it to
        // the style as State_KeyboardFocusChange. The focus is moved by setFocus() here, with no
        // key press, so the mark is set by hand.
        window.setAttribute(Qt::WA_KeyboardFocusChange);

        // The focus is inside the window for both pictures, so what differs in the control's row
        // comes from the control gaining it, not from the window lacking any.
        elsewhere->setFocus(Qt::TabFocusReason);
        QTest::qWait(20);
        const QImage plain = window.grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        QTest::qWait(20);
        const QImage focused = window.grab().toImage();
        // Spaces become hyphens, so the row "dark raised tool" is saved as
        // focus-dark-raised-tool.png. It is saved before the checks, so a failing row leaves its
        // picture too.
        focused.save(QDir(screenshotFolder()).filePath(u"focus-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'))));

        // mapTo gives the place in the window even for a segment, whose own position is relative
        // to its parent.
        const QRect at(control->mapTo(&window, QPoint(0, 0)), control->size());
        // The scan starts 6 pixels left of the control to catch a ring drawn outside it; the
        // margin of 20 leaves room for that. The middle row meets the ring's left side and keeps
        // away from its corners.
        const std::optional<Crossing> ring = crossing(focused, plain, at.left() - 6, at.center().y());
        QVERIFY2(ring, "no focus ring");
        const auto says = [](const QColor& a, const QColor& b) {
            return qPrintable(a.name() + u" against "_s + b.name() + u": "_s
                              + QString::number(ControlColors::contrast(a, b), 'f', 2));
        };
        QVERIFY2(ControlColors::contrast(ring->first, ring->outside) >= 3, says(ring->first, ring->outside));
        QVERIFY2(ControlColors::contrast(ring->last, ring->inside) >= 3, says(ring->last, ring->inside));
    }

    // A check box's or radio button's ring is drawn whole inside the control, clear of its
    // box and its label: what the control paints is all that a parent shows of it.
    void toggleRingFitsInside_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("radio");
        for (const bool dark : {true, false}) {
            QTest::addRow("%s check box", dark ? "dark" : "light") << dark << false;
            QTest::addRow("%s radio button", dark ? "dark" : "light") << dark << true;
        }
    }
    // The control is grabbed by itself, not as part of the window, so a ring painted beyond its
    // edges would be missing from the picture just as it is on screen.
    void toggleRingFitsInside()
    {
        QFETCH(bool, dark);
        QFETCH(bool, radio);
        AppearanceMode(dark ? AppearanceMode::dark : AppearanceMode::light).apply();
        QWidget window;
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        // The cast gives the conditional one type; a QRadioButton pointer and a QCheckBox pointer
        // do not convert to each other.
        QAbstractButton* control = radio ? static_cast<QAbstractButton*>(new QRadioButton(u"Secret"_s))
                                         : new QCheckBox(u"Show resolved"_s);
        auto* elsewhere = new QPushButton(u"Elsewhere"_s);
        column->addWidget(control, 0, Qt::AlignLeft);
        column->addWidget(elsewhere, 0, Qt::AlignLeft);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        elsewhere->setFocus(Qt::TabFocusReason);
        QTest::qWait(20);
        const QImage plain = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        QTest::qWait(20);
        const QImage focused = control->grab().toImage();

        // Grows into the smallest rectangle around all differing pixels. It starts null, and
        // uniting with a null rectangle gives the other one, so the first pixel found sets it.
        // Pixels (2,3) and (40,18) give left 2, top 3, 39 by 16.
        QRect ring;
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x)
                if (!same(focused.pixel(x, y), plain.pixel(x, y)))
                    ring |= QRect(x, y, 1, 1);
        QVERIFY2(!ring.isEmpty(), "no focus ring");
        // Its far edges are inside the control, not cut off by it.
        QVERIFY2(ring.left() > 0 && ring.top() > 0 && ring.right() < focused.width() - 1
                     && ring.bottom() < focused.height() - 1,
                 qPrintable(u"ring %1,%2 %3x%4 in %5x%6"_s.arg(ring.x()).arg(ring.y()).arg(ring.width())
                                .arg(ring.height()).arg(focused.width()).arg(focused.height())));
        // And it goes round the box and the label without crossing them.
        QStyleOptionButton option;
        // initFrom copies the widget's state, rectangle and font metrics but not its text, which
        // the style needs to work out the label's extent.
        option.initFrom(control);
        option.text = control->text();
        const QRect box = control->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, control);
        const QRect label = control->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonFocusRect : QStyle::SE_CheckBoxFocusRect, &option, control);
        // Shrinking the ring's rectangle by 2 on each side leaves room for its line: if the box
        // begins at x 5, the ring must begin at 3 or further left.
        QVERIFY(ring.adjusted(2, 2, -2, -2).contains(box | label));
    }

    // The ring's colour itself keeps 3:1 on every background and control fill, whatever
    // accent the desktop gives.
    void ringColourKeepsItsContrast_data()
    {
        QTest::addColumn<QColor>("accent");
        // The accents run from light to dark on purpose: yellow is hard to see on a light ground
        // and navy on a dark one, so using the accent unchanged would not do for all of them.
        QTest::newRow("dark blue") << QColor(0x0A, 0x84, 0xFF);
        QTest::newRow("light blue") << QColor(0x00, 0x7A, 0xFF);
        QTest::newRow("yellow") << QColor(0xFF, 0xD6, 0x0A);
        QTest::newRow("navy") << QColor(0x1D, 0x2B, 0x53);
        QTest::newRow("grey") << QColor(0x8E, 0x8E, 0x93);
    }
    void ringColourKeepsItsContrast()
    {
        QFETCH(QColor, accent);
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            // One ring colour per scheme has to clear all seven grounds below. The scheme is
            // passed in, so no appearance needs applying first.
            const QColor ring = ControlColors::focusRing(scheme, accent);
            for (const QColor& ground :
                 {Theme::canvas.resolve(scheme), Theme::sidebar.resolve(scheme), Theme::surface.resolve(scheme),
                  Theme::raised.resolve(scheme), Theme::codeBackground.resolve(scheme),
                  ControlColors::buttonFill(scheme), ControlColors::fieldFill(scheme)})
                QVERIFY2(ControlColors::contrast(ring, ground) >= 3, qPrintable(ring.name() + u" on "_s + ground.name()));
        }
    }

    // A segmented choice is one Tab stop, its chosen segment; the arrows choose the one
    // beside it and take the focus along, stopping at either end.
    void segmentedControlIsOneStop()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(u"Before"_s);
        auto* segments = new SegmentedControl;
        for (const QString& title : {u"Branch"_s, u"Pull Request"_s, u"Issue"_s})
            segments->addSegment(title);
        auto* after = new QPushButton(u"After"_s);
        for (QWidget* w : std::initializer_list<QWidget*>{before, segments, after})
            column->addWidget(w);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // comparisons below depend on this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        QList<int> chosen;
        // Records each signal in order, so a key that should choose nothing shows up as an extra
        // entry if it does.
        connect(segments, &SegmentedControl::chosen, this, [&](int index) { chosen.append(index); });

        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), segments->segment(0));
        // One Tab from the first segment has to pass over the other two.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), segments->segment(0));
        // From segment 0, Left has nowhere to go, Right chooses 1, Down chooses 2, Right is
        // stopped at the end and Up returns to 1, so only 1, 2, 1 are signalled. The focus widget
        // is looked up again for each key because the focus moves with the choice.
        for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up})
            QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(chosen, (QList<int>{1, 2, 1}));
        QCOMPARE(segments->current(), 1);
        QCOMPARE(QApplication::focusWidget(), segments->segment(1));
        // The stop moved with the choice.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), segments->segment(1));
    }

    // Tab brings a control below the fold into view; a click elsewhere scrolls nothing.
    void keyboardFocusScrollsIntoView()
    {
        AppearanceMode(AppearanceMode::dark).apply();
        QScrollArea area;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        QList<QPushButton*> buttons;
        for (int i = 0; i < 30; ++i) {
            buttons.append(new QPushButton(u"Button %1"_s.arg(i)));
            column->addWidget(buttons.last());
        }
        // Handed over once its layout is filled, so the area takes the content at its full height,
        // far more than the 200 pixels in view.
        area.setWidget(content);
        area.resize(240, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCOMPARE(area.verticalScrollBar()->value(), 0);

        // True only when the whole button lies in the viewport; one cut by the edge does not
        // count.
        const auto shown = [&](QWidget* w) {
            const QRect r(w->mapTo(area.viewport(), QPoint(0, 0)), w->size());
            return area.viewport()->rect().contains(r);
        };
        // Comes before the Tab moves because it relies on the area still being at the top, with
        // button 20 out of view.
        buttons.at(20)->setFocus(Qt::MouseFocusReason);
        // Gives a wrong scroll time to happen; a QTRY check would pass at once on the value that
        // is already 0.
        QTest::qWait(20);
        QCOMPARE(area.verticalScrollBar()->value(), 0);
        buttons.at(25)->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(shown(buttons.at(25)));
        // With button 25 in view, button 2 is above the viewport, so this checks scrolling up as
        // well.
        buttons.at(2)->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(shown(buttons.at(2)));
    }
};

QM_TEST(FocusTest)
#include "focus.moc"
