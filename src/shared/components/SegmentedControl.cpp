/*
 * Lays out a row of checkable push buttons in which at most one is checked. A click reaches
 * choose() through the clicked connection; an arrow key goes from Segment::keyPressEvent through
 * SegmentKeys to step(), which looks for an enabled neighbour and then calls choose() too. Both
 * paths end in setCurrent(), the one place that writes m_current, and it keeps the checked states
 * and focus policies in line with it. The control paints the track and hairlines first, and the
 * segments paint over them as its children.
 */
#include "shared/components/SegmentedControl.h"

#include "shared/theme/Appearance.h"
#include "shared/theme/ControlColors.h"
#include "shared/theme/ControlPainter.h"
#include "shared/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

// Lets Segment, which is local to this file, reach the private step() and m_segments. It stays
// outside the unnamed namespace because the header's friend declaration names a global class.
class SegmentKeys {
public:
    static void step(SegmentedControl* control, QPushButton* from, int by)
    {
        // indexOf() gives -1 for a button that is not in the list, and step() turns that away.
        control->step(int(control->m_segments.indexOf(from)), by);
    }
};

namespace {

constexpr int kInset = 2;
constexpr qreal kSegmentRadius = 4.5;
constexpr int kSegmentPadding = 9;

class Segment : public QPushButton {
public:
    Segment(const QString& title, QWidget* parent)
        : QPushButton(title, parent)
    {
        setCheckable(true);
        setAutoDefault(false);
        // setCurrent() later gives one segment its Tab focus.
        setFocusPolicy(Qt::NoFocus);
        // Repaints on enter and leave, which the underMouse() test in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Measured in the widget's own font, not the Medium weight painted when checked, so
        // choosing a segment does not change its width. A title 40 pixels wide gives 40 + 2 * 9 =
        // 58.
        return {fm.horizontalAdvance(text()) + 2 * kSegmentPadding, fm.height() + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A click on the chosen segment leaves it chosen.
    void nextCheckState() override { setChecked(true); }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Right to left, the row is mirrored and segment 0 sits at the right, so Left has to raise
        // the index.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int by = 0;
        switch (event->key()) {
        case Qt::Key_Up: by = -1; break;
        case Qt::Key_Down: by = 1; break;
        case Qt::Key_Left: by = rtl ? 1 : -1; break;
        case Qt::Key_Right: by = rtl ? -1 : 1; break;
        default: return QPushButton::keyPressEvent(event);
        }
        // Arrow keys can carry the keypad modifier, so that one is let through; with any other
        // modifier the key is left to the button.
        if (event->modifiers() & ~Qt::KeypadModifier)
            return QPushButton::keyPressEvent(event);
        // The cast is unchecked: a Segment has to stay a direct child of its SegmentedControl, as
        // addSegment() makes it.
        SegmentKeys::step(static_cast<SegmentedControl*>(parentWidget()), this, by);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = Appearance::schemeOf(this);
        const QRectF r = rect();
        if (isChecked()) {
            QPainterPath pill;
            // The half-pixel inset centres the 1-pixel border on whole pixels, so it stays sharp
            // and inside the widget.
            pill.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kSegmentRadius, kSegmentRadius);
            p.fillPath(pill, ControlColors::chosenFill(scheme));
            if (scheme == ColorScheme::light)
                p.strokePath(pill, QPen(ControlColors::border(scheme), 1));
        } else if (isEnabled() && (isDown() || underMouse())) {
            ControlPainter::filledPanel(&p, r, isDown() ? ControlColors::pressedTint(scheme)
                                                        : ControlColors::hoverTint(scheme), kSegmentRadius);
        }
        // Only a focus the keyboard moved here shows, so the first segment of a sheet does
        // not look chosen when the sheet opens.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange))
            ControlPainter::focusRing(&p, r, scheme, kSegmentRadius,
                                      isChecked() ? ControlColors::chosenFill(scheme) : ControlColors::buttonFill(scheme));
        QFont f = font();
        if (isChecked())
            f.setWeight(QFont::Medium);
        p.setFont(f);
        QColor color = (isChecked() ? Theme::text : Theme::subtle).resolve(scheme);
        if (!isEnabled())
            color.setAlphaF(0.4f);
        p.setPen(color);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

} // namespace

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The control owns the returned button as its parent.
QPushButton* SegmentedControl::addSegment(const QString& title)
{
    auto* button = new Segment(title, this);
    button->setFont(font());
    const int index = int(m_segments.size());
    m_segments.append(button);
    static_cast<QHBoxLayout*>(layout())->addWidget(button, m_expanding ? 1 : 0);
    // The captured index stays right because segments are only appended, never removed or
    // reordered.
    connect(button, &QAbstractButton::clicked, this, [this, index] {
        choose(index);
    });
    // Also true after setCurrent() chose none: the next segment added then makes segment 0 the
    // chosen one, without a signal.
    if (m_current < 0)
        setCurrent(0);
    else
        button->setChecked(false);
    return button;
}

// Null when the index is out of range.
QPushButton* SegmentedControl::segment(int index) const { return m_segments.value(index); }

void SegmentedControl::setCurrent(int index)
{
    // Out of range is not clamped to the nearest: with three segments, 3 gives -1, not 2.
    m_current = index >= 0 && index < count() ? index : -1;
    // The chosen segment is the control's one Tab stop (the first while none is chosen).
    const int stop = std::max(0, m_current);
    for (int i = 0; i < count(); ++i) {
        m_segments.at(i)->setChecked(i == m_current);
        m_segments.at(i)->setFocusPolicy(i == stop ? Qt::TabFocus : Qt::NoFocus);
    }
    // The hairlines depend on m_current, so the control itself must repaint as well as the
    // buttons.
    update();
}

void SegmentedControl::choose(int index)
{
    // Compared before setCurrent() overwrites m_current. The signal comes last, so a handler
    // already sees the new current().
    const bool changed = index != m_current;
    setCurrent(index);
    if (changed)
        emit chosen(index);
}

// Moves in the direction of `by`, skipping disabled segments and stopping at the ends without
// wrapping. From 0 by 1 with segment 1 disabled, it chooses 2; if there is no segment 2, nothing
// changes. `by` must not be 0, or a disabled start would loop forever.
void SegmentedControl::step(int from, int by)
{
    int to = from + by;
    while (to >= 0 && to < count() && !m_segments.at(to)->isEnabled())
        to += by;
    if (from < 0 || to < 0 || to >= count())
        return;
    QPushButton* segment = m_segments.at(to);
    // Read before choose(), whose signal may run a handler that moves the focus.
    const bool hadFocus = m_segments.at(from)->hasFocus();
    choose(to);
    if (hadFocus)
        segment->setFocus(Qt::TabFocusReason);
}

void SegmentedControl::setExpanding(bool expanding)
{
    // Kept for addSegment(), which gives later segments the same stretch as those updated here.
    m_expanding = expanding;
    setSizePolicy(expanding ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (QPushButton* button : std::as_const(m_segments))
        row->setStretchFactor(button, expanding ? 1 : 0);
}

void SegmentedControl::changeEvent(QEvent* event)
{
    // addSegment() set each button's font explicitly, so a new font is handed on here; the
    // buttons' size hints are measured in it.
    if (event->type() == QEvent::FontChange) {
        for (QPushButton* button : std::as_const(m_segments))
            button->setFont(font());
    }
    QWidget::changeEvent(event);
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = Appearance::schemeOf(this);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ControlPainter::kRadius,
                         ControlPainter::kRadius);
    p.fillPath(track, Theme::raised.resolve(scheme));
    p.strokePath(track, QPen(ControlColors::border(scheme), 1));
    // A hairline between two segments that are both unchosen.
    p.setPen(QPen(ControlColors::border(scheme), 1));
    for (int i = 1; i < count(); ++i) {
        // With segment 1 chosen, the lines at 1 and 2 are left out. With none chosen, m_current is
        // -1 and every line is drawn.
        if (i == m_current || i - 1 == m_current)
            continue;
        const QRect g = m_segments.at(i)->geometry();
        // The centre of the pixel column just left of the segment: a left edge of 62 gives 61.5,
        // which fills column 61.
        const qreal x = g.left() - 0.5;
        // QRect::bottom() is top + height - 1, so -3 leaves the same 4 pixels as at the top: top 2
        // and height 24 give a line from 6 to 22 in a segment that ends at 26.
        p.drawLine(QPointF(x, g.top() + 4), QPointF(x, g.bottom() - 3));
    }
}
