/*
 * Measures and paints one tab button. sizeHint() and paintEvent() each walk the same row from left
 * to right, symbol, title, counts, dot, so a change to the spacing or parts in one has to be made
 * in the other. The setters request a repaint, and those that alter the width also call
 * updateGeometry() so that the layout measures again.
 */
#include "features/inspector/InspectorTabButton.h"

#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/DiffStat.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/Squircle.h"
#include "shared/theme/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kSymbolSize = 10;
constexpr qreal kSpacing = 5;
constexpr qreal kDot = 6;
constexpr qreal kHorizontalInset = 10;
constexpr qreal kVerticalInset = 6;

QFont titleFont() { return Fonts::ui(12, QFont::Medium); }

} // namespace

InspectorTabButton::InspectorTabButton(InspectorTab tab, QWidget* parent)
    : QAbstractButton(parent)
    , m_tab(tab)
{
    setText(rawValue(tab));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Colours are resolved during painting, so a repaint is enough to pick up a new appearance.
    AppearanceFollower::follow(this, [this] { update(); });
}

void InspectorTabButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The policy governs how focus is gained and does not take it away: a deselected button that
    // has the focus keeps it until InspectorView::setTab() moves it.
    setFocusPolicy(selected ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void InspectorTabButton::setIconOnly(bool iconOnly)
{
    if (m_iconOnly == iconOnly)
        return;
    m_iconOnly = iconOnly;
    setToolTip(iconOnly ? text() : QString());
    updateGeometry();
    update();
}

void InspectorTabButton::keyPressEvent(QKeyEvent* event)
{
    // Not passed on, because the base class uses the arrow keys to move the focus between widgets;
    // here the owner moves the selection and the focus follows it.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        emit stepRequested(event->key() == Qt::Key_Left ? -1 : 1);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void InspectorTabButton::setCounts(std::optional<Counts> counts)
{
    // Counts has no equality operator, so unlike the other setters this one measures and repaints
    // on each call.
    m_counts = counts;
    updateGeometry();
    update();
}

void InspectorTabButton::setDot(bool dot)
{
    if (m_dot == dot)
        return;
    m_dot = dot;
    updateGeometry();
    update();
}

QSize InspectorTabButton::sizeHint() const { return sizeHint(m_iconOnly); }

QSize InspectorTabButton::sizeHint(bool iconOnly) const
{
    // The bar asks each tab both ways at every fit; the title is shaped once.
    if (!m_titleSize) {
        // The cached size is never cleared, so it holds only while the text and the title font
        // stay as they are.
        const QFontMetricsF fm(titleFont());
        m_titleSize = QSizeF(fm.horizontalAdvance(text()), fm.height());
    }
    qreal width = Icons::boxForTextSize(kSymbolSize);
    if (!iconOnly)
        width += kSpacing + m_titleSize->width();
    // The title's height counts even when the title is hidden, so the button does not change
    // height when it drops its title.
    qreal height = std::max(m_titleSize->height(), Icons::boxForTextSize(kSymbolSize));
    if (m_counts) {
        const QSizeF stat = DiffStat::sizeFor(m_counts->additions, m_counts->deletions);
        width += kSpacing + stat.width();
        height = std::max(height, stat.height());
    }
    if (m_dot)
        width += kSpacing + kDot;
    // Rounded up first because toSize() rounds to the nearest: a content width of 41.2 plus two
    // insets of 10 is 61.2 and gives 62, where toSize() alone would give 61 and cut into the row.
    return QSizeF(std::ceil(width + 2 * kHorizontalInset), std::ceil(height + 2 * kVerticalInset)).toSize();
}

void InspectorTabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::raised.resolve(this));
        p.drawPath(Squircle::path(bounds, 7));
    }
    if (hasFocus()) {
        p.setPen(QPen(Theme::accent.opacity(0.6).resolve(this), 1));
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the ring is moved in by half its width of 1 to stay
        // inside the widget.
        p.drawPath(Squircle::path(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7));
    }
    const QColor foreground = (m_selected ? Theme::text : Theme::subtle).resolve(this);
    const qreal midY = bounds.center().y();
    // The running left edge: each part that is shown moves it on by its own width and one spacing.
    qreal x = kHorizontalInset;

    const qreal side = Icons::boxForTextSize(kSymbolSize);
    Icons::paint(&p, QRectF(x, midY - side / 2, side, side), inspectorTabSymbol(m_tab), foreground,
                 Icons::Weight::bold);
    x += side + kSpacing;

    if (!m_iconOnly) {
        const QFontMetricsF fm(titleFont());
        p.setFont(titleFont());
        p.setPen(foreground);
        const qreal titleWidth = fm.horizontalAdvance(text());
        p.drawText(QRectF(x, 0, titleWidth + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += titleWidth + kSpacing;
    }

    if (m_counts) {
        const QSizeF stat = DiffStat::sizeFor(m_counts->additions, m_counts->deletions);
        DiffStat::paint(&p, QRectF(x, 0, stat.width() + 1, bounds.height()), m_counts->additions,
                        m_counts->deletions, this);
        x += stat.width() + kSpacing;
    }
    if (m_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::added.resolve(this));
        p.drawEllipse(QRectF(x, midY - kDot / 2, kDot, kDot));
    }
}
