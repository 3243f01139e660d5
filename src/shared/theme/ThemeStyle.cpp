#include "shared/theme/ThemeStyle.h"

#include "shared/theme/Squircle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

using namespace Qt::StringLiterals;

namespace {

constexpr int kScrollBarExtent = 12;

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

} // namespace

ThemeStyle::ThemeStyle()
    : QProxyStyle(QStyleFactory::create(u"Fusion"_s))
{
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const
{
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QPalette& pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & State_On;
    const bool partial = option->state & State_NoChange;
    const bool filled = on || partial;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter->setOpacity(0.45);
    const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
    const qreal side = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);

    QPainterPath shape;
    if (element == PE_IndicatorRadioButton)
        shape.addEllipse(box);
    else
        shape = Squircle::path(box, side * 0.25);
    if (filled) {
        painter->fillPath(shape, pal.color(QPalette::Highlight));
    } else {
        painter->fillPath(shape, pal.color(QPalette::Base));
        painter->strokePath(shape, QPen(withAlpha(pal.color(QPalette::PlaceholderText), 0.8), 1.0));
    }
    if (option->state & State_HasFocus && enabled)
        painter->strokePath(shape, QPen(withAlpha(pal.color(QPalette::Highlight), 0.6), 1.5));

    const QColor mark = pal.color(QPalette::HighlightedText);
    if (element == PE_IndicatorRadioButton && on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        painter->drawEllipse(box.center(), side * 0.2, side * 0.2);
    } else if (element == PE_IndicatorCheckBox && filled) {
        QPen pen(mark, std::max(1.5, side * 0.13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        if (partial) {
            painter->drawLine(QPointF(box.left() + side * 0.28, box.center().y()),
                              QPointF(box.right() - side * 0.28, box.center().y()));
        } else {
            const QPointF pts[] = {
                {box.left() + side * 0.27, box.top() + side * 0.53},
                {box.left() + side * 0.44, box.top() + side * 0.70},
                {box.left() + side * 0.75, box.top() + side * 0.33},
            };
            painter->drawPolyline(pts, 3);
        }
    }
    painter->restore();
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent)
        return kScrollBarExtent;
    if (metric == PM_ScrollBarSliderMin)
        return 24;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ThemeStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                 SubControl sub, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);

    // No arrow buttons: the groove is the whole bar.
    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int sliderLength = length;
    if (range > 0) {
        sliderLength = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        sliderLength = std::clamp(sliderLength, std::min(length, pixelMetric(PM_ScrollBarSliderMin, bar, widget)), length);
    }
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                              length - sliderLength, bar->upsideDown);
    QRect r;
    switch (sub) {
    case SC_ScrollBarAddLine:
    case SC_ScrollBarSubLine:
        return QRect();
    case SC_ScrollBarGroove:
        return whole;
    case SC_ScrollBarSlider:
        r = horizontal ? QRect(whole.left() + start, whole.top(), sliderLength, whole.height())
                       : QRect(whole.left(), whole.top() + start, whole.width(), sliderLength);
        return r;
    case SC_ScrollBarSubPage:
        return horizontal ? QRect(whole.left(), whole.top(), start, whole.height())
                          : QRect(whole.left(), whole.top(), whole.width(), start);
    case SC_ScrollBarAddPage:
        return horizontal
            ? QRect(whole.left() + start + sliderLength, whole.top(), length - start - sliderLength, whole.height())
            : QRect(whole.left(), whole.top() + start + sliderLength, whole.width(), length - start - sliderLength);
    default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // A slim rounded thumb on a clear track; it widens and darkens under the pointer.
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const bool hover = (bar->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider);
    const bool pressed = (bar->state & State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
    const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    if (!(bar->state & State_Enabled) || bar->maximum == bar->minimum || slider.isEmpty())
        return;
    const qreal thickness = hover || pressed ? 8 : 6;
    QRectF thumb = slider;
    if (horizontal) {
        thumb.setTop(slider.bottom() + 1 - 2 - thickness);
        thumb.setHeight(thickness);
        thumb.adjust(2, 0, -2, 0);
    } else {
        thumb.setLeft(slider.right() + 1 - 2 - thickness);
        thumb.setWidth(thickness);
        thumb.adjust(0, 2, 0, -2);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal alpha = pressed ? 0.8 : hover ? 0.65 : 0.45;
    painter->fillPath(Squircle::capsule(thumb), withAlpha(bar->palette.color(QPalette::PlaceholderText), alpha));
    painter->restore();
}
