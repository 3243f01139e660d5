/*
 * Splits a scroll bar into a thumb and the page areas around it, and paints the thumb alone. The
 * geometry places the thumb from the option's range, page step and slider position, and the areas
 * before and after it fill the rest of the length without gap or overlap. Painting takes its
 * rectangle from the same geometry, so the thumb is drawn inside the area reported for it.
 */
#include "shared/theme/SlimScrollBar.h"

#include "shared/theme/Squircle.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace SlimScrollBar {

QRect subControlRect(const QStyleOptionSlider& bar, QStyle::SubControl sub)
{
    const QRect whole = bar.rect;
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();
    // Widened before subtracting, as the span between two ints may not fit an int.
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int sliderLength = length;
    if (range > 0) {
        // The thumb takes the page's share of range plus page: length 200, range 900 and page 100
        // give 20, raised to 24. On a bar shorter than 24 the lower bound drops to the length,
        // since std::clamp needs its bounds in order.
        sliderLength = int(qint64(bar.pageStep) * length / (range + bar.pageStep));
        sliderLength = std::clamp(sliderLength, std::min(length, kSliderMin), length);
    }
    // Position maps onto the length the thumb leaves free, so at either end of the range it sits
    // flush with the bar.
    const int start = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                      length - sliderLength, bar.upsideDown);
    switch (sub) {
    case QStyle::SC_ScrollBarSlider:
        return horizontal ? QRect(whole.left() + start, whole.top(), sliderLength, whole.height())
                          : QRect(whole.left(), whole.top() + start, whole.width(), sliderLength);
    case QStyle::SC_ScrollBarSubPage:
        return horizontal ? QRect(whole.left(), whole.top(), start, whole.height())
                          : QRect(whole.left(), whole.top(), whole.width(), start);
    case QStyle::SC_ScrollBarAddPage:
        return horizontal
            ? QRect(whole.left() + start + sliderLength, whole.top(), length - start - sliderLength, whole.height())
            : QRect(whole.left(), whole.top() + start + sliderLength, whole.width(), length - start - sliderLength);
    case QStyle::SC_ScrollBarGroove:
        return whole;
    default:
        // No arrow buttons, and nothing else.
        return QRect();
    }
}

void paint(QPainter* painter, const QStyleOptionSlider& bar)
{
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const bool hover = (bar.state & QStyle::State_MouseOver) && (bar.activeSubControls & QStyle::SC_ScrollBarSlider);
    const bool pressed = (bar.state & QStyle::State_Sunken) && (bar.activeSubControls & QStyle::SC_ScrollBarSlider);
    const QRect slider = subControlRect(bar, QStyle::SC_ScrollBarSlider);
    if (!(bar.state & QStyle::State_Enabled) || bar.maximum == bar.minimum || slider.isEmpty())
        return;
    const qreal thickness = hover || pressed ? 8 : 6;
    QRectF thumb = slider;
    if (horizontal) {
        // QRect::bottom() is the last row inside, hence the + 1. The outer edge stays 2 from the
        // bar's, so hovering widens the thumb inwards, from 6 to 8.
        thumb.setTop(slider.bottom() + 1 - 2 - thickness);
        thumb.setHeight(thickness);
        thumb.adjust(2, 0, -2, 0);
    } else {
        thumb.setLeft(slider.right() + 1 - 2 - thickness);
        thumb.setWidth(thickness);
        thumb.adjust(0, 2, 0, -2);
    }
    QColor color = bar.palette.color(QPalette::PlaceholderText);
    color.setAlphaF(color.alphaF() * (pressed ? 0.8f : hover ? 0.65f : 0.45f));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(Squircle::capsule(thumb), color);
    painter->restore();
}

} // namespace SlimScrollBar
